#include "ldbusers/survey.h"

namespace quillmor::ldbusers {

namespace lf = quillmor::lockfile;

lf::ProbePlan plan_of(Probes probes) {
    return probes == Probes::SuspectCandidates ? lf::ProbePlan::SuspectEntries
                                               : lf::ProbePlan::EveryRecord;
}

Survey survey_from(const std::string& database, const lf::DatabaseReading& reading) {
    Survey s;
    s.error = reading.code;
    s.report.path = database;
    if (reading.code != 0)
        return s;
    s.report.format = std::string(lf::format_name(reading.header.format));
    s.report.lock_file = reading.lock_file;
    for (const lf::UserRow& r : reading.rows) {
        // A slot left unprobed is one whose user cannot be connected or
        // suspect in the rows asked for.
        s.report.rows.push_back(UserRow{r.record, r.computer, r.login, r.connected.value_or(false),
                                        r.suspect.value_or(false)});
    }
    return s;
}

} // namespace quillmor::ldbusers
