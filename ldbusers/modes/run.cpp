#include "ldbusers/modes/run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ldbusers/modes/check.h"
#include "ldbusers/text/encoding.h"
#include "ldbusers/model/examine.h"
#include "ldbusers/base/exit_status.h"
#include "ldbusers/model/mode_rows.h"
#include "ldbusers/text/name_escape.h"
#include "ldbusers/model/notices.h"
#include "ldbusers/model/open_handles.h"
#include "ldbusers/formats/output.h"
#include "ldbusers/formats/answer.h"
#include "ldbusers/base/platform.h"
#include "ldbusers/formats/prometheus.h"
#include "ldbusers/tree/tree_walk.h"
#include "ldbusers/modes/wait_empty.h"
#include "ldbusers/modes/watch.h"

namespace quillmor::ldbusers {

namespace {

using Clock = std::chrono::steady_clock;

// The watch's first line in a service's journal: what it watches, how often.
std::string watching_line(const WatchOptions& w, const ToUtf8& path_text) {
    const bool folders = !w.folders.empty();
    std::string line = folders ? "watching the databases under" : "watching";
    for (const std::string& path : folders ? w.folders : w.databases)
        line += " '" + path_text(path) + "'";
    char interval[32];
    std::snprintf(interval, sizeof interval, "%g", w.interval);
    return line + ", their user locks every " + interval + " s";
}

} // namespace

ExitStatus run(const Options& o, const Platform& platform) {
    const Sources& sources = platform.sources;
    const Terminal terminal = sources.terminal();
    // The command line has found the code page.
    const auto names = sources.name_decoder(o.encoding);
    if (!names) {
        say(terminal, "unknown encoding '" + o.encoding + "' (try 'ldbusers --help')", Priority::Error);
        return ExitStatus::Usage;
    }
    const ToUtf8 path_text = sources.path_text;
    // Messages give file names as they are, for the terminal to show; csv,
    // json and the metrics' labels give bytes escaped (platform.h).
    const ToUtf8 field_path = kPlatform.names_are_bytes
                                  ? ToUtf8([](std::string_view s) { return escaped_name(s); })
                                  : path_text;
    const ToUtf8 name_text = [names](std::string_view s) { return names->to_utf8(s); };
    // What people read (messages, --check) and what programs read.
    const TextOf said{name_text, path_text};
    const TextOf text{name_text, field_path};

    if (o.mode == Mode::WaitEmpty)
        return wait_empty(o, said, terminal, sources);

    if (o.mode == Mode::Check)
        return check_shares(o, said, terminal, sources);
    // The table is aligned on what the terminal will show.
    const TextOf shown{[&](std::string_view s) { return terminal.fit(name_text(s)); },
                       [&](std::string_view s) { return terminal.fit(path_text(s)); }};
    // The table goes to the terminal as it shows text; the rest as bytes.
    Answer answer([&terminal](const std::string& line) { say(terminal, line, Priority::Error); },
                  o.format == Format::Table && o.output.empty()
                      ? Answer::Put([&terminal](std::FILE* stream, std::string_view out) {
                            terminal.write(stream, out);
                        })
                      : Answer::Put());
    const auto write_out = [&answer](const std::string& out) { return answer.write(out); };
    const auto warn = [&](const std::string& line) { say(terminal, line); };

    if (o.watch) {
        WatchOptions w;
        (o.recursive ? w.folders : w.databases) = o.databases;
        w.walk = o.walk;
        w.interval = o.interval;
        w.utc = o.utc;
        w.format = o.format;
        w.samba_config = o.samba_config;
        // A service's journal says what it watches, once, as it starts.
        if (terminal.journal())
            say(terminal, watching_line(w, path_text), Priority::Notice);
        const WatchOutput output{write_out, warn};
        Watcher watcher(w, o.format == Format::Table ? shown : text, output, sources);
        const WatchEnd end = platform.watch(watcher, w, output);
        return answer.status(end == WatchEnd::CannotWait ? ExitStatus::Unreadable : ExitStatus::Done);
    }

    const auto start = Clock::now();
    std::vector<std::string> databases = o.databases;
    std::size_t unreadable_folders = 0;
    const auto open_files = sources.open_files(o.samba_config);
    if (o.recursive) {
        // Where other processes' open files can be seen, a database held
        // open with no lock file is in use too: open exclusively.
        HeldOpen held;
        if (open_files->visible())
            held = [&open_files](std::uint64_t device, std::uint64_t inode) {
                return open_files->held_open(device, inode);
            };
        TreeFindings found = find_databases(sources.walk_tree, o.databases, o.walk, path_text, warn, held);
        databases = std::move(found.databases);
        unreadable_folders = found.unreadable_folders;
    }
    const bool metrics = o.format == Format::Prometheus;
    ExitStatus status = ExitStatus::Done;
    std::vector<DatabaseReport> reports;
    Scrape scrape;
    Notices notices(terminal);
    bool incomplete = false;
    for (const std::string& database : databases) {
        Examination i = examine_database(
            database, metrics ? lockfile::ProbePlan::EveryRecord : probe_plan_for(o.mode), *open_files,
            sources);
        if (i.report.reading.code != 0) {
            say(terminal, failure_line(i, path_text), Priority::Error);
            status = ExitStatus::Unreadable;
            ++scrape.unreadable_databases;
            continue;
        }
        notices.about(i, said);
        // --count never answers "nobody", nor any number, as if complete
        // from a look that did not see every source.
        if (o.mode == Mode::Count && !who_of(i.report).unseen.empty())
            incomplete = true;
        if (metrics)
            scrape.databases.push_back(gauges_of(i.report, path_text(database)));
        else
            reports.push_back(std::move(i.report));
    }
    if (status == ExitStatus::Done && unreadable_folders > 0)
        status = ExitStatus::NotAllSeen;
    if (status == ExitStatus::Done && incomplete)
        status = ExitStatus::Incomplete;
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
        if (const std::string why = sources.write_replacing(o.output, out); !why.empty())
            answer.failed("'" + path_text(o.output) + "'", why);
    } else {
        answer.write(out);
    }
    return answer.status(status);
}

} // namespace quillmor::ldbusers
