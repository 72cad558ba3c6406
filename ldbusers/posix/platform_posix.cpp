// POSIX: the standard streams set up, file names as they are.
#include "ldbusers/modes/platform_half.h"

#include <clocale>
#include <csignal>
#include <string>

namespace quillmor::ldbusers {

void prepare_standard_streams() {
    // The terminal's character set, for the table.
    std::setlocale(LC_CTYPE, "");
    // A reader that has gone (a closed pipe) is a failed write, said and
    // given its exit status, rather than a silent end.
    std::signal(SIGPIPE, SIG_IGN);
}

ToUtf8 path_text() {
    return [](std::string_view s) { return std::string(s); };
}

} // namespace quillmor::ldbusers
