/*
 * Runs --check: each database is examined once, against a single snapshot of open files taken
 * before the loop. Its report is condensed into a LockFileState (lock file present, users,
 * readers, opens, whether every source was seen, and suspect records), which the platform's
 * check_database turns into Samba findings. A database that could not be read adds an Error
 * finding. All lines are gathered first and written at the end, and the worst severity across all
 * databases decides the exit status.
 */
#include "ldbusers/modes/check.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "ldbusers/model/examine.h"
#include "ldbusers/model/notices.h"
#include "ldbusers/formats/answer.h"
#include "ldbusers/base/platform.h"
#include "ldbusers/samba/samba_check.h"

namespace quillmor::ldbusers {

ExitStatus check_shares(const Options& o, const TextOf& text, const Terminal& terminal,
                        const Sources& sources) {
    Severity worst_found = Severity::Ok;
    std::string out;
    // One look for every database.
    const auto open_files = sources.open_files(o.samba_config);
    for (const std::string& database : o.databases) {
        const Examination i =
            examine_database(database, lockfile::ProbePlan::EveryRecord, *open_files, sources);
        const DatabaseReport& r = i.report;
        LockFileState lock;
        // The lock file counts as present only when the reading succeeded, so a failed read never
        // reports one.
        lock.exists = r.reading.code == 0 && r.lock_file_present;
        const WhoIsIn who = who_of(r);
        lock.users = who.count();
        lock.readers = who.readers;
        lock.opens = r.usage.opens;
        // True only when who_is_in listed no blind spot.
        lock.seen_whole = who.unseen.empty();
        for (const UserRow& u : r.reading.rows)
            if (suspect(u))
                lock.suspects.push_back("record " + std::to_string(u.record) + " (" +
                                        text.name(u.computer) + ")");
        std::vector<Finding> findings =
            sources.check_database(database, o.samba_config, r.reading.lock_file, lock);
        if (r.reading.code != 0)
            findings.push_back({Severity::Error, failure_line(i, text.path)});
        for (const Finding& f : findings)
            out += finding_line(f, text.path(database)) + std::string(kNewline);
        worst_found = std::max(worst_found, worst(findings));
    }
    // A failed write of the findings is reported on standard error at Error priority.
    Answer answer([&terminal](const std::string& line) { say(terminal, line, Priority::Error); });
    answer.write(out);
    // Ok maps to Done; answer.status can still replace it when the write failed.
    return answer.status(worst_found == Severity::Error     ? ExitStatus::CheckError
                         : worst_found == Severity::Warning ? ExitStatus::CheckWarning
                                                            : ExitStatus::Done);
}

} // namespace quillmor::ldbusers
