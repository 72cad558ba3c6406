#include "ldbusers/run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "ldbusers/encoding.h"
#include "ldbusers/exit_status.h"
#include "ldbusers/examine.h"
#include "ldbusers/name_escape.h"
#include "ldbusers/open_handles.h"
#include "ldbusers/output_failure.h"
#include "ldbusers/output_file.h"
#include "ldbusers/prometheus.h"
#include "ldbusers/samba_check.h"
#include "ldbusers/tree_walk.h"
#include "ldbusers/watch.h"
#include "msldbusr/api.h"

namespace quillmor::ldbusers {

namespace {

using Clock = std::chrono::steady_clock;

void say(const Terminal& terminal, const std::string& line) {
    terminal.write(stderr, "ldbusers: " + line + "\n");
    std::fflush(stderr);
}

int held_locks(const DatabaseReport& r) {
    return static_cast<int>(std::count_if(r.reading.rows.begin(), r.reading.rows.end(), connected));
}

// What the examinations of a run have to say beside their answers, on
// standard error: that the open handles cannot be counted (once a run; not
// on Windows, where nobody counts another process's handles), and each
// lock file open more often than its locks are held.
class Notices {
  public:
    explicit Notices(const Terminal& terminal) : terminal_(terminal) {}
    void opens_not_known() {
#ifndef _WIN32
        if (!said_)
            say(terminal_, kOpensNotKnown);
        said_ = true;
#endif
    }
    void about(const Examination& i, const TextOf& text) {
        if (!i.handles_known)
            opens_not_known();
        const DatabaseReport& r = i.report;
        if (!r.every_lock_tested)
            return;
        if (auto w = samba_only_warning(text.path(r.path), i))
            say(terminal_, *w);
        if (auto w = unseen_lock_warning(text.path(r.path), r.usage, held_locks(r)))
            say(terminal_, *w);
    }

