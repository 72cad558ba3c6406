#include "ldbusers/run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "ldbusers/encoding.h"
#include "ldbusers/inspect.h"
#include "ldbusers/samba_check.h"
#include "msldbusr/lockfile/error_codes.h"
#include "query/answer.h"
#include "ldbusers/survey.h"

namespace quillmor::ldbusers {

namespace lf = quillmor::lockfile;

namespace {

using Clock = std::chrono::steady_clock;

void say(const std::string& line) {
    write_for_terminal(stderr, "ldbusers: " + line + "\n");
    std::fflush(stderr);
}

// Where open handles cannot be counted, that is said once a run.
class Notices {
  public:
    // Nobody counts another process's handles on Windows: nothing to say there.
    void opens_not_known() {
#ifndef _WIN32
        if (!said_)
            say(kOpensNotKnown);
        said_ = true;
#endif
    }
    // What one database's inspection has to say beside its answer.
    void about(const Inspection& i, const TextOf& text) {
        if (!i.handles_known && i.survey.error == 0)
            opens_not_known();
        const DatabaseReport& r = i.survey.report;
        if (r.every_lock_tested) {
            const int connected = static_cast<int>(std::count_if(
                r.rows.begin(), r.rows.end(), [](const UserRow& u) { return u.connected; }));
            if (auto w = unseen_lock_warning(text.path(r.path), r.usage, connected))
                say(*w);
        }
    }

  private:
    bool said_ = false;
};

std::string seconds_text(double s) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g s", s);
    return buffer;
}

// The line that shows, on a terminal, who is still connected and how long
// the wait may still last; each one overwrites the one before.
class Progress {
  public:
    Progress() : shown_(is_terminal(stderr)) {}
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
        write_for_terminal(stderr, line);
        std::fflush(stderr);
        last_width_ = width;
    }
    void clear() {
        if (shown_ && last_width_ > 0)
            write_for_terminal(stderr, "\r" + std::string(last_width_, ' ') + "\r");
        std::fflush(stderr);
        last_width_ = 0;
    }

  private:
    bool shown_;
    std::size_t last_width_ = 0;
};

int wait_empty(const Options& o, const TextOf& text) {
    const std::string& database = o.databases.front();
    const auto start = Clock::now();
    const auto interval = std::chrono::duration<double>(o.interval);
    Progress progress;
    const auto step = std::chrono::duration_cast<Clock::duration>(interval);
    const auto end =
        o.timeout ? start + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(*o.timeout))
                  : Clock::time_point::max();
    Notices notices;
    for (auto wake = start;;) {
        SambaLookup samba(o.samba_config);
        const Inspection i = inspect_database(database, Probes::EveryRecord, &samba);
        if (i.survey.error != 0) {
            progress.clear();
            say(failure_line(i, text.path));
            return 2;
        }
        if (!i.handles_known)
            notices.opens_not_known();
        // The last client to leave deletes the lock file; an open of the
        // database or the lock file, as far as it can be seen, keeps it in
        // use all the same (a client under a lease may hold no lock here).
        const auto& rows = i.survey.report.rows;
        const std::string who = connected_list(rows, text.name);
        const std::string open = unexplained_opens(
            i.survey.report.usage,
            static_cast<int>(std::count_if(rows.begin(), rows.end(),
                                           [](const UserRow& u) { return u.connected; })));
        if (who.empty() && open.empty())
            return 0;
        const auto now = Clock::now();
        if (now >= end) {
            progress.clear();
            say("timed out after " + seconds_text(*o.timeout) + "; " +
                (who.empty() ? std::string() : "still connected: " + who) +
                (!who.empty() && !open.empty() ? "; " : "") +
                (open.empty() ? std::string() : "still open: " + open));
            return 3;
        }
        const double waited = std::chrono::duration<double>(now - start).count();
        progress.show("waiting for " + who + (!who.empty() && !open.empty() ? "; " : "") + open +
                      (o.timeout ? "; " + seconds_text(*o.timeout - waited) + " left"
                                 : "; waited " + seconds_text(waited)));
        // Looks at a steady pace, and once more when the time is up.
        wake = std::min(wake + step, end);
        std::this_thread::sleep_until(wake);
    }
}

// --check: one finding a line on standard output for each database.
int check(const Options& o, const TextOf& text) {
    std::vector<Finding> all;
    std::string out;
    for (const std::string& database : o.databases) {
        SambaLookup samba(o.samba_config);
        const Inspection i = inspect_database(database, Probes::EveryRecord, &samba);
        LockFileState lock;
        lock.exists = i.survey.error == 0 && i.lock_file_present;
        lock.opens = i.survey.report.usage.opens;
        for (const UserRow& u : i.survey.report.rows) {
            lock.connected += u.connected;
            if (u.suspect)
                lock.suspects.push_back("record " + std::to_string(u.record) + " (" +
                                        text.name(u.computer) + ")");
        }
        std::vector<Finding> findings =
            check_database(database, o.samba_config, i.survey.report.lock_file, lock);
        if (i.survey.error != 0)
            findings.push_back({Severity::Error, failure_line(i, text.path)});
        for (const Finding& f : findings)
            out += (o.databases.size() > 1 ? text.path(database) + ": " : std::string()) +
                   finding_line(f) + std::string(kNewline);
        all.insert(all.end(), findings.begin(), findings.end());
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    switch (worst(all)) {
    case Severity::Error:
        return 5;
    case Severity::Warning:
        return 4;
    default:
        return 0;
    }
}

} // namespace

int run(const Options& o) {
    const auto names = NameDecoder::open(o.encoding);
    if (!names) {
        say("unknown encoding '" + o.encoding + "' (try 'ldbusers --help')");
        return 1;
    }
#ifdef _WIN32
    // File names are in the system's ANSI code page.
    const auto paths = NameDecoder::open("");
    const ToUtf8 path_text = [paths](std::string_view s) { return paths->to_utf8(s); };
#else
    // File names are bytes; the locale says how to read them, and it is
    // UTF-8 almost everywhere.
    const ToUtf8 path_text = [](std::string_view s) { return std::string(s); };
#endif
    const ToUtf8 name_text = [names](std::string_view s) { return names->to_utf8(s); };
    const TextOf text{name_text, path_text};

    if (o.mode == Mode::WaitEmpty)
        return wait_empty(o, text);

    if (o.mode == Mode::Check)
        return check(o, text);

    int status = 0;
    std::vector<DatabaseReport> reports;
    Notices notices;
    SambaLookup samba(o.samba_config);
    for (const std::string& database : o.databases) {
        Inspection i = inspect_database(database, probes_for(o.mode), &samba);
        if (i.survey.error != 0) {
            say(failure_line(i, text.path));
            status = 2;
            continue;
        }
        notices.about(i, text);
        reports.push_back(std::move(i.survey.report));
    }
    // The table is aligned on what the terminal will show.
    const TextOf shown{[&](std::string_view s) { return fit_for_terminal(name_text(s)); },
                       [&](std::string_view s) { return fit_for_terminal(path_text(s)); }};
    const std::string out =
        render(reports, o.mode, o.format, o.format == Format::Table ? shown : text);
    if (o.format == Format::Table)
        write_for_terminal(stdout, out);
    else
        std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        say("cannot write the answer");
        return 2;
    }
    return status;
}

} // namespace quillmor::ldbusers
