// POSIX: the standard streams set up, file names as they are.
#include "ldbusers/modes/platform_half.h"

#include <sys/stat.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace quillmor::ldbusers {

void prepare_standard_streams() {
    // The terminal's character set, for the table.
    std::setlocale(LC_CTYPE, "");
    // A reader that has gone (a closed pipe) is a failed write, said and
    // given its exit status, rather than a silent end.
    std::signal(SIGPIPE, SIG_IGN);
}

bool standard_error_is_journal() {
    static const bool journal = [] {
        const char* stream = std::getenv("JOURNAL_STREAM");
        struct stat st {};
        if (stream == nullptr || fstat(2, &st) != 0)
            return false;
        return std::string(stream) ==
               std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
    }();
    return journal;
}

ToUtf8 path_text() {
    return [](std::string_view s) { return std::string(s); };
}

} // namespace quillmor::ldbusers
