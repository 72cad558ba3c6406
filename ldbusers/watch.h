// Watching databases over time: what changed between two looks, told as
// events, one a line, and the watcher that looks again every interval and at
// once when a lock file comes or goes. The diff and the lines are
// platform-free; how changes are noticed is each platform's (inotify on
// Linux; a look every interval on Windows).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ldbusers/exit_status.h"
#include "ldbusers/output.h"
#include "ldbusers/report.h"
#include "ldbusers/tree_walk.h"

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
    // A user known by an open of the lock file alone (users_in.h): record
    // 0 when no record's computer names it, computer its name or address.
    bool by_open = false;
    friend bool operator==(const Event&, const Event&) = default;
};

// What one look saw of a database: in use (its lock file there, read) with
// its records and the users known by their open alone, or not in use.
struct DatabaseState {
    bool in_use = false;
    std::vector<UserRow> rows;
    std::vector<OpenUser> by_open = {};
};

// By database path.
using WatchState = std::map<std::string, DatabaseState>;

// The events that lead from `before` to `after`, database by database in
// path order: in-use before the connections of a database that comes into
// use, the disconnections before not-in-use of one that goes out of use. A
// record whose computer or login changed between two looks is a user gone
// and another come. The first look is the diff from the empty state, so a
// log read from its start tells the whole state.
std::vector<Event> diff(const WatchState& before, const WatchState& after);

using SystemTime = std::chrono::system_clock::time_point;

// ISO 8601 to the second with the local offset ("2026-12-17T10:42:05+01:00"),
// or in UTC ("2026-12-17T09:42:05Z").
std::string iso8601(SystemTime t, bool utc);

// One event as a line (ended by `newline`): a JSON object with "time",
// "event", "database", "record" (null for in-use and not-in-use), "computer"
// and "login", and for a user known by its open alone "known_by":"open"
// (its record and login null unless a record names it, its computer its
// name or address); or the same fields in the columns of table_heading().
std::string event_line(const Event& e, std::string_view time, Format format, const TextOf& text,
                       std::string_view newline = kNewline);
std::string table_heading(std::string_view newline = kNewline);

struct WatchOptions {
    std::vector<std::string> databases; // named one by one
    std::vector<std::string> folders;   // walked for every database under them
    WalkOptions walk;
    double interval = 1.0; // seconds between looks at the user locks
    bool utc = false;
    Format format = Format::Table;
    std::string samba_config; // for Samba's view of who has a database open
};

// Where the watcher's findings go: events as they happen (already lines)
// and warnings (one line each, without the program's name).
struct WatchOutput {
    std::function<bool(const std::string& line)> write; // false: the output is gone
    std::function<void(const std::string& warning)> warn;
};

// The state of what is watched and how it is refreshed: the same on every
// platform, driven by the platform's loop.
class Watcher {
  public:
    Watcher(const WatchOptions& options, const TextOf& text, WatchOutput output);

    // Walks every folder again (and names each folder it reads to `folder`,
    // for the platform's notifications).
    void walk(const std::function<void(const std::string& folder)>& folder = {});
    // Reads one folder again, without its subfolders.
    void rescan(const std::string& folder);
    // Looks at every database, writes the events since the last look;
    // false when the output is gone.
    bool look();

    // The folders named on the command line and those of the named
    // databases, which are watched for lock files coming and going.
    std::vector<std::string> database_folders() const;

  private:
    class Sink;
    const WatchOptions& options_;
    TextOf text_;
    WatchOutput out_;
    // The databases found under the folders, by the folder that holds them.
    std::map<std::string, std::vector<std::string>> found_;
    WatchState state_;
    std::map<std::string, std::int32_t> errors_; // the last error told, by database
    std::set<std::string> told_;                 // the warnings told
};

// Runs until SIGINT or SIGTERM (Ctrl+C or Ctrl+Break on Windows), or until
// the output is gone; the exit status: Done when stopped, OutputFailed when
// the output failed.
ExitStatus watch(const WatchOptions& options, const TextOf& text, WatchOutput output);

} // namespace quillmor::ldbusers
