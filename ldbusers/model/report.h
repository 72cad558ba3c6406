// What ldbusers learns about one database: the library's reading of it (its
// header page, its lock file and the library's row for each record: whether
// its user is connected now and whether it is suspected of having left the
// database damaged). Platform-free.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "msldbusr/lockfile/database_reading.h"
#include "msldbusr/lockfile/user_query.h"

#include "ldbusers/model/in_use.h"
#include "ldbusers/model/who_is_in.h"

namespace quillmor::ldbusers {

using lockfile::UserRow;

struct DatabaseReport {
    std::string path;                // as given on the command line
    lockfile::DatabaseReading reading; // its code is 0 when the database was read
    // Whether a lock file was there; with none, the database is in use only
    // when it is open exclusively, and the reading has no header or rows.
    bool lock_file_present = true;
    Usage usage;                   // the open handles seen (see in_use.h)
    // Who is in, the one value that every answer reads (who_is_in.h);
    // nothing: not worked out yet, the rows' held locks alone.
    std::optional<WhoIsIn> who;
    bool every_lock_tested = true; // the rows' "connected" holds for every record
    // Every user lock slot held when the lock file was read, whether its
    // record is written yet or not (Linux); empty where not tested.
    std::vector<int> held_slots = {};
    // The lock file was deleted while its users hold it open (an
    // administrator's clean-up): it is read through their descriptors, its
    // path the one it had (open_handles.h's DeletedLockFile).
    bool lock_file_deleted = false;
    // Beside a lock file there now, the users still holding one of that
    // name that was deleted under them (a later client made the new one):
    // their records, each connected.
    std::vector<UserRow> deleted_rows = {};
};

inline WhoIsIn who_of(const DatabaseReport& r) {
    return r.who ? *r.who : who_is_in(r.reading.rows, r.lock_file_present, std::nullopt, {});
}

// A slot left unprobed is one whose user cannot be connected or suspect in
// the rows asked for.
inline bool connected(const UserRow& row) {
    return row.connected.value_or(false);
}
inline bool suspect(const UserRow& row) {
    return row.suspect.value_or(false);
}

// The user locks held: the users known by their lock.
inline int held_locks(const DatabaseReport& report) {
    return who_of(report).held();
}

} // namespace quillmor::ldbusers
