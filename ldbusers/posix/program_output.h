// Running another program (smbstatus, testparm) with an argument vector,
// never through a shell, and reading what it prints as untrusted input:
// bounded in time and in size. Linux.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quillmor::ldbusers {

struct ProgramOutput {
    int status = -1;   // its exit status; -1 when it was ended at the deadline
    std::string out;   // its standard output, at most the limit given
    std::string err;   // its standard error, likewise
};

// Runs `argv` (argv[0] looked up in PATH) with standard input from
// /dev/null, and gives up after `timeout`, ending it. Output past
// `limit` bytes of a stream is read and dropped. Nothing when it cannot be
// started (no such program).
std::optional<ProgramOutput> run_program(const std::vector<std::string>& argv,
                                         std::chrono::milliseconds timeout,
                                         std::size_t limit = 16u << 20);

} // namespace quillmor::ldbusers
