#include "ldbusers/run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "ldbusers/encoding.h"
#include "ldbusers/exit_status.h"
#include "ldbusers/output_file.h"
#include "ldbusers/prometheus.h"
#include "ldbusers/survey.h"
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

void say_unreadable(const Terminal& terminal, const std::string& path, std::int32_t code) {
    say(terminal, "cannot read '" + path + "': " + std::string(msldbusr::ErrorText(code)) +
                      " (error " + std::to_string(code) + ")");
}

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
    for (auto wake = start;;) {
        const DatabaseReport s = survey_database(database, probe_plan_for(o.mode));
        // The last client to leave deletes the lock file.
        if (s.reading.code == msldbusr::kLockFileAbsent)
            return ExitStatus::Done;
        if (s.reading.code != 0) {
            progress.clear();
            say_unreadable(terminal, text.path(database), s.reading.code);
            return ExitStatus::Unreadable;
        }
        const std::string who = connected_list(s.reading.rows, text.name);
        if (who.empty())
            return ExitStatus::Done;
        const auto now = Clock::now();
        if (now >= end) {
            progress.clear();
            say(terminal,
                "timed out after " + seconds_text(*o.timeout) + "; still connected: " + who);
            return ExitStatus::WaitTimedOut;
        }
        const double waited = std::chrono::duration<double>(now - start).count();
        progress.show("waiting for " + who +
                      (o.timeout ? "; " + seconds_text(*o.timeout - waited) + " left"
                                 : "; waited " + seconds_text(waited)));
        // Looks at a steady pace, and once more when the time is up.
        wake = std::min(wake + step, end);
        std::this_thread::sleep_until(wake);
    }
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
#else
    // File names are bytes; the locale says how to read them, and it is
    // UTF-8 almost everywhere.
    const ToUtf8 path_text = [](std::string_view s) { return std::string(s); };
#endif
    const ToUtf8 name_text = [names](std::string_view s) { return names->to_utf8(s); };
    const TextOf text{name_text, path_text};

    if (o.mode == Mode::WaitEmpty)
        return wait_empty(o, text, terminal);
    // The table is aligned on what the terminal will show.
    const TextOf shown{[&](std::string_view s) { return terminal.fit(name_text(s)); },
                       [&](std::string_view s) { return terminal.fit(path_text(s)); }};
    const auto write_out = [&](const std::string& out) {
        if (o.format == Format::Table && o.output.empty())
            terminal.write(stdout, out);
        else
            std::fwrite(out.data(), 1, out.size(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout);
    };
    const auto warn = [&](const std::string& line) { say(terminal, line); };

    if (o.watch) {
        WatchOptions w;
        (o.recursive ? w.folders : w.databases) = o.databases;
        w.walk = o.walk;
        w.interval = o.interval;
        w.utc = o.utc;
        w.format = o.format;
        return watch(w, o.format == Format::Table ? shown : text, WatchOutput{write_out, warn});
    }

    const auto start = Clock::now();
    std::vector<std::string> databases = o.databases;
    std::size_t unreadable_folders = 0;
    if (o.recursive) {
        TreeFindings found = find_databases(o.databases, o.walk, path_text, warn);
        databases = std::move(found.databases);
        unreadable_folders = found.unreadable_folders;
    }
    const bool metrics = o.format == Format::Prometheus;
    ExitStatus status = ExitStatus::Done;
    std::vector<DatabaseReport> reports;
    Scrape scrape;
    for (const std::string& database : databases) {
        DatabaseReport s =
            survey_database(database, metrics ? lockfile::ProbePlan::EveryRecord : probe_plan_for(o.mode));
        if (metrics && s.reading.code == msldbusr::kLockFileAbsent) {
            scrape.databases.push_back(DatabaseGauges{path_text(database), false, 0, 0, 0, std::nullopt});
            continue;
        }
        if (s.reading.code != 0) {
            say_unreadable(terminal, text.path(database), s.reading.code);
            status = ExitStatus::Unreadable;
            ++scrape.unreadable_databases;
            continue;
        }
        if (metrics)
            scrape.databases.push_back(gauges_of(s, path_text(database)));
        else
            reports.push_back(std::move(s));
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
            return ExitStatus::Unreadable;
        }
        return status;
    }
    if (!write_out(out)) {
        say(terminal, "cannot write the answer");
        return ExitStatus::Unreadable;
    }
    return status;
}

} // namespace quillmor::ldbusers
