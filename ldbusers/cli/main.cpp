// ldbusers: who is in a shared database, from a script, on Windows and on
// Linux. See ldbusers.1, or `ldbusers --help`.
#include <cerrno>
#include <cstdio>
#include <string>

#include "ldbusers/cli/command_line.h"
#include "ldbusers/formats/output_failure.h"
#include "ldbusers/base/platform.h"
#include "ldbusers/modes/run.h"

int main(int argc, char** argv) {
    namespace lu = quillmor::ldbusers;
    lu::prepare_standard_streams();
    const lu::CommandLine c = lu::parse_command_line(argc, argv);
    if (!c.options) {
        std::string out;
        for (char ch : c.out)
            out += ch == '\n' ? std::string(lu::kNewline) : std::string(1, ch);
        errno = 0;
        std::fputs(out.c_str(), stdout);
        if (const std::string why = lu::output_failure(stdout); !why.empty()) {
            std::fputs(("ldbusers: cannot write to standard output: " + why + "\n").c_str(), stderr);
            return lu::exit_code(lu::ExitStatus::OutputFailed);
        }
        std::fputs(c.err.c_str(), stderr);
        return lu::exit_code(c.exit_status);
    }
    return lu::exit_code(lu::run(*c.options));
}
