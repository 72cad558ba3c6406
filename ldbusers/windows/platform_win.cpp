// Windows: "\r\n", '\\' (and '/'), names compared ignoring case, file names
// in the system's ANSI code page, standard output in binary mode.
#include "ldbusers/base/platform.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "ldbusers/text/encoding.h"

namespace quillmor::ldbusers {

const PlatformFacts kPlatform{"\r\n", "\\/", true, "the system's ANSI code page",
                              "each lock is tested as the lock-file user library tests it, by\n"
                              "taking it for a moment and releasing it at once.\n",
                              false, false};

void prepare_standard_streams() {
    // Line ends are written as they are meant: csv's CRLF must not grow a
    // CR (standard error stays in text mode).
    _setmode(_fileno(stdout), _O_BINARY);
}

void calendar_time(std::time_t t, bool utc, std::tm& tm) {
    utc ? gmtime_s(&tm, &t) : localtime_s(&tm, &t);
}

ToUtf8 path_text() {
    const auto paths = NameDecoder::open("");
    return [paths](std::string_view s) { return paths->to_utf8(s); };
}

} // namespace quillmor::ldbusers
