#include "ldbusers/model/examine.h"

#include <algorithm>
#include <utility>

#include "msldbusr/api.h"

namespace quillmor::ldbusers {

namespace lf = quillmor::lockfile;
namespace api = quillmor::msldbusr;

Examination examine_database(const std::string& database, lf::ProbePlan plan,
                             const OpenFilesSnapshot& open_files, const Sources& sources) {
    return examine_survey(database, sources.survey_database(database, plan, nullptr), plan, open_files,
                          sources);
}

Examination examine_survey(const std::string& database, DatabaseReport survey, lf::ProbePlan plan,
                           const OpenFilesSnapshot& open_files, const Sources& sources) {
    Examination i;
    i.report = std::move(survey);
    std::int32_t code = i.report.reading.code;
    // Windows: a database that another process keeps to itself cannot be
    // read at all; the sharing violation says it is open exclusively.
    std::optional<bool> exclusive_test = sources.exclusive_by_sharing(i.report.reading);
    if (code == api::kCantOpenDatabase && exclusive_test.value_or(false))
        code = api::kLockFileAbsent;
    if (code != 0 && code != api::kLockFileAbsent)
        return i;
    // No lock file: not in use, or open exclusively; an answer either way.
    i.report.lock_file_present = code == 0;
    if (!i.report.lock_file_present)
        i.report.reading = lf::DatabaseReading{};
    const auto handles = open_files.of(database, i.report.reading.lock_file);
    i.handles_known = handles.has_value();
    if (i.report.lock_file_present || handles)
        exclusive_test.reset();
    // Who is in, from every source of this look at once.
    std::vector<BlindSpot> unseen = open_files.blind_spots();
    // A lock held on a slot whose record is not written yet (a client that
    // has just come) is a user all the same, not yet named.
    std::vector<UserRow> rows = i.report.reading.rows;
    for (const int slot : i.report.held_slots) {
        if (std::none_of(rows.begin(), rows.end(), [&](const UserRow& r) { return r.record == slot; })) {
            UserRow coming;
            coming.record = slot;
            coming.connected = true;
            rows.push_back(std::move(coming));
        }
    }
    WhoIsIn who = who_is_in(rows, i.report.lock_file_present, handles, std::move(unseen),
                            exclusive_test, sources.host_name_of);
    // The user locks that Samba alone holds show in the rows as held.
    if (plan == lf::ProbePlan::EveryRecord) {
        for (const User& u : who.users) {
            if (u.known_by != KnownBy::SambaLock)
                continue;
            for (UserRow& row : i.report.reading.rows)
                if (row.record == u.record)
                    row.connected = true;
            ++i.samba_only_locks;
        }
    }
    i.report.usage = usage_of(handles, who);
    i.report.who = std::move(who);
    i.report.every_lock_tested = plan == lf::ProbePlan::EveryRecord;
    return i;
}

std::optional<std::string> samba_only_warning(const std::string& database, const Examination& i) {
    if (i.samba_only_locks == 0)
        return std::nullopt;
    const int n = i.samba_only_locks;
    return "'" + database + "': " + std::to_string(n) + (n == 1 ? " user lock is" : " user locks are") +
           " held inside Samba and not on the file (posix locking = no): Samba's own list shows " +
           (n == 1 ? "it" : "them") + ", but no other program on this server sees " +
           (n == 1 ? "it" : "them") + "; set on the share: posix locking = yes";
}

std::string failure_line(const Examination& i, const ToUtf8& path) {
    const lf::DatabaseReading& reading = i.report.reading;
    const std::int32_t code = reading.code;
    const lf::ReadingFailure& f = reading.failure;
    const bool lock_file = f.file == lf::ReadingFailure::File::LockFile;
    return "cannot read " + std::string(lock_file ? "the lock file " : "") + "'" +
           path(f.path.empty() ? i.report.path : f.path) + "': " +
           (f.reason.empty() ? std::string() : f.reason + ": ") +
           std::string(api::ErrorText(code)) + " (error " + std::to_string(code) + ")";
}

} // namespace quillmor::ldbusers
