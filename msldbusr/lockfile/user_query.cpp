/*
 * Answers a query in two stages. survey_users walks the lock file's records, reads each slot's
 * commit entry and probes user locks as the plan demands. answer_from_survey then keeps and counts
 * the rows the option names. answer_query chains the two, so the survey's plan always matches the
 * option's filter.
 */
#include "msldbusr/lockfile/user_query.h"

#include "msldbusr/api.h"

namespace quillmor::lockfile {

// A combined value such as 3 gives nothing.
std::optional<Option> option_from(std::int32_t value) {
    switch (value) {
    case 1:
        return Option::AllRecorded;
    case 2:
        return Option::Connected;
    case 4:
        return Option::Corrupting;
    case 8:
        return Option::CountOnly;
    default:
        return std::nullopt;
    }
}

// Connected and CountOnly fall out of the switch to the final return, so every option yields a
// plan.
ProbePlan probe_plan_for(Option option) {
    switch (option) {
    case Option::AllRecorded:
        return ProbePlan::None;
    case Option::Corrupting:
        return ProbePlan::SuspectEntries;
    case Option::Connected:
    case Option::CountOnly:
        break;
    }
    return ProbePlan::EveryRecord;
}

Survey survey_users(const LockFile& lock_file, const HeaderPage& header, ProbePlan plan,
                    const ProbeFn& probe) {
    Survey survey;
    survey.rows.reserve(lock_file.records.size());
    for (const LockRecord& record : lock_file.records) {
        UserRow row;
        row.record = record.slot;
        row.computer = record.computer;
        row.login = record.security;
        row.entry = header.commit_state_of(record.slot);
        // True only for 00 00 and 01 00.
        const bool suspect_entry = is_suspect_state(row.entry);
        // Under SuspectEntries a neutral entry is never probed, so its connected stays unknown.
        const bool probed =
            plan == ProbePlan::EveryRecord || (plan == ProbePlan::SuspectEntries && suspect_entry);
        if (probed) {
            const Probe p = probe(record.slot);
            // Rows gathered so far are dropped: a failed probe returns only the error code.
            if (p == Probe::Failed)
                return Survey{msldbusr::kUnknownError, {}};
            row.connected = p == Probe::Held;
        }
        // A suspect entry of a connected user is a commit going on now.
        if (!suspect_entry)
            row.suspect = false;
        else if (row.connected)
            row.suspect = !*row.connected;
        // Under plan None a suspect entry leaves both connected and suspect unknown.
        survey.rows.push_back(std::move(row));
    }
    return survey;
}

bool option_names(Option option, const UserRow& row) {
    switch (option) {
    case Option::AllRecorded:
        return true;
    case Option::Corrupting:
        // An unprobed suspect entry is not named.
        return row.suspect.value_or(false);
    case Option::Connected:
    case Option::CountOnly:
        break;
    }
    // Only rows probed as Held are named; a row never probed counts as not connected.
    return row.connected.value_or(false);
}

Answer answer_from_survey(Option option, const Survey& survey) {
    // An error passes through with no names.
    if (survey.code < 0)
        return Answer{survey.code, {}};
    Answer answer;
    for (const UserRow& row : survey.rows) {
        if (!option_names(option, row))
            continue;
        // The code counts the named rows: with 3 records and 2 held, Connected gives 2 and two
        // names, while CountOnly gives 2 and no names.
        ++answer.code;
        if (option != Option::CountOnly)
            answer.names.push_back(row.computer);
    }
    return answer;
}

Answer answer_query(Option option, const LockFile& lock_file, const HeaderPage& header,
                    const ProbeFn& probe) {
    return answer_from_survey(option,
                              survey_users(lock_file, header, probe_plan_for(option), probe));
}

} // namespace quillmor::lockfile
