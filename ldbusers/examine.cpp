#include "ldbusers/examine.h"

#include <sys/stat.h>

#include <algorithm>

#include "ldbusers/file_failure.h"
#include "ldbusers/host_names.h"
#include "ldbusers/survey.h"
#include "msldbusr/api.h"
#include "msldbusr/lockfile/lock_path.h"

namespace quillmor::ldbusers {

namespace lf = quillmor::lockfile;
namespace api = quillmor::msldbusr;

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The lock file that a reading found and then failed on: the first of the
// names it may have that exists.
std::string lock_file_of(const std::string& database) {
    std::vector<std::string> names;
    if (auto p = lf::lock_file_path(database))
        names.push_back(*p);
    for (auto format : {lf::DatabaseFormat::Newer, lf::DatabaseFormat::Jet3})
        if (auto p = lf::lock_file_path_for_format(database, format))
            names.push_back(*p);
    for (const std::string& name : names)
        if (exists(name))
            return name;
    return names.empty() ? std::string() : names.front();
}

} // namespace

Examination examine_database(const std::string& database, lf::ProbePlan plan, SambaLookup* samba) {
    return examine_survey(database, survey_database(database, plan), plan, samba);
}

Examination examine_survey(const std::string& database, DatabaseReport survey, lf::ProbePlan plan,
                           SambaLookup* samba) {
    Examination i;
    i.report = std::move(survey);
    std::int32_t code = i.report.reading.code;
    // Windows: a database that another process keeps to itself cannot be
    // read at all; the sharing violation says it is open exclusively.
    std::optional<bool> exclusive_test;
    if (code == api::kCantOpenDatabase && open_exclusively(database).value_or(false)) {
        exclusive_test = true;
        code = api::kLockFileAbsent;
    }
    if (code != 0 && code != api::kLockFileAbsent) {
        const bool lock_file = code == api::kCantOpenLockFile || code == api::kLockFileCorrupt ||
                               code == api::kUnknownError;
        i.failed_file = lock_file ? lock_file_of(database) : database;
        if (code == api::kCantOpenLockFile || code == api::kCantOpenDatabase ||
            code == api::kCantReadDatabase)
            i.reason = open_failure(i.failed_file);
        return i;
    }
    // No lock file: not in use, or open exclusively; an answer either way.
    i.report.lock_file_present = code == 0;
    if (!i.report.lock_file_present)
        i.report.reading = lf::DatabaseReading{};
    const auto handles = open_handles(database, i.report.reading.lock_file, samba);
    i.handles_known = handles.has_value();
    auto& rows = i.report.reading.rows;
    // The user locks that Samba holds count as held, whether they reach
    // the file (posix locking = yes) or stay inside Samba; a lock seen both
    // ways is one.
    if (handles && plan == lf::ProbePlan::EveryRecord) {
        for (const SambaUserLock& l : handles->samba_locks) {
            for (UserRow& row : rows) {
                if (row.record == l.record && !connected(row)) {
                    row.connected = true;
                    ++i.samba_only_locks;
                }
            }
        }
    }
    const int held = static_cast<int>(std::count_if(rows.begin(), rows.end(), connected));
    if (!i.report.lock_file_present && !handles && !exclusive_test)
        exclusive_test = open_exclusively(database);
    i.report.usage = usage_of(i.report.lock_file_present, held, handles, exclusive_test);
    i.report.users = users_in(rows, i.report.usage, host_name_of);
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
    const std::int32_t code = i.report.reading.code;
    const bool lock_file = i.failed_file != i.report.path;
    return "cannot read " + std::string(lock_file ? "the lock file " : "") + "'" +
           path(lock_file ? i.failed_file : i.report.path) + "': " +
           (i.reason.empty() ? std::string() : i.reason + ": ") +
           std::string(api::ErrorText(code)) + " (error " + std::to_string(code) + ")";
}

} // namespace quillmor::ldbusers
