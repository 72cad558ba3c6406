// One query of LDBUser_GetUsers, apart from Windows: which records the answer
// names, given the lock file, the header page and a probe of the user locks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "header_page.h"
#include "lock_records.h"

namespace quillmor::lockfile {

enum class Option : std::int32_t {
    AllRecorded = 1, // every computer the lock file records
    Connected = 2,   // those whose user lock is held now
    Corrupting = 4,  // those who left in the middle of a write
    CountOnly = 8,   // the number of those connected, no names
};

// Nothing for any value but 1, 2, 4 and 8 (options are never combined).
std::optional<Option> option_from(std::int32_t value);

// The byte whose lock a connected user of `slot` holds.
inline constexpr std::uint64_t kUserLockBase = 0x10000000;
inline std::uint64_t user_lock_offset(int slot) {
    return kUserLockBase + static_cast<std::uint64_t>(slot);
}

enum class Probe {
    Free,   // the byte could be taken (and was released at once): nobody is in
    Held,   // someone holds it: the slot's user is connected
    Failed, // the probe itself failed: the answer cannot be known
};

using ProbeFn = std::function<Probe(int slot)>;

struct Answer {
    std::int32_t code = 0;          // the count (>= 0) or an error code (< 0)
    std::vector<std::string> names; // the computers named, for options 1, 2 and 4
};

// Probes only what the option needs: nothing for option 1; every recorded
// slot for options 2 and 8; for option 4 only the recorded slots whose commit
// bytes are set, and none at all where the format does not document them
// (nobody is called corrupting on a guess). A failed probe answers
// kUnknownError rather than a guess.
Answer answer_query(Option option, const LockFile& lock_file, const HeaderPage& header,
                    const ProbeFn& probe);

} // namespace quillmor::lockfile
