#include "ldbusers/modes/watch.h"

#include <algorithm>
#include <thread>

#include "ldbusers/model/examine.h"
#include "ldbusers/base/paths.h"
#include "ldbusers/text/time_text.h"
#include "msldbusr/api.h"

namespace quillmor::ldbusers {

class Watcher::Sink final : public WarningSink {
  public:
    Sink(Watcher& w, const std::function<void(const std::string&)>* folder)
        : WarningSink(w.text_.path,
                      [&w](const std::string& warning) {
                          // Each told once, however often the folders are walked.
                          if (w.told_.insert(warning).second)
                              w.out_.warn(warning);
                      }),
          w_(w), folder_(folder) {}
    void folder(const std::string& path) override {
        current_ = &w_.found_[path];
        current_->clear();
        unlocked_ = &w_.unlocked_[path];
        unlocked_->clear();
        if (folder_ && *folder_)
            (*folder_)(path);
    }
    void database(const std::string& database, const std::string& lock_file) override {
        if (current_)
            (lock_file.empty() ? unlocked_ : current_)->push_back(database);
    }

  private:
    Watcher& w_;
    const std::function<void(const std::string&)>* folder_;
    std::vector<std::string>* current_ = nullptr;
    std::vector<std::string>* unlocked_ = nullptr;
};

namespace {

// Asked by a walk whether a database with no lock file is held open: the
// watch takes every one, and looks at it while another process holds it.
bool every_database(std::uint64_t, std::uint64_t) {
    return true;
}

// Whether `row`, held now, was free at the last look under the same
// record: a client that takes a slot again takes its lock first and writes
// its own record after it, so the record may still be the last user's.
bool taken_again(const std::vector<UserRow>& last, const UserRow& row) {
    return connected(row) && std::any_of(last.begin(), last.end(), [&](const UserRow& r) {
               return r.record == row.record && !connected(r) && r.computer == row.computer &&
                      r.login == row.login;
           });
}

} // namespace

Watcher::Watcher(const WatchOptions& options, const TextOf& text, WatchOutput output,
                 const Sources& sources)
    : options_(options), sources_(sources),
      surveys_(sources.survey_looks ? sources.survey_looks() : nullptr), text_(text), out_(std::move(output)) {}

void Watcher::walk(const std::function<void(const std::string& folder)>& folder) {
    found_.clear();
    unlocked_.clear();
    Sink sink(*this, &folder);
    // As -r finds them, and the databases with no lock file too, where
    // other processes' open files can be seen: one that another process
    // opens later, keeping it to itself, makes no file that tells.
    const auto open_files = sources_.open_files(options_.samba_config);
    HeldOpen held;
    if (open_files->visible())
        held = every_database;
    for (const std::string& root : options_.folders)
        sources_.walk_tree(root, options_.walk, sink, held);
}

void Watcher::rescan(const std::string& folder) {
    Sink sink(*this, nullptr);
    found_.erase(folder);
    unlocked_.erase(folder);
    sources_.scan_folder(folder, sink, every_database);
}

std::vector<std::string> Watcher::database_folders() const {
    std::vector<std::string> folders;
    for (const std::string& db : options_.databases) {
        const std::string folder = folder_of(db);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    }
    return folders;
}

bool Watcher::look() {
    WatchState now;
    const auto open_files = sources_.open_files(options_.samba_config);
    if (surveys_)
        surveys_->begin_look();
    // A database named alone is examined whole: an exclusive open, which
    // makes no lock file, puts it in use too. Those found under folders,
    // which may be many, are read by their lock files alone.
    const auto look_at = [&](const std::string& db, bool whole) {
        if (now.count(db))
            return;
        // Every database is looked at whole, from the one snapshot of this
        // look: its in-use is the answers' in_use (who_is_in.h). /proc is
        // read once a look, Samba's view once a configuration.
        constexpr auto plan = lockfile::ProbePlan::EveryRecord;
        Examination i = examine_survey(
            db, surveys_ ? surveys_->survey(db, plan) : sources_.survey_database(db, plan, nullptr), plan,
            *open_files, sources_);
        const std::int32_t code = i.report.reading.code;
        if (code == 0 || (!whole && code == msldbusr::kLockFileAbsent)) {
            errors_.erase(db);
            const WhoIsIn who = who_of(i.report);
            // In use as the answers' in_use has it; nobody seen by a blind
            // look is logged as not in use, its blind spot told once.
            const bool in_use = code == 0 && who.in_use().value_or(false);
            for (const BlindSpot& spot : who.unseen)
                if (told_.insert("unseen:" + std::string(blind_name(spot.reason))).second)
                    out_.warn(blind_line(spot));
            const auto moment = std::chrono::steady_clock::now();
            const auto span = std::chrono::duration<double>(options_.interval / 2);
            // A lock in Samba's view that the file does not show stays
            // inside Samba (posix locking = no), or was taken between the
            // look's test of the file and Samba's answer: the advice waits
            // until the same lock has stood so for half an interval. Each
            // warning once a database a watch.
            std::map<int, std::chrono::steady_clock::time_point> samba_only;
            bool lasting = false;
            for (const User& u : who.users) {
                if (u.known_by != KnownBy::SambaLock)
                    continue;
                const auto earlier = samba_only_seen_[db].find(u.record);
                const auto first = earlier != samba_only_seen_[db].end() ? earlier->second : moment;
                lasting = lasting || moment - first >= span;
                samba_only.emplace(u.record, first);
            }
            samba_only_seen_[db] = std::move(samba_only);
            if (lasting)
                if (auto w = samba_only_warning(text_.path(db), i))
                    if (told_.insert("samba:" + db).second)
                        out_.warn(*w);
            // A user known by its open alone is told once looks half an
            // interval apart, or more, find it (two looks can come close
            // together: one a file's notice wakes, one the interval's); one
            // already told stays while it is there.
            std::vector<std::pair<User, std::chrono::steady_clock::time_point>> seen;
            std::vector<User> confirmed;
            const auto& before = by_open_seen_[db];
            const auto last = state_.find(db);
            for (const User& u : who.by_open()) {
                const bool told = last != state_.end() &&
                                  std::find(last->second.by_open.begin(), last->second.by_open.end(), u) !=
                                      last->second.by_open.end();
                const auto earlier =
                    std::find_if(before.begin(), before.end(), [&](const auto& b) { return b.first == u; });
                const auto first = earlier != before.end() ? earlier->second : moment;
                if (told || moment - first >= span)
                    confirmed.push_back(u);
                seen.emplace_back(u, first);
            }
            // The advice for a client whose lock stays on its machine, once
            // such a user is told.
            if (std::any_of(confirmed.begin(), confirmed.end(), [](const User& u) { return !u.exclusive; }))
                if (auto w = unseen_lock_warning(text_.path(db), i.report.usage, who))
                    if (told_.insert("open:" + db).second)
                        out_.warn(*w);
            by_open_seen_[db] = std::move(seen);
            now[db] = DatabaseState{in_use, std::move(i.report.reading.rows), std::move(confirmed),
                                    std::move(i.report.deleted_rows)};
            return;
        }
        // What cannot be read now keeps what was last seen of it.
        const auto [it, fresh] = errors_.emplace(db, code);
        if (fresh || it->second != code) {
            it->second = code;
            out_.warn(failure_line(i, text_.path));
        }
        if (const auto last = state_.find(db); last != state_.end())
            now[db] = last->second;
    };
    for (const std::string& db : options_.databases)
        look_at(db, true);
    for (const auto& [folder, databases] : found_)
        for (const std::string& db : databases)
            look_at(db, false);
    // A database with no lock file is looked at while it is held open.
    for (const auto& [folder, databases] : unlocked_)
        for (const std::string& db : databases)
            if (const auto h = open_files->of(db, {}); h && h->database.count > 0)
                look_at(db, false);
    // A slot taken again is read again a moment later, when its new user
    // has written its record, and its user told as that look finds it.
    std::vector<std::string> again;
    for (const auto& [db, seen] : now) {
        const auto last = state_.find(db);
        if (last != state_.end() && std::any_of(seen.rows.begin(), seen.rows.end(), [&](const UserRow& r) {
                return taken_again(last->second.rows, r);
            }))
            again.push_back(db);
    }
    if (!again.empty()) {
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(options_.interval / 4, 0.25)));
        const auto fresh = sources_.open_files(options_.samba_config);
        for (const std::string& db : again) {
            Examination i = examine_database(db, lockfile::ProbePlan::EveryRecord, *fresh, sources_);
            if (i.report.reading.code == 0 && i.report.lock_file_present)
                now[db].rows = std::move(i.report.reading.rows);
        }
    }
    const std::vector<Event> events = diff(state_, now);
    state_ = std::move(now);
    if (events.empty())
        return true;
    const std::string time = iso8601(std::chrono::system_clock::now(), options_.utc);
    std::string lines;
    for (const Event& e : events)
        lines += event_line(e, time, options_.format, text_);
    return out_.write(lines);
}

} // namespace quillmor::ldbusers
