// Reading a database's users from its two files, apart from the platform:
// which file is read when, where the lock file is looked for, and which error
// code each failure gives. A platform supplies the opening, reading and
// probing (the library and ldbusers on Windows, ldbusers on Linux).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "msldbusr/lockfile/header_page.h"
#include "msldbusr/lockfile/user_query.h"

namespace quillmor::lockfile {

// One file's bytes, or why there are none.
struct FileRead {
    enum class Status {
        Read,       // `bytes` holds the start of the file
        Absent,     // no file of that name (nor, maybe, its folder)
        CannotOpen, // it exists but cannot be opened (a folder, no sharing, no access)
        CannotRead, // it was opened but reading it failed
    };
    Status status = Status::Read;
    std::vector<std::uint8_t> bytes;
    // When it failed: the system's reason, from the open or read that failed
    // ("Permission denied", or "is a folder", "is not a regular file"); ""
    // when the platform gives none.
    std::string reason;
    // The open failed because another has the file open sharing nothing with
    // a reader (Windows's sharing violation).
    bool held_exclusively = false;
};

// The platform's side of a reading. Both files are opened for reading only,
// sharing everything that a client may need (read, write, delete), and never
// written.
class DatabaseFiles {
  public:
    virtual ~DatabaseFiles() = default;
    // Opens `path`, reads at most `limit` bytes from its start and closes it.
    virtual FileRead read_database(const std::string& path, std::size_t limit) = 0;
    // Opens the lock file `path` and reads at most `limit` bytes from its
    // start, keeping it open for probe() until close_lock_file(). When the
    // read fails the file is closed again.
    virtual FileRead open_lock_file(const std::string& path, std::size_t limit) = 0;
    // Probes one slot's user lock on the open lock file, leaving nothing held.
    virtual Probe probe(int slot) = 0;
    // Closes the lock file; nothing stays open.
    virtual void close_lock_file() = 0;
};

// The file that a reading failed on, by the name it tried, and why: the
// reason that the one open or read that failed gave, so that nobody has to
// open the file again to learn it.
struct ReadingFailure {
    enum class File {
        None,     // read, or failed before any file was opened
        Database, // the database: opened, read or its header page
        LockFile, // the lock file: opened, read, its records or a probe
    };
    File file = File::None;
    std::string path;              // the name tried
    std::string reason;            // FileRead::reason; "" for a fault of the contents
    bool held_exclusively = false; // FileRead::held_exclusively
};

struct DatabaseReading {
    std::int32_t code = 0;     // 0 when read, or an error code of msldbusr/api.h
    HeaderPage header;         // the database's header page (when code is 0)
    std::string lock_file;     // the lock file found and read (when code is 0)
    std::vector<UserRow> rows; // survey_users of its records (when code is 0)
    // When code is 0: the bytes of the lock file past its last whole record,
    // which are left out (a record being written, or a file cut short).
    std::size_t partial_record_bytes = 0;
    // When code is neither 0 nor kLockFileAbsent: where it failed and why.
    ReadingFailure failure;
};

// Reads the header page of `database`, finds its lock file among
// lock_file_candidates, reads it and surveys its records with `plan`. Codes:
// kBadDatabaseArgument for a path that names no file, kCantOpenDatabase,
// kCantReadDatabase (also: not a database, or a header page cut short),
// kLockFileAbsent when no candidate exists, kCantOpenLockFile, kLockFileCorrupt,
// kUnknownError for a failed probe, each with its `failure`. The lock file is
// closed before it returns.
DatabaseReading read_database_users(DatabaseFiles& files, std::string_view database,
                                    ProbePlan plan);

} // namespace quillmor::lockfile
