// Which rows a mode shows and which user locks it tests, in the library's
// own terms: each mode is one of the library's options, and its rows are
// those that the option names. Platform-free.
#pragma once

#include "ldbusers/base/options.h"
#include "ldbusers/base/platform.h"
#include "msldbusr/lockfile/user_query.h"

namespace quillmor::ldbusers {

// The library's option whose rows `mode` shows (--wait-empty waits for the
// connected, --check and --count look at them).
inline lockfile::Option option_for(Mode mode) {
    switch (mode) {
    case Mode::All:
        return lockfile::Option::AllRecorded;
    case Mode::Suspect:
        return lockfile::Option::Corrupting;
    case Mode::Count:
        return lockfile::Option::CountOnly;
    case Mode::Connected:
    case Mode::WaitEmpty:
    case Mode::Check:
        break;
    }
    return lockfile::Option::Connected;
}

// The user locks a mode tests: the library's plan for its option, except
// that every row shows whether its user is connected, so a mode that needs
// no test for its rows tests every record all the same. The suspect rows
// alone test only the slots whose commit entries make them candidates where
// a test briefly takes the lock (Windows); where it takes none (Linux),
// every mode tests every record.
inline lockfile::ProbePlan probe_plan_for(Mode mode) {
    const lockfile::ProbePlan plan = lockfile::probe_plan_for(option_for(mode));
    return plan == lockfile::ProbePlan::None || kPlatform.lock_tests_free ? lockfile::ProbePlan::EveryRecord
                                                                          : plan;
}

inline bool shown_in(Mode mode, const lockfile::UserRow& row) {
    return lockfile::option_names(option_for(mode), row);
}

} // namespace quillmor::ldbusers
