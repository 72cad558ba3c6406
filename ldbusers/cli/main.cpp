// ldbusers: who is in a shared database, from a script, on Windows and on
// Linux. See ldbusers.1, or `ldbusers --help`. main hands the core the
// platform it runs on.
#include <cstdio>
#include <string>

#include "ldbusers/base/platform.h"
#include "ldbusers/cli/command_line.h"
#include "ldbusers/formats/answer.h"
#include "ldbusers/modes/run.h"
#ifdef _WIN32
#include "ldbusers/windows/platform_win.h"
#else
#include "ldbusers/linux/platform_linux.h"
#endif

int main(int argc, char** argv) {
    namespace lu = quillmor::ldbusers;
    lu::prepare_standard_streams();
    const lu::Platform platform = lu::system_platform();
    const lu::CommandLine c = lu::parse_command_line(argc, argv, platform.sources.name_decoder);
    if (!c.options) {
        std::string out;
        for (char ch : c.out)
            out += ch == '\n' ? std::string(lu::kNewline) : std::string(1, ch);
        lu::Answer answer(
            [](const std::string& line) { std::fputs(("ldbusers: " + line + "\n").c_str(), stderr); });
        if (answer.write(out))
            std::fputs(c.err.c_str(), stderr);
        return lu::exit_code(answer.status(c.exit_status));
    }
    return lu::exit_code(lu::run(*c.options, platform));
}
