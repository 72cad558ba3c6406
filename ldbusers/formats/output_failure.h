// Whether what was written to a stream reached its file: the system's reason
// when it did not (a full disk, a closed pipe), for the one line that says
// the answer could not be written. Platform-free.
#pragma once

#include <cstdio>
#include <string>

namespace quillmor::ldbusers {

// Flushes `stream`; "" when everything written to it so far went out, else
// the system's reason ("No space left on device", "Broken pipe"): errno as
// the failed write left it, so the caller clears errno before writing.
std::string output_failure(std::FILE* stream);

} // namespace quillmor::ldbusers
