// Windows: standard output in binary mode, file names in the system's ANSI
// code page.
#include "ldbusers/modes/platform_half.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace quillmor::ldbusers {

void prepare_standard_streams() {
    // Line ends are written as they are meant: csv's CRLF must not grow a
    // CR (standard error stays in text mode).
    _setmode(_fileno(stdout), _O_BINARY);
}

ToUtf8 path_text() {
    const auto paths = open_name_decoder("");
    return [paths](std::string_view s) { return paths->to_utf8(s); };
}

} // namespace quillmor::ldbusers
