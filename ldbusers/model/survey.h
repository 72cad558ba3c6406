// Reading one database: its header page, its lock file and the user locks of
// its recorded users. The reading and the rules are the library's
// (msldbusr/lockfile); how files are opened and locks tested is each
// platform's: on Windows as the library does, on Linux with F_OFD_GETLK,
// which tests a lock without taking it.
#pragma once

#include <functional>
#include <memory>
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

// The surveys of a watch, which reads the same databases look after look:
// each answer is the one survey_database would give at that moment, but
// what has not changed since the last look is not read or parsed again,
// and what can be read once for every database of a look (Linux: the
// kernel's table of locks) is.
class SurveyLooks {
  public:
    virtual ~SurveyLooks() = default;
    // A new look begins: what was read once for the last one is stale.
    virtual void begin_look() = 0;
    virtual DatabaseReport survey(const std::string& database, lockfile::ProbePlan plan) = 0;
};

// Makes the watch's surveys; empty where the platform has none, and then
// every look surveys each database anew.
using MakeSurveyLooks = std::function<std::unique_ptr<SurveyLooks>()>;

} // namespace quillmor::ldbusers