  private:
    const Terminal& terminal_;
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
    explicit Progress(const Terminal& terminal)
        : terminal_(terminal), shown_(is_terminal(stderr)) {}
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

ExitStatus wait_empty(const Options& o, const TextOf& text, const Terminal& terminal) {
    const std::string& database = o.databases.front();
    const auto start = Clock::now();
    const auto interval = std::chrono::duration<double>(o.interval);
    Progress progress(terminal);
    const auto step = std::chrono::duration_cast<Clock::duration>(interval);
    const auto end =
        o.timeout ? start + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(*o.timeout))
                  : Clock::time_point::max();
    Notices notices(terminal);
    for (auto wake = start;;) {
        SambaLookup samba(o.samba_config);
        const Examination i = examine_database(database, probe_plan_for(o.mode), &samba);
        if (i.report.reading.code != 0) {
            progress.clear();
            say(terminal, failure_line(i, text.path));
            return ExitStatus::Unreadable;
        }
        if (!i.handles_known)
            notices.opens_not_known();
        // The last client to leave deletes the lock file; an open of the
        // database or of the lock file, as far as this machine shows, keeps
        // it in use all the same (a client under a lease may hold no lock
        // here, and an exclusive open makes no lock file).
        const std::string who = connected_list(i.report.reading.rows, text.name);
        const std::string open = unexplained_opens(i.report.usage, held_locks(i.report));
        if (who.empty() && open.empty())
            return ExitStatus::Done;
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

// --check: one finding a line on standard output for each database, the
// worst of them in the exit status.
ExitStatus check(const Options& o, const TextOf& text, const Terminal& terminal) {
    Severity worst_found = Severity::Ok;
    std::string out;
    for (const std::string& database : o.databases) {
        SambaLookup samba(o.samba_config);
        const Examination i = examine_database(database, lockfile::ProbePlan::EveryRecord, &samba);
        const DatabaseReport& r = i.report;
        LockFileState lock;
        lock.exists = r.reading.code == 0 && r.lock_file_present;
        lock.connected = held_locks(r);
        lock.opens = r.usage.opens;
        for (const UserRow& u : r.reading.rows)
            if (suspect(u))
                lock.suspects.push_back("record " + std::to_string(u.record) + " (" +
                                        text.name(u.computer) + ")");
        std::vector<Finding> findings =
            check_database(database, o.samba_config, r.reading.lock_file, lock);
        if (r.reading.code != 0)
            findings.push_back({Severity::Error, failure_line(i, text.path)});
        for (const Finding& f : findings)
            out += finding_line(f, text.path(database)) + std::string(kNewline);
        worst_found = std::max(worst_found, worst(findings));
    }
    errno = 0;
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (const std::string why = output_failure(stdout); !why.empty()) {
        say(terminal, "cannot write the answer to standard output: " + why);
        return ExitStatus::OutputFailed;
    }
    return worst_found == Severity::Error     ? ExitStatus::CheckError
           : worst_found == Severity::Warning ? ExitStatus::CheckWarning
                                              : ExitStatus::Done;
}

} // namespace

ExitStatus run(const Options& o) {
    const Terminal terminal;
    // The command line has found the code page.
    const auto names = NameDecoder::open(o.encoding);
    if (!names) {
        say(terminal, "unknown encoding '" + o.encoding + "' (try 'ldbusers --help')");
        return ExitStatus::Usage;
    }
#ifdef _WIN32
    // File names are in the system's ANSI code page.
    const auto paths = NameDecoder::open("");
    const ToUtf8 path_text = [paths](std::string_view s) { return paths->to_utf8(s); };
    // They are text, and always UTF-8 once converted.
    const ToUtf8 field_path = path_text;
#else
    // File names are bytes; the locale says how to read them, and it is
    // UTF-8 almost everywhere. Messages give them as they are, for the
    // terminal to show; csv, json and the metrics' labels give them
    // escaped, valid UTF-8 whatever the bytes, and never two as one.
    const ToUtf8 path_text = [](std::string_view s) { return std::string(s); };
    const ToUtf8 field_path = [](std::string_view s) { return escaped_name(s); };
#endif
    const ToUtf8 name_text = [names](std::string_view s) { return names->to_utf8(s); };
    // What people read (messages, --check) and what programs read.
    const TextOf said{name_text, path_text};
    const TextOf text{name_text, field_path};

    if (o.mode == Mode::WaitEmpty)
        return wait_empty(o, said, terminal);

    if (o.mode == Mode::Check)
        return check(o, said, terminal);
    // The table is aligned on what the terminal will show.
    const TextOf shown{[&](std::string_view s) { return terminal.fit(name_text(s)); },
                       [&](std::string_view s) { return terminal.fit(path_text(s)); }};
    // A failed write is said once, with the system's reason.
    bool output_failed = false;
    const auto write_out = [&](const std::string& out) {
        if (output_failed)
            return false;
        errno = 0;
        if (o.format == Format::Table && o.output.empty())
            terminal.write(stdout, out);
        else
            std::fwrite(out.data(), 1, out.size(), stdout);
        if (const std::string why = output_failure(stdout); !why.empty()) {
            say(terminal, "cannot write the answer to standard output: " + why);
            output_failed = true;
        }
        return !output_failed;
    };
    const auto warn = [&](const std::string& line) { say(terminal, line); };

    if (o.watch) {
        WatchOptions w;
        (o.recursive ? w.folders : w.databases) = o.databases;
        w.walk = o.walk;
        w.interval = o.interval;
        w.utc = o.utc;
        w.format = o.format;
        w.samba_config = o.samba_config;
        return watch(w, o.format == Format::Table ? shown : text, WatchOutput{write_out, warn});
    }

    const auto start = Clock::now();
    std::vector<std::string> databases = o.databases;
    std::size_t unreadable_folders = 0;
    SambaLookup samba(o.samba_config);
    if (o.recursive) {
        // Where other processes' open files can be seen, a database held
        // open with no lock file is in use too: open exclusively.
        HeldOpen held;
        if (open_files_visible(samba))
            held = [&samba](std::uint64_t device, std::uint64_t inode) {
                return held_open(device, inode, samba);
            };
        TreeFindings found = find_databases(o.databases, o.walk, path_text, warn, held);
        databases = std::move(found.databases);
        unreadable_folders = found.unreadable_folders;
    }
    const bool metrics = o.format == Format::Prometheus;
    ExitStatus status = ExitStatus::Done;
    std::vector<DatabaseReport> reports;
    Scrape scrape;
    Notices notices(terminal);
    for (const std::string& database : databases) {
        Examination i = examine_database(
            database, metrics ? lockfile::ProbePlan::EveryRecord : probe_plan_for(o.mode), &samba);
        if (i.report.reading.code != 0) {
            say(terminal, failure_line(i, path_text));
            status = ExitStatus::Unreadable;
            ++scrape.unreadable_databases;
            continue;
        }
        notices.about(i, said);
        if (metrics)
            scrape.databases.push_back(gauges_of(i.report, field_path(database)));
        else
            reports.push_back(std::move(i.report));
    }
    if (status == ExitStatus::Done && unreadable_folders > 0)
        status = ExitStatus::NotAllSeen;
    std::string out;
    if (metrics) {
        scrape.unreadable_folders = unreadable_folders;
        scrape.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        out = exposition(scrape);
    } else {
        out = render(reports, o.mode, o.format, o.format == Format::Table && o.output.empty() ? shown : text,
                     kNewline, o.recursive);
    }
    if (!o.output.empty()) {
        if (const std::string why = write_replacing(o.output, out); !why.empty()) {
            say(terminal, "cannot write '" + path_text(o.output) + "': " + why);
            return ExitStatus::OutputFailed;
        }
        return status;
    }
    return write_out(out) ? status : ExitStatus::OutputFailed;
}

} // namespace quillmor::ldbusers
