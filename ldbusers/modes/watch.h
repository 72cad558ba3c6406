// Watching databases over time: the watcher that looks again every interval
// and at once when a lock file comes or goes, and tells what changed as
// events (watch_events.h). The watcher is platform-free; how changes are
// noticed is each platform's loop (inotify on Linux; a look every interval
// on Windows).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ldbusers/base/exit_status.h"
#include "ldbusers/base/options.h"
#include "ldbusers/base/platform.h"
#include "ldbusers/model/report.h"
#include "ldbusers/base/text_of.h"
#include "ldbusers/model/sources.h"
#include "ldbusers/tree/tree_walk.h"
#include "ldbusers/modes/watch_events.h"

namespace quillmor::ldbusers {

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
    Watcher(const WatchOptions& options, const TextOf& text, WatchOutput output, const Sources& sources);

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
    const Sources& sources_;
    // What the last look read, for this one (empty: each look surveys anew).
    std::unique_ptr<SurveyLooks> surveys_;
    TextOf text_;
    WatchOutput out_;
    // The databases found under the folders, by the folder that holds them:
    // those with a lock file, and those with none (looked at only while
    // another process holds one open).
    std::map<std::string, std::vector<std::string>> found_, unlocked_;
    WatchState state_;
    // The users known by an open alone at the last look, by database, with
    // the moment each was first found: one is told only when a look half an
    // interval later still finds it (a client opens the lock file a moment
    // before it takes its lock and writes its record).
    std::map<std::string, std::vector<std::pair<User, std::chrono::steady_clock::time_point>>> by_open_seen_;
    // The user locks in Samba's view alone, by database and record, and
    // when each was first seen so.
    std::map<std::string, std::map<int, std::chrono::steady_clock::time_point>> samba_only_seen_;
    std::map<std::string, std::int32_t> errors_; // the last error told, by database
    std::set<std::string> told_;                 // the warnings told
};

// Why the platform's loop of a watch ended: SIGINT or SIGTERM (Ctrl+C or
// Ctrl+Break on Windows), a write of the output that failed (its writer
// has said so), or a wait for changes that the system refused (said as a
// warning).
enum class WatchEnd { Stopped, OutputGone, CannotWait };

// The platform's loop that drives `watcher` (made with `options` and
// `output`) until it ends.
using WatchLoop =
    std::function<WatchEnd(Watcher& watcher, const WatchOptions& options, const WatchOutput& output)>;

} // namespace quillmor::ldbusers
