// What ldbusers learns about one database: the library's reading of it (its
// header page, its lock file and the library's row for each record: whether
// its user is connected now and whether it is suspected of having left the
// database damaged), and which rows each mode shows. Platform-free.
#pragma once

#include <optional>
#include <string>

#include "msldbusr/lockfile/database_reading.h"
#include "msldbusr/lockfile/user_query.h"

#include "ldbusers/usage.h"
#include "ldbusers/users_in.h"

namespace quillmor::ldbusers {

using lockfile::UserRow;

struct DatabaseReport {
    std::string path;                // as given on the command line
    lockfile::DatabaseReading reading; // its code is 0 when the database was read
    // Whether a lock file was there; with none, the database is in use only
    // when it is open exclusively, and the reading has no header or rows.
    bool lock_file_present = true;
    Usage usage;                   // in use, exclusive, open handles (see usage.h)
    // Who is in, the one count of every answer (users_in.h), with the
    // clients known by their open named where they can be; nothing: not
    // worked out yet, users_in() of the rows and usage alone.
    std::optional<UsersIn> users;
    bool every_lock_tested = true; // the rows' "connected" holds for every record
};

inline UsersIn users_of(const DatabaseReport& r) {
    return r.users ? *r.users : users_in(r.reading.rows, r.usage);
}

// The rows each mode shows.
enum class Mode {
    All,       // every record
    Connected, // those connected now
    Suspect,   // those suspected of leaving the database damaged
    Count,     // only the number connected
    WaitEmpty, // no rows: waits until nobody is connected
    Check,     // no rows: the Samba configuration's findings for each database
};

// Which user locks a mode has to test: every recorded slot, or, for the
// suspect rows alone, only the slots whose commit entries make them
// candidates (on Windows each test briefly takes the lock).
inline lockfile::ProbePlan probe_plan_for(Mode mode) {
    return mode == Mode::Suspect ? lockfile::ProbePlan::SuspectEntries
                                 : lockfile::ProbePlan::EveryRecord;
}

// A slot left unprobed is one whose user cannot be connected or suspect in
// the rows asked for.
inline bool connected(const UserRow& row) {
    return row.connected.value_or(false);
}
inline bool suspect(const UserRow& row) {
    return row.suspect.value_or(false);
}

inline bool shown_in(Mode mode, const UserRow& row) {
    switch (mode) {
    case Mode::Connected:
    case Mode::WaitEmpty:
        return connected(row);
    case Mode::Suspect:
        return suspect(row);
    default:
        return true;
    }
}

} // namespace quillmor::ldbusers
