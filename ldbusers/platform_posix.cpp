// POSIX: "\n", '/', names compared byte for byte, the locale's character set.
#include "ldbusers/platform.h"

#include <clocale>
#include <string>

namespace quillmor::ldbusers {

const PlatformFacts kPlatform{"\n", "/", false, "Windows-1252",
                              "on Linux the locks are tested without taking any (F_OFD_GETLK),\n"
                              "so a client that is opening the database is never disturbed.\n"};

void prepare_standard_streams() {
    // The terminal's character set, for the table.
    std::setlocale(LC_CTYPE, "");
}

void calendar_time(std::time_t t, bool utc, std::tm& tm) {
    utc ? gmtime_r(&t, &tm) : localtime_r(&t, &tm);
}

ToUtf8 path_text() {
    return [](std::string_view s) { return std::string(s); };
}

} // namespace quillmor::ldbusers
