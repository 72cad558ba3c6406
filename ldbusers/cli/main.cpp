// ldbusers: who is in a shared database, from a script, on Windows and on
// Linux. See ldbusers.1, or `ldbusers --help`. main hands the core the
// platform it runs on, made of its half's functions (platform_half.h).
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "ldbusers/base/platform.h"
#include "ldbusers/cli/command_line.h"
#include "ldbusers/formats/answer.h"
#include "ldbusers/model/notices.h"
#include "ldbusers/modes/platform_half.h"
#include "ldbusers/modes/run.h"

namespace {

namespace lu = quillmor::ldbusers;

lu::Platform system_platform() {
    lu::Sources s;
    s.name_decoder = lu::open_name_decoder;
    s.terminal = lu::open_terminal;
    s.is_terminal = lu::is_terminal;
    s.path_text = lu::path_text();
    s.walk_tree = lu::walk_tree;
    s.scan_folder = lu::scan_folder;
    s.survey_database = lu::survey_database;
    s.survey_looks = lu::survey_looks;
    s.open_files = lu::open_files_snapshot;
    s.open_handles_countable = lu::open_handles_countable();
    s.exclusive_by_sharing = lu::exclusive_by_sharing;
    s.host_name_of = lu::host_name_of;
    s.check_database = lu::check_database;
    s.write_replacing = lu::write_replacing;
    return lu::Platform{std::move(s), lu::watch_loop};
}

} // namespace

int main(int argc, char** argv) {
    lu::prepare_standard_streams();
    const lu::Platform platform = system_platform();
    const lu::CommandLine c = lu::parse_command_line(argc, argv, platform.sources.name_decoder);
    if (!c.options) {
        std::string out;
        for (char ch : c.out)
            out += ch == '\n' ? std::string(lu::kNewline) : std::string(1, ch);
        // Each line on standard error an error, where that is the journal.
        const std::string error = lu::priority_prefix(lu::standard_error_is_journal(), lu::Priority::Error);
        lu::Answer answer([&error](const std::string& line) {
            std::fputs((error + "ldbusers: " + line + "\n").c_str(), stderr);
        });
        if (answer.write(out))
            for (std::size_t at = 0; at < c.err.size();) {
                const std::size_t next = std::min(c.err.find('\n', at), c.err.size() - 1) + 1;
                std::fputs((error + c.err.substr(at, next - at)).c_str(), stderr);
                at = next;
            }
        return lu::exit_code(answer.status(c.exit_status));
    }
    return lu::exit_code(lu::run(*c.options, platform));
}
