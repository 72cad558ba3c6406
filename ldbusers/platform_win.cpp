// Windows: "\r\n", '\\' (and '/'), names compared ignoring case, file names
// in the system's ANSI code page, standard output in binary mode.
#include "ldbusers/platform.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "ldbusers/encoding.h"

namespace quillmor::ldbusers {

const std::string_view kNewline = "\r\n";
const std::string_view kPathSeparators = "\\/";
const char kPathSeparator = '\\';
const bool kNamesIgnoreCase = true;
const std::string_view kDefaultCodePageText = "the system's ANSI code page";
const std::string_view kLockTestText =
    "each lock is tested as the lock-file user library tests it, by\n"
    "taking it for a moment and releasing it at once.\n";

void prepare_standard_streams() {
    // Line ends are written as they are meant: csv's CRLF must not grow a
    // CR (standard error stays in text mode).
    _setmode(_fileno(stdout), _O_BINARY);
}

std::tm calendar_time(std::time_t t, bool utc) {
    std::tm tm{};
    if (utc)
        gmtime_s(&tm, &t);
    else
        localtime_s(&tm, &t);
    return tm;
}

ToUtf8 path_text() {
    const auto paths = NameDecoder::open("");
    return [paths](std::string_view s) { return paths->to_utf8(s); };
}

} // namespace quillmor::ldbusers
