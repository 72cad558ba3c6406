/*
 * Inspects one database. survey_database reads its lock file, and open handles and usage are then
 * added. On a read failure, it records instead which file failed and the system's reason, which
 * failure_line turns into one message.
 */
#include "ldbusers/inspect.h"

#include <algorithm>
#include <sys/stat.h>

#include "ldbusers/file_failure.h"
#include "msldbusr/lockfile/error_codes.h"
#include "msldbusr/lockfile/lock_path.h"
#include "query/answer.h"

namespace quillmor::ldbusers {

namespace lf = quillmor::lockfile;

namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// The lock file that a reading found and then failed on: the first of the
// names it may have that exists.
std::string lock_file_of(const std::string& database) {
    // Candidates are the usual lock file name, then the Newer and Jet3 names; the first that
    // exists wins, else the first candidate, or "" when none could be formed.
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

Inspection inspect_database(const std::string& database, Probes probes, SambaLookup* samba) {
    Inspection i;
    i.survey = survey_database(database, probes);
    const std::int32_t code = i.survey.error;
    // An absent lock file is no failure; any other nonzero code returns here with no handles or
    // usage.
    if (code != 0 && code != lf::kLockFileAbsent) {
        // These codes are blamed on the lock file, and any other on the database.
        const bool lock_file = code == lf::kCantOpenLockFile || code == lf::kLockFileCorrupt ||
                               code == lf::kUnknownError;
        i.failed_file = lock_file ? lock_file_of(database) : database;
        // Only open and read failures ask the system for a reason.
        if (code == lf::kCantOpenLockFile || code == lf::kCantOpenDatabase ||
            code == lf::kCantReadDatabase)
            i.reason = open_failure(i.failed_file);
        return i;
    }
    // No lock file: not in use, or open exclusively; an answer either way.
    i.lock_file_present = code == 0;
    // With no lock file, the error is cleared and the report replaced by an empty one that carries
    // only the path.
    if (!i.lock_file_present) {
        i.survey.error = 0;
        i.survey.report = DatabaseReport{};
        i.survey.report.path = database;
    }
    const auto handles = open_handles(database, i.survey.report.lock_file, samba);
    i.handles_known = handles.has_value();
    const auto& rows = i.survey.report.rows;
    const int connected = static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [](const UserRow& u) { return u.connected; }));
    i.survey.report.usage =
        usage_of(i.lock_file_present, connected, handles,
                 !i.lock_file_present && !handles ? open_exclusively(database) : std::nullopt);
    i.survey.report.every_lock_tested = probes == Probes::EveryRecord;
    return i;
}

std::string failure_line(const Inspection& i, const ToUtf8& path) {
    const std::int32_t code = i.survey.error;
    // The message names the lock file whenever failed_file differs from the report's path.
    const bool lock_file = i.failed_file != i.survey.report.path;
    return "cannot read " + std::string(lock_file ? "the lock file " : "") + "'" +
           path(lock_file ? i.failed_file : i.survey.report.path) + "': " +
           (i.reason.empty() ? std::string() : i.reason + ": ") +
           std::string(query::ErrorText(code)) + " (error " + std::to_string(code) + ")";
}

} // namespace quillmor::ldbusers
