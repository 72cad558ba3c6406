// The program's version, shared by every version resource of the product.
// Plain macros so that windres can read this file.
#ifndef QUILLMOR_VERSION_H
#define QUILLMOR_VERSION_H

#define QUILLMOR_VERSION_BINARY 1, 0, 0, 0
#define QUILLMOR_VERSION_TEXT "1.0.0.0"
#define QUILLMOR_PRODUCT_NAME "Quillmor"

#endif
