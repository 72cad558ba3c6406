// What ldbusers learns about one database: the library's reading of it (its
// header page, its lock file and the library's row for each record: whether
// its user is connected now and whether it is suspected of having left the
// database damaged). Platform-free.
#pragma once

#include <algorithm>
#include <optional>
#include <string>

#include "msldbusr/lockfile/database_reading.h"
#include "msldbusr/lockfile/user_query.h"

#include "ldbusers/model/in_use.h"
#include "ldbusers/model/users_in.h"

namespace quillmor::ldbusers {

using lockfile::UserRow;

struct DatabaseReport {
    std::string path;                // as given on the command line
    lockfile::DatabaseReading reading; // its code is 0 when the database was read
    // Whether a lock file was there; with none, the database is in use only
    // when it is open exclusively, and the reading has no header or rows.
    bool lock_file_present = true;
    Usage usage;                   // in use, exclusive, open handles (see in_use.h)
    // Who is in, the one count of every answer (users_in.h), with the
    // clients known by their open named where they can be; nothing: not
    // worked out yet, users_in() of the rows and usage alone.
    std::optional<UsersIn> users;
    bool every_lock_tested = true; // the rows' "connected" holds for every record
};

inline UsersIn users_of(const DatabaseReport& r) {
    return r.users ? *r.users : users_in(r.reading.rows, r.usage);
}

// A slot left unprobed is one whose user cannot be connected or suspect in
// the rows asked for.
inline bool connected(const UserRow& row) {
    return row.connected.value_or(false);
}
inline bool suspect(const UserRow& row) {
    return row.suspect.value_or(false);
}

// The user locks held: the rows connected now.
inline int held_locks(const DatabaseReport& report) {
    const auto& rows = report.reading.rows;
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), connected));
}

} // namespace quillmor::ldbusers
