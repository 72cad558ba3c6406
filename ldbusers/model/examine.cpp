#include "ldbusers/model/examine.h"

#include <algorithm>
#include <utility>

#include "msldbusr/api.h"
#include "msldbusr/lockfile/lock_path.h"
#include "msldbusr/lockfile/lock_records.h"

namespace quillmor::ldbusers {

namespace lf = quillmor::lockfile;
namespace api = quillmor::msldbusr;

Examination examine_database(const std::string& database, lf::ProbePlan plan,
                             const OpenFilesSnapshot& open_files, const Sources& sources) {
    return examine_survey(database, sources.survey_database(database, plan, nullptr), plan, open_files,
                          sources);
}

namespace {

// The rows of a lock file deleted while held: its records where its bytes
// were read, each held slot connected, and a held slot with no record
// (not read, or not written yet) a row of its number alone.
std::vector<UserRow> rows_of_deleted(const DeletedLockFile& d) {
    std::vector<UserRow> rows;
    const auto held = [&](int slot) {
        return std::find(d.held_slots.begin(), d.held_slots.end(), slot) != d.held_slots.end();
    };
    if (d.bytes) {
        const lf::LockFile file = lf::parse_lock_file(*d.bytes);
        for (const lf::LockRecord& record : file.records) {
            UserRow r;
            r.record = record.slot;
            r.computer = record.computer;
            r.login = record.security;
            r.connected = held(record.slot);
            r.suspect = false;
            rows.push_back(std::move(r));
        }
    }
    for (const int slot : d.held_slots) {
        if (std::none_of(rows.begin(), rows.end(), [&](const UserRow& r) { return r.record == slot; })) {
            UserRow r;
            r.record = slot;
            r.connected = true;
            r.suspect = false;
            rows.push_back(std::move(r));
        }
    }
    std::sort(rows.begin(), rows.end(), [](const UserRow& a, const UserRow& b) { return a.record < b.record; });
    return rows;
}

} // namespace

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
    const lf::HeaderPage header = i.report.reading.header;
    if (!i.report.lock_file_present)
        i.report.reading = lf::DatabaseReading{};
    // A lock file deleted under its users (an administrator's clean-up)
    // while they hold it open: they are still in, and their user locks are
    // still held on it. With no lock file there now it is the lock file,
    // under the path it had; beside a new one of that name (a later
    // client's), its users are in as well.
    int deleted_opens = 0;
    std::vector<std::pair<std::string, DeletedLockFile>> deleted;
    if (i.report.lock_file_present) {
        for (DeletedLockFile& d : open_files.deleted_lock_files(i.report.reading.lock_file))
            deleted.emplace_back(i.report.reading.lock_file, std::move(d));
    } else {
        for (const std::string& candidate : lf::lock_file_candidates(database, header.format))
            for (DeletedLockFile& d : open_files.deleted_lock_files(candidate))
                deleted.emplace_back(candidate, std::move(d));
    }
    std::vector<SambaOpenOf> deleted_samba_opens;
    for (const auto& [lock_path, d] : deleted) {
        if (d.held_slots.empty() && d.samba_opens.empty())
            continue;
        deleted_samba_opens.insert(deleted_samba_opens.end(), d.samba_opens.begin(), d.samba_opens.end());
        std::vector<UserRow> rows = rows_of_deleted(d);
        if (!i.report.lock_file_present) {
            i.report.lock_file_present = true;
            i.report.lock_file_deleted = true;
            i.report.reading.code = 0;
            i.report.reading.header = header;
            i.report.reading.lock_file = lock_path;
            i.report.reading.rows = std::move(rows);
            i.report.held_slots = d.held_slots;
            deleted_opens = d.opens;
        } else {
            for (UserRow& r : rows)
                if (r.connected.value_or(false))
                    i.report.deleted_rows.push_back(std::move(r));
        }
    }
    auto handles = open_files.of(database, i.report.reading.lock_file);
    // Samba's clients with a deleted lock file open and no lock on it are
    // in by that open, as those of the lock file there.
    if (handles) {
        for (const SambaOpenOf& o : deleted_samba_opens) {
            handles->lock_file.samba_opens.push_back(o);
            if (!o.client.empty())
                handles->lock_file.clients.push_back(o.client);
        }
    }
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
    // The users of a lock file deleted under them hold their locks, beside
    // those of the new one: after them, before the users known by opens.
    const auto by_open = std::find_if(who.users.begin(), who.users.end(), [](const User& u) {
        return u.known_by == KnownBy::Open || u.known_by == KnownBy::SambaOpen;
    });
    std::vector<User> held_in_deleted;
    for (const UserRow& r : i.report.deleted_rows) {
        User u;
        u.record = r.record;
        u.computer = r.computer;
        u.login = r.login;
        held_in_deleted.push_back(std::move(u));
    }
    who.users.insert(by_open, held_in_deleted.begin(), held_in_deleted.end());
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
    if (i.report.lock_file_deleted && i.report.usage.opens)
        *i.report.usage.opens += deleted_opens;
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
