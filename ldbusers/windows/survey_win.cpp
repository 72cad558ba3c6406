// Windows: the library's own reading and probing (msldbusr/win_files), so
// that ldbusers.exe sees exactly what the library sees.
#include "ldbusers/modes/platform_half.h"
#include "msldbusr/win_files.h"

namespace quillmor::ldbusers {

DatabaseReport survey_database(const std::string& database, lockfile::ProbePlan plan,
                               ProbeStats* stats) {
    msldbusr::QueryStats calls;
    DatabaseReport s;
    s.path = database;
    s.reading = msldbusr::read_users(database, plan, &calls);
    if (stats) {
        stats->lock_tests += calls.lock_calls;
        stats->unlocks += calls.unlock_calls;
    }
    return s;
}

// Each look probes anew, as the library does.
std::unique_ptr<SurveyLooks> survey_looks() {
    return nullptr;
}

} // namespace quillmor::ldbusers
