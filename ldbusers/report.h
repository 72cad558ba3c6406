// What ldbusers learns about one database: its lock file's records, each with
// whether its user is connected now and whether it is suspected of having
// left the database damaged. Platform-free.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ldbusers/usage.h"

namespace quillmor::ldbusers {

struct UserRow {
    int record = 0;       // 1 for the lock file's first 64 bytes
    std::string computer; // 8-bit text, byte for byte as recorded
    std::string login;    // likewise; may be empty
    bool connected = false;
    bool suspect = false;
    friend bool operator==(const UserRow&, const UserRow&) = default;
};

struct DatabaseReport {
    std::string path;      // as given on the command line
    std::string format;    // "jet3", "jet4" or "ace" (ldbfixture's names)
    std::string lock_file; // the lock file that was read
    std::vector<UserRow> rows; // in record order, duplicates kept
    Usage usage;               // in use, exclusive, open handles (see usage.h)
    bool every_lock_tested = true; // the rows' "connected" holds for every record
};

// One database surveyed: `error` is 0, or the library's error code (-1 to -15)
// when the database or its lock file could not be read.
struct Survey {
    std::int32_t error = 0;
    DatabaseReport report;
};

// The rows each mode shows.
enum class Mode {
    All,       // every record
    Connected, // those connected now
    Suspect,   // those suspected of leaving the database damaged
    Count,     // only the number connected
    WaitEmpty, // no rows: waits until nobody is connected
    Check,     // no rows: the Samba configuration's findings for each database
};

// Which user locks a survey has to test: every recorded slot, or, for the
// suspect rows alone, only the slots whose commit entries make them
// candidates (on Windows each test briefly takes the lock).
enum class Probes { EveryRecord, SuspectCandidates };

inline Probes probes_for(Mode mode) {
    return mode == Mode::Suspect ? Probes::SuspectCandidates : Probes::EveryRecord;
}

inline bool shown_in(Mode mode, const UserRow& row) {
    switch (mode) {
    case Mode::Connected:
    case Mode::WaitEmpty:
        return row.connected;
    case Mode::Suspect:
        return row.suspect;
    default:
        return true;
    }
}

} // namespace quillmor::ldbusers
