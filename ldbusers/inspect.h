// One database looked at whole: its lock file's users and, beside them, who
// has its files open and what follows from both (in use, open exclusively),
// or the file that could not be read and the system's reason.
#pragma once

#include <optional>
#include <string>

#include "ldbusers/open_handles.h"
#include "ldbusers/output.h"
#include "ldbusers/survey.h"
#include "ldbusers/usage.h"

namespace quillmor::ldbusers {

struct Inspection {
    // error 0: read (a database with no lock file among them: not in use,
    // or open exclusively); else the library's code.
    Survey survey;
    bool lock_file_present = false;
    bool handles_known = false; // open handles could be counted
    std::string failed_file;    // when it failed: the database or its lock file
    std::string reason;         // the system's reason, or ""
};

// Surveys `database` with `probes` and counts its open handles (asking
// `samba` when an smbd process holds a file; nothing: this machine's
// processes alone); the answer's usage goes into survey.report.usage.
Inspection inspect_database(const std::string& database, Probes probes, SambaLookup* samba);

// "cannot read the lock file 'PATH': Permission denied: Can't open the LDB
// file (error -1)" and the like, without the program's name.
std::string failure_line(const Inspection& inspection, const ToUtf8& path);

// Said once on standard error where the open handles cannot be counted.
inline constexpr const char* kOpensNotKnown =
    "cannot see who has the files open (only root sees every process's files): open "
    "handles not known";

} // namespace quillmor::ldbusers
