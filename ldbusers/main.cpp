// ldbusers: who is in a shared database, from a script, on Windows and on
// Linux. See ldbusers.1, or `ldbusers --help`.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <string>

#include "ldbusers/command_line.h"
#include "ldbusers/output_failure.h"
#include "ldbusers/run.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <csignal>
#endif

int main(int argc, char** argv) {
#ifdef _WIN32
    // Line ends are written as they are meant: csv's CRLF must not grow a CR.
    // (standard error stays in text mode).
    _setmode(_fileno(stdout), _O_BINARY);
#else
    // The terminal's character set, for the table.
    std::setlocale(LC_CTYPE, "");
    // A reader that has gone (a closed pipe) is a failed write, said and
    // given its exit status, rather than a silent end.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    namespace lu = quillmor::ldbusers;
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
