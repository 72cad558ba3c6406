#include "ldbusers/run.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ldbusers/check.h"
#include "ldbusers/encoding.h"
#include "ldbusers/examine.h"
#include "ldbusers/exit_status.h"
#include "ldbusers/mode_rows.h"
#include "ldbusers/notices.h"
#include "ldbusers/open_handles.h"
#include "ldbusers/output.h"
#include "ldbusers/platform.h"
#include "ldbusers/prometheus.h"
#include "ldbusers/replace_file.h"
#include "ldbusers/tree_walk.h"
#include "ldbusers/wait_empty.h"
#include "ldbusers/watch.h"

namespace quillmor::ldbusers {

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

ExitStatus run(const Options& o) {
    const Terminal terminal;
    // The command line has found the code page.
    const auto names = NameDecoder::open(o.encoding);
    if (!names) {
        say(terminal, "unknown encoding '" + o.encoding + "' (try 'ldbusers --help')");
        return ExitStatus::Usage;
    }
    const ToUtf8 path_text = ldbusers::path_text();
    const ToUtf8 name_text = [names](std::string_view s) { return names->to_utf8(s); };
    const TextOf text{name_text, path_text};

    if (o.mode == Mode::WaitEmpty)
        return wait_empty(o, text, terminal);

    if (o.mode == Mode::Check)
        return check_shares(o, text);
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
        w.samba_config = o.samba_config;
        return watch(w, o.format == Format::Table ? shown : text, WatchOutput{write_out, warn});
    }

    const auto start = Clock::now();
    std::vector<std::string> databases = o.databases;
    std::size_t unreadable_folders = 0;
    const OpenFilesSnapshot open_files(o.samba_config);
    if (o.recursive) {
        // Where other processes' open files can be seen, a database held
        // open with no lock file is in use too: open exclusively.
        HeldOpen held;
        if (open_files.visible())
            held = [&open_files](std::uint64_t device, std::uint64_t inode) {
                return open_files.held_open(device, inode);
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
            database, metrics ? lockfile::ProbePlan::EveryRecord : probe_plan_for(o.mode), open_files);
        if (i.report.reading.code != 0) {
            say(terminal, failure_line(i, text.path));
            status = ExitStatus::Unreadable;
            ++scrape.unreadable_databases;
            continue;
        }
        notices.about(i, text);
        if (metrics)
            scrape.databases.push_back(gauges_of(i.report, path_text(database)));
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
