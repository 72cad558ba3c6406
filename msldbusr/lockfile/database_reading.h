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

struct DatabaseReading {
    std::int32_t code = 0;     // 0 when read, or an error code of msldbusr/api.h
    HeaderPage header;         // the database's header page (when code is 0)
    std::string lock_file;     // the lock file found and read (when code is 0)
    std::vector<UserRow> rows; // survey_users of its records (when code is 0)
};

// Reads the header page of `database`, finds its lock file among
// lock_file_candidates, reads it and surveys its records with `plan`. Codes:
// kBadDatabaseArgument for a path that names no file, kCantOpenDatabase,
// kCantReadDatabase (also: not a database, or a header page cut short),
// kLockFileAbsent when no candidate exists, kCantOpenLockFile, kLockFileCorrupt,
// kUnknownError for a failed probe. The lock file is closed before it returns.
DatabaseReading read_database_users(DatabaseFiles& files, std::string_view database,
                                    ProbePlan plan);

} // namespace quillmor::lockfile
