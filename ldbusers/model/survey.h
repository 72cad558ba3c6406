// Reading one database: its header page, its lock file and the user locks of
// its recorded users. The reading and the rules are the library's
// (msldbusr/lockfile); how files are opened and locks tested is each
// platform's: on Windows as the library does, on Linux with F_OFD_GETLK,
// which tests a lock without taking it.
#pragma once

#include <functional>
#include <string>

#include "ldbusers/model/report.h"

namespace quillmor::ldbusers {

struct ProbeStats {
    int lock_tests = 0; // lock calls that test a user lock (one per slot tested)
    int unlocks = 0;    // lock calls that release a lock taken by a test (Windows only)
};

// Reads `database` (a path in the system's 8-bit text) and tests the user
// locks that `plan` names. Nothing is written and, on Linux, nothing is
// locked. `stats`, when given, counts the lock calls.
using SurveyDatabase = std::function<DatabaseReport(const std::string& database,
                                                    lockfile::ProbePlan plan, ProbeStats* stats)>;

} // namespace quillmor::ldbusers
