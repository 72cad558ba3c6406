// POSIX: "\n", '/', names compared byte for byte, the locale's character set.
#include "ldbusers/base/oplock_answer.h"
#include "ldbusers/base/platform.h"

#include <clocale>
#include <csignal>
#include <string>

namespace quillmor::ldbusers {

const PlatformFacts kPlatform{"\n", "/", false, "Windows-1252",
                              "on Linux the locks are tested without taking any (F_OFD_GETLK),\n"
                              "so a client that is opening the database is never disturbed. An open that\n"
                              "breaks a client's oplock (Samba's kernel oplocks = yes) waits 5 s at most\n"
                              "for the client's answer; then the file cannot be read, and the client is\n"
                              "said not to have answered.\n",
                              true, true};
// The help states the bound in words above.
static_assert(kOplockAnswerSeconds == 5, "the help text's oplock bound");

void prepare_standard_streams() {
    // The terminal's character set, for the table.
    std::setlocale(LC_CTYPE, "");
    // A reader that has gone (a closed pipe) is a failed write, said and
    // given its exit status, rather than a silent end.
    std::signal(SIGPIPE, SIG_IGN);
}

void calendar_time(std::time_t t, bool utc, std::tm& tm) {
    utc ? gmtime_r(&t, &tm) : localtime_r(&t, &tm);
}

ToUtf8 path_text() {
    return [](std::string_view s) { return std::string(s); };
}

} // namespace quillmor::ldbusers
