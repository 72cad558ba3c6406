// Windows: standard output in binary mode, file names in the system's ANSI
// code page, and the platform that main hands the core.
#include "ldbusers/windows/platform_win.h"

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

Platform system_platform() {
    Sources s;
    s.name_decoder = open_name_decoder;
    s.terminal = open_terminal;
    s.is_terminal = is_terminal;
    s.path_text = path_text();
    s.walk_tree = walk_tree;
    s.scan_folder = scan_folder;
    s.survey_database = survey_database;
    s.open_files = open_files_snapshot;
    s.open_handles_countable = open_handles_countable();
    s.exclusive_by_sharing = exclusive_by_sharing;
    s.host_name_of = host_name_of;
    s.check_database = check_database;
    s.write_replacing = write_replacing;
    return Platform{std::move(s), watch_loop};
}

} // namespace quillmor::ldbusers
