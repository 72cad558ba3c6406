/*
 * Reads a database's users in a fixed order: its header page first, then the first lock-file
 * candidate that exists, then the records, with one probe per slot. Every failure returns at once
 * through failed, which records the code and the file. Where an open or read failed, it also
 * records the platform's reason. All file access goes through DatabaseFiles, and an OpenLockFile
 * guard closes the lock file on every path after a successful open.
 */
#include "msldbusr/lockfile/database_reading.h"

#include <utility>

#include "msldbusr/api.h"
#include "msldbusr/lockfile/lock_path.h"
#include "msldbusr/lockfile/lock_records.h"

namespace quillmor::lockfile {

namespace {

// Closes the lock file on every way out, an exception's among them.
class OpenLockFile {
  public:
    explicit OpenLockFile(DatabaseFiles& files) : files_(files) {}
    OpenLockFile(const OpenLockFile&) = delete;
    OpenLockFile& operator=(const OpenLockFile&) = delete;
    ~OpenLockFile() { files_.close_lock_file(); }

  private:
    DatabaseFiles& files_;
};

// reason and held_exclusively are copied only when a FileRead is given, so faults in the contents
// leave reason empty.
DatabaseReading failed(std::int32_t code, ReadingFailure::File file = ReadingFailure::File::None,
                       std::string path = {}, const FileRead* read = nullptr) {
    DatabaseReading r;
    r.code = code;
    r.failure.file = file;
    r.failure.path = std::move(path);
    if (read) {
        r.failure.reason = read->reason;
        r.failure.held_exclusively = read->held_exclusively;
    }
    return r;
}

} // namespace

DatabaseReading read_database_users(DatabaseFiles& files, std::string_view database,
                                    ProbePlan plan) {
    // A path that names no file fails before anything is opened, with failure.file left at None.
    if (!lock_file_path(database))
        return failed(msldbusr::kBadDatabaseArgument);
    const std::string database_path(database);

    using File = ReadingFailure::File;
    const FileRead db = files.read_database(database_path, kLargestPage);
    switch (db.status) {
    case FileRead::Status::Read:
        break;
    // An opened but unreadable database gives -12; an absent or unopenable one gives -13.
    case FileRead::Status::CannotRead:
        return failed(msldbusr::kCantReadDatabase, File::Database, database_path, &db);
    case FileRead::Status::Absent:
    case FileRead::Status::CannotOpen:
        return failed(msldbusr::kCantOpenDatabase, File::Database, database_path, &db);
    }
    const auto header = parse_header_page(db.bytes);
    // A page that is not a database or is cut short also gives kCantReadDatabase. Its reason stays
    // empty, since the read itself succeeded.
    if (!header)
        return failed(msldbusr::kCantReadDatabase, File::Database, database_path);

    for (const std::string& candidate : lock_file_candidates(database, header->format)) {
        // One byte more than 255 records tells a file that is too large.
        const FileRead ldb = files.open_lock_file(candidate, kMaxLockFileSize + 1);
        // An absent candidate moves on to the next one. Any other failure ends the search, and
        // later candidates are not tried.
        if (ldb.status == FileRead::Status::Absent)
            continue;
        if (ldb.status != FileRead::Status::Read)
            return failed(msldbusr::kCantOpenLockFile, File::LockFile, candidate, &ldb);
        // Made only after a successful open, because open_lock_file closes the file itself when
        // its read fails.
        OpenLockFile open(files);
        const LockFile lock_file = parse_lock_file(ldb.bytes);
        if (lock_file.fault != LockFileFault::None)
            return failed(msldbusr::kLockFileCorrupt, File::LockFile, candidate);
        Survey survey = survey_users(lock_file, *header, plan,
                                     [&files](int slot) { return files.probe(slot); });
        if (survey.code < 0)
            return failed(survey.code, File::LockFile, candidate);
        DatabaseReading reading;
        reading.header = *header;
        reading.lock_file = candidate;
        reading.rows = std::move(survey.rows);
        // With 64-byte records, a 130-byte file gives two records and 2 leftover bytes.
        reading.partial_record_bytes = ldb.bytes.size() % kRecordSize;
        return reading;
    }
    // No lock file: the header page read is kept, for a caller that finds
    // the lock file another way (one deleted while its users hold it).
    DatabaseReading absent = failed(msldbusr::kLockFileAbsent);
    absent.header = *header;
    return absent;
}

} // namespace quillmor::lockfile
