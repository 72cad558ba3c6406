// The exit statuses of ldbusers, each named once; the help text and the man
// page list them from here. Platform-free.
#pragma once

#include <array>
#include <string_view>

namespace quillmor::ldbusers {

enum class ExitStatus : int {
    Done = 0,           // the answer was written
    Usage = 1,          // the command line is wrong
    Unreadable = 2,     // a database or its lock file could not be read
    WaitTimedOut = 3,   // --wait-empty gave up
    CheckWarning = 4,   // --check found something to mend, and no error
    CheckError = 5,     // --check found that the server cannot see the locks
    NotAllSeen = 6,     // a folder under --recursive could not be read
    OutputFailed = 7,   // the answer could not be written
    Incomplete = 8,     // --count or --wait-empty could not see every source: the answer may be incomplete
};

constexpr int exit_code(ExitStatus status) noexcept {
    return static_cast<int>(status);
}

struct ExitStatusMeaning {
    ExitStatus status;
    std::string_view meaning; // for "Exit status:" in --help and the man page
};

inline constexpr std::array<ExitStatusMeaning, 9> kExitStatuses = {{
    {ExitStatus::Done, "if OK"},
    {ExitStatus::Usage, "if the command line is wrong"},
    {ExitStatus::Unreadable,
     "if a database or its lock file could not be read (the message and the library's error "
     "code on standard error)"},
    {ExitStatus::WaitTimedOut, "if --wait-empty timed out"},
    {ExitStatus::CheckWarning, "if --check found a warning and no error"},
    {ExitStatus::CheckError, "if --check found an error"},
    {ExitStatus::NotAllSeen,
     "if a folder under -r could not be read: the answer covers the rest of the tree (2 "
     "when a database could not be read as well)"},
    {ExitStatus::OutputFailed,
     "if the answer could not be written: a full disk, a missing folder for --output, a "
     "closed pipe (whatever else was found)"},
    {ExitStatus::Incomplete,
     "if --count or --wait-empty could not see every source that could show a user (not "
     "root, a capability missing, smbstatus failing): the answer may be incomplete, and "
     "\"nobody\" is never answered from such a look (what was not seen on standard error)"},
}};

} // namespace quillmor::ldbusers
