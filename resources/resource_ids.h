// Numbers of the program's own resources. Shared by the resource script and
// the code that loads them; plain macros so that windres can read this file.
#ifndef QUILLMOR_RESOURCE_IDS_H
#define QUILLMOR_RESOURCE_IDS_H

#define IDI_QUILLMOR 1        // program icon, 32 x 32, 16 colours
#define IDC_QUILLMOR_HAND 8888 // hand cursor over the About box's e-mail address

#define IDB_BULB_OFF 101  // 16 x 16, image 0 of the option buttons' image list
#define IDB_BULB_ON 102   // 16 x 16, image 1
#define IDB_SELECT 103    // 30 x 25 key-and-table glyph of the select button
#define IDB_CLOSE_KIND 104 // glyph of the Close kind of bitmap button: an open door
#define IDB_OK_KIND 105    // glyph of the OK kind of bitmap button: a check mark

#endif
