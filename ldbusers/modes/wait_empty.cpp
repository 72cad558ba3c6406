#include "ldbusers/modes/wait_empty.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>

#include "ldbusers/model/examine.h"
#include "ldbusers/model/in_use.h"
#include "ldbusers/model/mode_rows.h"
#include "ldbusers/model/notices.h"

namespace quillmor::ldbusers {

namespace {

using Clock = std::chrono::steady_clock;

std::string seconds_text(double s) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g s", s);
    return buffer;
}

// The line that shows, on a terminal, who is still connected and how long
// the wait may still last; each one overwrites the one before.
class Progress {
  public:
    // `shown`: standard error is a terminal, where the line can be seen.
    Progress(const Terminal& terminal, bool shown) : terminal_(terminal), shown_(shown) {}
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    ~Progress() { clear(); }

    void show(const std::string& text) {
        if (!shown_)
            return;
        const std::size_t width = text_width(text);
        std::string line = "\r" + text;
        if (width < last_width_)
            line += std::string(last_width_ - width, ' ');
        terminal_.write(stderr, line);
        std::fflush(stderr);
        last_width_ = width;
    }
    void clear() {
        if (shown_ && last_width_ > 0)
            terminal_.write(stderr, "\r" + std::string(last_width_, ' ') + "\r");
        std::fflush(stderr);
        last_width_ = 0;
    }

  private:
    const Terminal& terminal_;
    bool shown_;
    std::size_t last_width_ = 0;
};

} // namespace

ExitStatus wait_empty(const Options& o, const TextOf& text, const Terminal& terminal,
                      const Sources& sources) {
    const std::string& database = o.databases.front();
    const auto start = Clock::now();
    const auto interval = std::chrono::duration<double>(o.interval);
    Progress progress(terminal, sources.is_terminal(stderr));
    const auto step = std::chrono::duration_cast<Clock::duration>(interval);
    // A timeout past what the clock can count (some 90 years) waits for
    // ever, as none does.
    constexpr double kLongest = 2.8e9;
    const auto end =
        o.timeout && *o.timeout < kLongest
            ? start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(*o.timeout))
            : Clock::time_point::max();
    Notices notices(terminal);
    for (auto wake = start;;) {
        const auto open_files = sources.open_files(o.samba_config);
        const Examination i = examine_database(database, probe_plan_for(o.mode), *open_files, sources);
        if (i.report.reading.code != 0) {
            progress.clear();
            say(terminal, failure_line(i, text.path), Priority::Error);
            return ExitStatus::Unreadable;
        }
        const WhoIsIn who_in = who_of(i.report);
        notices.blind_spots(who_in);
        notices.partial_record(i.report, text);
        // The last client to leave deletes the lock file; an open of the
        // database or of the lock file, as far as this machine shows, keeps
        // it in use all the same (a client under a lease may hold no lock
        // here, and an exclusive open makes no lock file).
        const std::string who = connected_list(i.report.reading.rows, text.name);
        // Those opens' users, named as the watch names them.
        std::string open = unexplained_opens(i.report.usage, who_in);
        if (const std::string named = open_users_text(who_in, text.name); !open.empty() && !named.empty())
            open += ", by " + named;
        if (who_in.count() == 0) {
            // Nobody seen is an answer only where every source was seen.
            if (who_in.in_use().has_value())
                return ExitStatus::Done;
            progress.clear();
            say(terminal, "cannot tell whether '" + text.path(database) +
                              "' is empty: a user may be unseen");
            return ExitStatus::Incomplete;
        }
        const std::string both = !who.empty() && !open.empty() ? "; " : "";
        const auto now = Clock::now();
        if (now >= end) {
            progress.clear();
            say(terminal, "timed out after " + seconds_text(*o.timeout) + "; " +
                              (who.empty() ? std::string() : "still connected: " + who) + both +
                              (open.empty() ? std::string() : "still open: " + open));
            return ExitStatus::WaitTimedOut;
        }
        const double waited = std::chrono::duration<double>(now - start).count();
        // Whole seconds: the time left rounded up, so that it never says 0
        // while it still waits; the time waited rounded down.
        progress.show("waiting for " + who + both + open +
                      (o.timeout ? "; " + seconds_text(std::ceil(*o.timeout - waited)) + " left"
                                 : "; waited " + seconds_text(std::floor(waited))));
        // Looks at a steady pace, and once more when the time is up.
        wake = std::min(wake + step, end);
        std::this_thread::sleep_until(wake);
    }
}

} // namespace quillmor::ldbusers
