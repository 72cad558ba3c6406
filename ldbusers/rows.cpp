/*
 * Turns a lock file's records into ldbusers' rows, in record order, testing each needed user lock
 * through the given callback, and names a header page's database format.
 */
#include "rows.h"

namespace quillmor::ldbusers {

namespace lf = quillmor::lockfile;

std::optional<std::vector<UserRow>> rows_of(const lf::LockFile& lock_file,
                                            const lf::HeaderPage& header, Probes probes,
                                            const lf::ProbeFn& probe) {
    std::vector<UserRow> rows;
    for (const lf::LockRecord& r : lock_file.records) {
        UserRow row{r.slot, r.computer, r.security, false, false};
        // A candidate is a slot whose commit entry is known and marks it writing. Unprobed rows
        // keep false for both connected and suspect.
        const bool candidate = header.commit_known() && header.writing(r.slot);
        if (probes == Probes::EveryRecord || candidate) {
            const lf::Probe p = probe(r.slot);
            // One failed test discards every row, since the answer would be incomplete.
            if (p == lf::Probe::Failed)
                return std::nullopt;
            row.connected = p == lf::Probe::Held;
            // E.g. a writing slot whose lock is not held becomes suspect and not connected. A held
            // one is connected, never suspect.
            row.suspect = candidate && !row.connected;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string format_name(const lf::HeaderPage& header) {
    switch (header.format) {
    case lf::DatabaseFormat::Jet3:
        return "jet3";
    case lf::DatabaseFormat::Jet4:
        return "jet4";
    default:
        return "ace";
    }
}

} // namespace quillmor::ldbusers
