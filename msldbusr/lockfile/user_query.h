// One query of LDBUser_GetUsers, apart from Windows: which user locks a query
// probes, what each lock-file record then says of its user, and which records
// the answer names. The library's options and any other reader of the same
// files share these rules.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "msldbusr/api.h"
#include "msldbusr/lockfile/header_page.h"
#include "msldbusr/lockfile/lock_records.h"

namespace quillmor::lockfile {

// The library's options (msldbusr/api.h), as the rules below name them.
enum class Option : std::int32_t {
    AllRecorded = msldbusr::kAllUsers,     // every computer the lock file records
    Connected = msldbusr::kConnectedUsers, // those whose user lock is held now
    Corrupting = msldbusr::kSuspectUsers,  // those who left mid-commit or with a corrupted page
    CountOnly = msldbusr::kUserCount,      // the number of those connected, no names
};

// Nothing for any value but 1, 2, 4 and 8 (options are never combined).
std::optional<Option> option_from(std::int32_t value);

// The byte whose lock a connected user of `slot` holds.
inline constexpr std::uint64_t kUserLockBase = 0x10000000;
inline std::uint64_t user_lock_offset(int slot) {
    return kUserLockBase + static_cast<std::uint64_t>(slot);
}

enum class Probe {
    Free,   // nobody holds the byte: the slot's user is not in
    Held,   // someone holds it: the slot's user is connected
    Failed, // the probe itself failed: the answer cannot be known
};

// Probes the user lock of one slot. The probe must leave nothing held.
using ProbeFn = std::function<Probe(int slot)>;

// Which user locks a survey probes.
enum class ProbePlan {
    None,           // none: only what the records and the commit entries say
    EveryRecord,    // the slot of every record: who is in, and who is suspect
    SuspectEntries, // only the slots of records whose entry is 00 00 or 01 00
};

// The probes that each option needs: none for 1, every record for 2 and 8,
// only the suspect entries for 4.
ProbePlan probe_plan_for(Option option);

// What the lock file and the header page say of one record's user.
struct UserRow {
    int record = 0;                           // 1 for the first 64 bytes of the lock file
    std::string computer;                     // 8-bit bytes as recorded, never empty
    std::string login;                        // the security name, 8-bit bytes, may be empty
    CommitState entry = CommitState::Neutral; // the slot's commit entry
    // Whether the user lock is held now; unknown where the slot was not probed.
    std::optional<bool> connected;
    // A suspect entry while the user lock is free: the user left in the middle
    // of a commit or after reaching a corrupted page. Known as false for every
    // other entry, unknown for a suspect entry whose slot was not probed.
    std::optional<bool> suspect;
};

struct Survey {
    std::int32_t code = 0; // 0, or msldbusr::kUnknownError when a probe failed (rows then empty)
    std::vector<UserRow> rows; // one per record, in record order, duplicates kept
};

// Surveys every record of `lock_file`, probing only the slots that `plan`
// names, each once, in record order. The first failed probe ends the survey
// with msldbusr::kUnknownError: an unknown answer is never guessed.
Survey survey_users(const LockFile& lock_file, const HeaderPage& header, ProbePlan plan,
                    const ProbeFn& probe);

// Whether `option` names this row: every row for 1, the connected for 2 and 8,
// the suspect for 4.
bool option_names(Option option, const UserRow& row);

struct Answer {
    std::int32_t code = 0;          // the count (>= 0) or an error code (< 0)
    std::vector<std::string> names; // the computers named, for options 1, 2 and 4
};

// The answer of `option` from a survey made with probe_plan_for(option).
Answer answer_from_survey(Option option, const Survey& survey);

// The whole query: survey_users with the option's plan, then its answer.
Answer answer_query(Option option, const LockFile& lock_file, const HeaderPage& header,
                    const ProbeFn& probe);

} // namespace quillmor::lockfile
