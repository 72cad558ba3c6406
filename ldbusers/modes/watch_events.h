// The watch's events: what changed between two looks at the databases, and
// each change as one line of a table or of JSON Lines. Platform-free.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ldbusers/base/options.h"
#include "ldbusers/base/platform.h"
#include "ldbusers/model/report.h"
#include "ldbusers/base/text_of.h"
#include "ldbusers/model/who_is_in.h"

namespace quillmor::ldbusers {

enum class EventKind { Connected, Disconnected, Suspect, InUse, NotInUse };

// "connected", "disconnected", "suspect", "in-use", "not-in-use".
std::string_view event_name(EventKind kind);

struct Event {
    EventKind kind = EventKind::InUse;
    std::string database;
    int record = 0; // 0 for in-use and not-in-use, which concern no record
    std::string computer;
    std::string login;
    // A user known by an open alone (who_is_in.h): record 0 when no
    // record's computer names it, computer its name or address.
    bool by_open = false;
    KnownBy known_by = KnownBy::Lock;
    friend bool operator==(const Event&, const Event&) = default;
};

// What one look saw of a database: in use (its lock file there, read) with
// its records and the users known by their open alone, or not in use.
struct DatabaseState {
    bool in_use = false;
    std::vector<UserRow> rows;
    std::vector<User> by_open = {};
    // The users still holding a lock file that was deleted under them
    // (report.h), each connected: beside the rows of the lock file there
    // now, or alone where none has been made since.
    std::vector<UserRow> deleted_rows = {};
};

// By database path.
using WatchState = std::map<std::string, DatabaseState>;

// The events that lead from `before` to `after`, database by database in
// path order: in-use before the connections of a database that comes into
// use, the disconnections before not-in-use of one that goes out of use. A
// record whose computer or login changed between two looks is a user gone
// and another come. The first look is the diff from the empty state, so a
// log read from its start tells the whole state. A user is its record,
// computer and login, in whichever file it is held: one whose lock file is
// deleted and made again by another client has not left.
std::vector<Event> diff(const WatchState& before, const WatchState& after);

// One event as a line (ended by `newline`): a JSON object with "time",
// "event", "database", "record" (null for in-use and not-in-use), "computer"
// and "login", and for a user known by its open alone "known_by" ("open",
// or "samba-open" for a Samba client)
// (its record and login null unless a record names it, its computer its
// name or address); or the same fields in the columns of table_heading().
std::string event_line(const Event& e, std::string_view time, Format format, const TextOf& text,
                       std::string_view newline = kNewline);
std::string table_heading(std::string_view newline = kNewline);

} // namespace quillmor::ldbusers
