/*
 * Builds the Linux Platform by filling a Sources with this half's functions and values, then
 * pairing it with watch_loop.
 */
#include "ldbusers/linux/platform_linux.h"

#include <utility>

namespace quillmor::ldbusers {

Platform system_platform() {
    Sources s;
    s.name_decoder = open_name_decoder;
    s.terminal = open_terminal;
    s.is_terminal = is_terminal;
    // Unlike the members stored as functions, path_text and open_handles_countable are called
    // here, so their results are fixed when the Platform is built.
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
