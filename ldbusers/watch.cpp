/*
 * Drives a watch. Watcher walks the configured folders to list their databases. Each look then
 * reads every database into a WatchState, and diff compares it with the previous state to produce
 * events, which event_line formats as table columns or as JSON lines. found_ is filled per folder
 * through Sink and refreshed by rescan, so a look sees folder databases only after a walk.
 * Warnings pass through told_, so each is written once per Watcher, and errors_ keeps each
 * database's last failure code, so a failure is reported only when it appears or changes.
 */
#include "ldbusers/watch.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

#include "ldbusers/encoding.h"
#include "ldbusers/examine.h"
#include "ldbusers/survey.h"
#include "msldbusr/api.h"

namespace quillmor::ldbusers {

// The trailing empty string covers a value outside the listed enumerators.
std::string_view event_name(EventKind kind) {
    switch (kind) {
    case EventKind::Connected:
        return "connected";
    case EventKind::Disconnected:
        return "disconnected";
    case EventKind::Suspect:
        return "suspect";
    case EventKind::InUse:
        return "in-use";
    case EventKind::NotInUse:
        return "not-in-use";
    }
    return "";
}

namespace {

// Two rows are the same when record, connected state, suspect state, computer and login all agree.
// diff uses this to skip databases that have not changed.
bool same_row(const UserRow& x, const UserRow& y) {
    return x.record == y.record && connected(x) == connected(y) && suspect(x) == suspect(y) &&
           x.computer == y.computer && x.login == y.login;
}

} // namespace

// Names from both states are merged and sorted, so events come out in database name order. A
// database present in only one state is compared with kUnused, a default DatabaseState.
std::vector<Event> diff(const WatchState& before, const WatchState& after) {
    static const DatabaseState kUnused;
    std::vector<std::string> names;
    for (const auto& [name, s] : before)
        names.push_back(name);
    for (const auto& [name, s] : after)
        if (!before.count(name))
            names.push_back(name);
    std::sort(names.begin(), names.end());

    std::vector<Event> out;
    for (const std::string& db : names) {
        const auto b_it = before.find(db);
        const auto a_it = after.find(db);
        const DatabaseState& b = b_it == before.end() ? kUnused : b_it->second;
        const DatabaseState& a = a_it == after.end() ? kUnused : a_it->second;
        // Most looks find most databases as they were.
        if (b.in_use == a.in_use && std::equal(b.rows.begin(), b.rows.end(), a.rows.begin(), a.rows.end(), same_row) &&
            b.by_open == a.by_open)
            continue;
        // InUse is pushed first and NotInUse last for a database, so its user events sit between
        // them.
        if (!b.in_use && a.in_use)
            out.push_back(Event{EventKind::InUse, db, 0, {}, {}});
        // Rows are paired by record number, and std::map visits records in ascending order. A
        // record present on only one side has a null pointer for the other.
        std::map<int, std::pair<const UserRow*, const UserRow*>> records;
        for (const UserRow& r : b.rows)
            records[r.record].first = &r;
        for (const UserRow& r : a.rows)
            records[r.record].second = &r;
        const auto event = [&](EventKind kind, const UserRow& r) {
            out.push_back(Event{kind, db, r.record, r.computer, r.login});
        };
        for (const auto& [record, rows] : records) {
            const auto [x, y] = rows;
            // A record whose computer or login changed between looks counts as one user leaving
            // and another arriving, so the old row gets Disconnected and the new row gets
            // Connected.
            const bool same_user = x && y && x->computer == y->computer && x->login == y->login;
            // Example: record 3 connected in both looks by the same user gives no event, while
            // connected before and free after gives Disconnected.
            if (x && connected(*x) && !(same_user && connected(*y)))
                event(EventKind::Disconnected, *x);
            if (y && connected(*y) && !(same_user && connected(*x)))
                event(EventKind::Connected, *y);
            // Suspect is reported only when it starts on the new row. A suspect state that clears
            // produces no event.
            if (y && suspect(*y) && !(same_user && suspect(*x)))
                event(EventKind::Suspect, *y);
        }
        // The users known by their open: those no longer there have gone,
        // those not there before have come.
        const auto open_event = [&](EventKind kind, const OpenUser& u) {
            // The final true marks the event as known by its open, and the computer field takes
            // open_user_name(u).
            out.push_back(Event{kind, db, u.record, open_user_name(u), u.login, true});
        };
        // gone starts as every earlier open user and loses each one matched by operator== in the
        // new list; the unmatched new ones become come. Each match erases a single copy, so
        // duplicates are counted one for one.
        std::vector<OpenUser> gone = b.by_open, come;
        for (const OpenUser& u : a.by_open) {
            if (const auto it = std::find(gone.begin(), gone.end(), u); it != gone.end())
                gone.erase(it);
            else
                come.push_back(u);
        }
        for (const OpenUser& u : gone)
            open_event(EventKind::Disconnected, u);
        for (const OpenUser& u : come)
            open_event(EventKind::Connected, u);
        if (b.in_use && !a.in_use)
            out.push_back(Event{EventKind::NotInUse, db, 0, {}, {}});
    }
    return out;
}

namespace {

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar.
long long days_from_civil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

long long seconds_of(const std::tm& tm) {
    return days_from_civil(tm.tm_year + 1900LL, static_cast<unsigned>(tm.tm_mon + 1),
                           static_cast<unsigned>(tm.tm_mday)) *
               86400 +
           tm.tm_hour * 3600LL + tm.tm_min * 60LL + tm.tm_sec;
}

// Width is measured with text_width so that wide characters pad correctly. Text wider than width
// is left uncut.
std::string pad_right(const std::string& s, std::size_t width) {
    return s + std::string(width - std::min(width, text_width(s)), ' ');
}

// Right-aligns by the same measure. Text wider than width gets no blanks.
std::string pad_left(const std::string& s, std::size_t width) {
    return std::string(width - std::min(width, text_width(s)), ' ') + s;
}

// kTimeWidth holds 19 characters of date and time plus 6 of offset, the longest text iso8601
// gives.
constexpr std::size_t kTimeWidth = 25, kEventWidth = 12, kRecordWidth = 6, kComputerWidth = 15,
                      kLoginWidth = 15;

// Columns are separated by two blanks, and record is right-aligned. The database comes last and
// unpadded, so long paths do not shift the other columns.
std::string columns(const std::string& time, const std::string& event, const std::string& record,
                    const std::string& computer, const std::string& login,
                    const std::string& database, std::string_view newline) {
    return pad_right(time, kTimeWidth) + "  " + pad_right(event, kEventWidth) + "  " +
           pad_left(record, kRecordWidth) + "  " + pad_right(computer, kComputerWidth) + "  " +
           pad_right(login, kLoginWidth) + "  " + database + std::string(newline);
}

} // namespace

// gmtime_s and localtime_s on Windows, and the _r forms elsewhere, fill a local tm instead of a
// shared static one.
std::string iso8601(SystemTime t, bool utc) {
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
#ifdef _WIN32
    if (utc)
        gmtime_s(&tm, &secs);
    else
        localtime_s(&tm, &secs);
#else
    if (utc)
        gmtime_r(&secs, &tm);
    else
        localtime_r(&secs, &tm);
#endif
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    std::string out = text;
    if (utc)
        return out + "Z";
    // The offset is local wall time read as UTC minus the real epoch seconds. A negative offset
    // prints as -HH:MM.
    const long long offset = seconds_of(tm) - static_cast<long long>(secs);
    const long long minutes = (offset < 0 ? -offset : offset) / 60;
    std::snprintf(text, sizeof text, "%c%02lld:%02lld", offset < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return out + text;
}

// The heading goes through the same columns as event lines, so it lines up with them.
std::string table_heading(std::string_view newline) {
    return columns("Time", "Event", "Record", "Computer", "Login", "Database", newline);
}

std::string event_line(const Event& e, std::string_view time, Format format, const TextOf& text,
                       std::string_view newline) {
    // In-use and not-in-use events carry no user, so record, computer and login show as "-" in the
    // table and as null in JSON.
    const bool user = e.kind != EventKind::InUse && e.kind != EventKind::NotInUse;
    // A user known by its open may have no record, name or login.
    const bool record = user && (!e.by_open || e.record > 0);
    const bool computer = user && (!e.by_open || !e.computer.empty());
    const bool login = user && (!e.by_open || !e.login.empty());
    // In the table, " (open)" is appended to the login cell even when that cell is "-", and it
    // counts toward the cell's padding.
    if (format == Format::Table)
        return columns(std::string(time), std::string(event_name(e.kind)),
                       record ? std::to_string(e.record) : "-", computer ? text.name(e.computer) : "-",
                       (login ? text.name(e.login) : "-") + (e.by_open ? " (open)" : ""),
                       text.path(e.database), newline);
    using Json = nlohmann::ordered_json;
    Json j;
    j["time"] = time;
    j["event"] = event_name(e.kind);
    j["database"] = text.path(e.database);
    j["record"] = record ? Json(e.record) : Json(nullptr);
    j["computer"] = computer ? Json(text.name(e.computer)) : Json(nullptr);
    j["login"] = login ? Json(text.name(e.login)) : Json(nullptr);
    if (e.by_open)
        j["known_by"] = "open";
    // ordered_json keeps the keys in insertion order. An indent of -1 dumps on one line, and
    // error_handler_t::replace writes invalid UTF-8 as U+FFFD instead of throwing.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace) + std::string(newline);
}

// Records each folder's databases into the Watcher's found_, and passes warnings through told_, so
// a warning already written stays silent on later walks and rescans.
class Watcher::Sink final : public WarningSink {
  public:
    // The warning lambda captures the Watcher by reference, so the sink must not outlive it.
    Sink(Watcher& w, const std::function<void(const std::string&)>* folder)
        : WarningSink(w.text_.path,
                      [&w](const std::string& warning) {
                          // Each told once, however often the folders are walked.
                          if (w.told_.insert(warning).second)
                              w.out_.warn(warning);
                      }),
          w_(w), folder_(folder) {}
    // The folder's list is cleared on entry, so a rewalk or rescan replaces its databases instead
    // of appending to them. folder_ is null for a rescan and may point to an empty function.
    void folder(const std::string& path) override {
        current_ = &w_.found_[path];
        current_->clear();
        if (folder_ && *folder_)
            (*folder_)(path);
    }
    // A database reported before any folder() call has no list and is dropped.
    void database(const std::string& database, const std::string&) override {
        if (current_)
            current_->push_back(database);
    }

  private:
    Watcher& w_;
    const std::function<void(const std::string&)>* folder_;
    std::vector<std::string>* current_ = nullptr;
};

Watcher::Watcher(const WatchOptions& options, const TextOf& text, WatchOutput output)
    : options_(options), text_(text), out_(std::move(output)) {}

// found_ is cleared first, so folders no longer under the roots drop out. The callback is called
// for each folder as the walk enters it.
void Watcher::walk(const std::function<void(const std::string& folder)>& folder) {
    found_.clear();
    Sink sink(*this, &folder);
    for (const std::string& root : options_.folders)
        walk_tree(root, options_.walk, sink);
}

// The folder is erased first, and scan_folder then refills it through Sink::folder. Its subfolders
// keep their own entries.
void Watcher::rescan(const std::string& folder) {
    Sink sink(*this, nullptr);
    found_.erase(folder);
    scan_folder(folder, sink);
}

// Gives the folder of each named database, without duplicates, in first-seen order. "db.mdb" gives
// ".", "/db.mdb" gives "/" and "/a/db.mdb" gives "/a". On Windows both separators count.
std::vector<std::string> Watcher::database_folders() const {
    std::vector<std::string> folders;
    for (const std::string& db : options_.databases) {
#ifdef _WIN32
        const auto sep = db.find_last_of("\\/");
#else
        const auto sep = db.find_last_of('/');
#endif
        const std::string folder = sep == std::string::npos ? "." : sep == 0 ? db.substr(0, 1) : db.substr(0, sep);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    return folders;
}

bool Watcher::look() {
    WatchState now;
    // One SambaLookup serves every examination in a single look.
    SambaLookup samba(options_.samba_config);
    // A database named alone is examined whole: an exclusive open, which
    // makes no lock file, puts it in use too. Those found under folders,
    // which may be many, are read by their lock files alone.
    const auto look_at = [&](const std::string& db, bool whole) {
        // A database that is both named alone and found under a folder is looked at once. Named
        // ones go first, so such a database is examined whole.
        if (now.count(db))
            return;
        // Those under folders, which may be many, are looked at for their
        // opens only while their lock file is there and none of its user
        // locks is held: a client keeps its lock on its own machine only
        // under a write-caching oplock or lease, which is granted to a
        // client alone. /proc is read once a look, and not at all while
        // every database is idle or has its users' locks.
        Examination i;
        if (whole) {
            i = examine_database(db, lockfile::ProbePlan::EveryRecord, &samba);
        } else {
            i.report = survey_database(db, lockfile::ProbePlan::EveryRecord);
            const auto& rows = i.report.reading.rows;
            // The full examination runs only when the survey read succeeded and no row is
            // connected. The survey report is moved into examine_survey rather than read again.
            if (i.report.reading.code == 0 && std::none_of(rows.begin(), rows.end(), connected))
                i = examine_survey(db, std::move(i.report), lockfile::ProbePlan::EveryRecord, &samba);
        }
        const std::int32_t code = i.report.reading.code;
        // For a database under a folder, a missing lock file is a normal result: it counts as
        // read, and the code check below then makes it not in use.
        if (code == 0 || (!whole && code == msldbusr::kLockFileAbsent)) {
            errors_.erase(db);
            // In use from the moment its lock file is there, or it is open
            // exclusively, whoever holds a lock.
            const bool in_use = code == 0 && (whole ? i.report.lock_file_present ||
                                                          i.report.usage.exclusive.value_or(false)
                                                    : true);
            // users_of is called on the same report twice, once for by_open and once for held.
            std::vector<OpenUser> by_open = users_of(i.report).by_open;
            // Each warning once a database a watch.
            if (!by_open.empty())
                if (auto w = unseen_lock_warning(text_.path(db), i.report.usage, users_of(i.report).held))
                    if (told_.insert("open:" + db).second)
                        out_.warn(*w);
            if (auto w = samba_only_warning(text_.path(db), i))
                if (told_.insert("samba:" + db).second)
                    out_.warn(*w);
            // The rows are moved out of the report, so i.report.reading.rows must not be used
            // after this.
            now[db] = DatabaseState{in_use, std::move(i.report.reading.rows), std::move(by_open)};
            return;
        }
        // What cannot be read now keeps what was last seen of it.
        const auto [it, fresh] = errors_.emplace(db, code);
        if (fresh || it->second != code) {
            it->second = code;
            out_.warn(failure_line(i, text_.path));
        }
        // With no earlier state, an unreadable database is left out of now, and diff then sees it
        // as not in use.
        if (const auto last = state_.find(db); last != state_.end())
            now[db] = last->second;
    };
    for (const std::string& db : options_.databases)
        look_at(db, true);
    for (const auto& [folder, databases] : found_)
        for (const std::string& db : databases)
            look_at(db, false);
    // state_ takes the new state before anything is written, so it is replaced even when writing
    // fails.
    const std::vector<Event> events = diff(state_, now);
    state_ = std::move(now);
    // A look with no events writes nothing and counts as success.
    if (events.empty())
        return true;
    // All events of one look share a single timestamp, taken after every database has been read.
    const std::string time = iso8601(std::chrono::system_clock::now(), options_.utc);
    std::string lines;
    for (const Event& e : events)
        lines += event_line(e, time, options_.format, text_);
    // The look's result is whatever WatchOutput's write reports for the whole batch of lines.
    return out_.write(lines);
}

} // namespace quillmor::ldbusers
