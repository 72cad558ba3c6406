// One database looked at whole: its lock file's users and, beside them, who
// has its files open and what follows from both (in use, open exclusively),
// or the file that could not be read and the system's reason (from the
// reading's own open: no file is opened again to explain a failure).
#pragma once

#include <optional>
#include <string>

#include "ldbusers/model/in_use.h"
#include "ldbusers/model/open_handles.h"
#include "ldbusers/model/report.h"
#include "ldbusers/model/sources.h"
#include "ldbusers/base/text_of.h"

namespace quillmor::ldbusers {

struct Examination {
    // reading.code 0: read, a database with no lock file among them (not in
    // use, or open exclusively: lock_file_present is false); else the
    // library's code.
    DatabaseReport report;
    // When it failed, report.reading.failure names the file and the reason.
    bool handles_known = false; // open handles could be counted
    int samba_only_locks = 0;   // held user locks that Samba alone shows (posix locking = no)
};

// Surveys `database` with `plan` and counts its open handles in `open_files`
// (one snapshot for every database of a look); the answer's usage goes into
// report.usage.
Examination examine_database(const std::string& database, lockfile::ProbePlan plan,
                             const OpenFilesSnapshot& open_files, const Sources& sources);

// The same for a database already surveyed with `plan`.
Examination examine_survey(const std::string& database, DatabaseReport survey,
                           lockfile::ProbePlan plan, const OpenFilesSnapshot& open_files,
                           const Sources& sources);

// The warning, for standard error, of user locks that Samba holds and that
// do not reach the file, so that no other program on this server sees
// them; else nothing.
std::optional<std::string> samba_only_warning(const std::string& database,
                                              const Examination& examination);

// "cannot read the lock file 'PATH': Permission denied: Can't open the LDB
// file (error -1)" and the like, without the program's name.
std::string failure_line(const Examination& examination, const ToUtf8& path);

} // namespace quillmor::ldbusers
