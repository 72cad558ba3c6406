// ldbusers_tree_bench (a command, not a test; bench/ldbusers/tree.sh runs it
// in the Linux release tree): a generated file server of FILES files in
// FOLDERS folders holding DATABASES databases, IN_USE of them with a
// 255-record lock file and 16 users held by clients in other processes.
// Side by side in one run, medians of ROUNDS: `ldbusers -r --count` against
// `find TREE -name '*.ldb' -o -name '*.laccdb'`, with the ratio, and the
// peak memory of each on that tree and on one a tenth of its size (which
// shows whether memory grows with the number of files: the same databases
// among a tenth of the files and folders); then the CPU time
// of SECONDS of `ldbusers --watch -r` on the tree against `sleep SECONDS`:
// the whole run, its start included, and the steady looks after the first
// QUIET seconds (a quarter of SECONDS, at most 10) in which nothing
// changes, from the kernel's count of the watch's time on a processor
// (/proc/PID/schedstat); beside them, what reading every process's open
// files from /proc once costs this machine now (each look does that once),
// and, in this process, one survey of every database as a one-shot answer
// makes it against a watch's steady look (what that keeps from the last).
// Each goal is printed with PASS or FAIL: -r --count at most 0.8 times
// find; a steady look at most 0.3% of one core; the whole minute at most 1%.
//
// With QUILLMOR_BENCH_BEFORE naming another ldbusers (a build from before a
// change), both watch the tree at once for the same SECONDS, side by side
// under the same load, and the ratio of their CPU time is printed; with
// QUILLMOR_BENCH_INSTRUCTIONS=SPAN too, each (both at once again) watches
// for SPAN seconds under valgrind's callgrind, which counts the
// instructions whatever the machine's load (its output files kept as
// QUILLMOR_BENCH_CALLGRIND_OUT.now and .before when that is set).
//
// With QUILLMOR_BENCH_HOLD set, it makes the tree, holds its users and
// waits for the end of its input (for a profiler run by hand).
//
//   ldbusers_tree_bench [ROUNDS [SECONDS [FILES FOLDERS DATABASES IN_USE]]]
//   (defaults: 9 60 100000 5000 200 50)
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ldbusers/modes/platform_half.h"
#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/support.h"

extern char** environ;

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;
namespace lu = quillmor::ldbusers;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct Shape {
    int files, folders, databases, in_use;
};

// The tree: FOLDERS folders two deep ("dept NN/project NNN"), the files
// spread evenly over them, every (FOLDERS/DATABASES)th folder holding a
// database, the first IN_USE of those with a lock file. Returns the lock
// files.
std::vector<std::string> make_tree(const std::string& root, const Shape& s,
                                   std::vector<std::string>* made = nullptr) {
    fs::remove_all(root);
    const int top = std::max(1, s.folders / 100);
    const int below = s.folders / top - 1;
    std::vector<std::string> folders;
    for (int t = 0; t < top; ++t) {
        const std::string dept = root + "/dept " + std::to_string(t);
        folders.push_back(dept);
        for (int b = 0; b < below; ++b)
            folders.push_back(dept + "/project " + std::to_string(b));
    }
    for (const auto& f : folders)
        fs::create_directories(f);
    const auto header = lf::make_header_page(lf::DatabaseFormat::Jet4);
    std::vector<lf::FixtureUser> users;
    for (int i = 1; i <= 255; ++i)
        users.push_back({"PC-" + std::to_string(i), "Admin"});
    const auto lock = lf::make_lock_file(users);
    std::vector<std::string> locks;
    int files = 0, databases = 0;
    const std::size_t step = folders.size() / static_cast<std::size_t>(s.databases);
    for (std::size_t i = 0; i < folders.size() && databases < s.databases; i += step, ++databases) {
        const std::string db = folders[i] + "/data " + std::to_string(databases) + ".mdb";
        lt::write_file(db, header);
        if (made)
            made->push_back(db);
        ++files;
        if (databases < s.in_use) {
            const std::string l = folders[i] + "/data " + std::to_string(databases) + ".ldb";
            lt::write_file(l, lock);
            locks.push_back(l);
            ++files;
        }
    }
    const std::vector<std::uint8_t> small{'d', 'o', 'c', '\n'};
    for (std::size_t i = 0; files < s.files; ++i, ++files)
        lt::write_file(folders[i % folders.size()] + "/document " + std::to_string(i) + ".txt", small);
    return locks;
}

struct Run {
    double seconds = 0;
    double cpu = 0;   // user and system
    double system = 0;
    long max_rss = 0; // KiB
    int status = -1;
};

// A program started with its output to /dev/null.
struct Started {
    pid_t pid = -1;
    Clock::time_point start;
};

Started start(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    Started p;
    p.start = Clock::now();
    if (posix_spawnp(&p.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        p.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return p;
}

// Waits for it to end, with its times and status.
Run finish(const Started& p) {
    Run r;
    if (p.pid < 0)
        return r;
    int status = 0;
    rusage ru{};
    wait4(p.pid, &status, 0, &ru);
    r.seconds = std::chrono::duration<double>(Clock::now() - p.start).count();
    r.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
            static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    r.system = static_cast<double>(ru.ru_stime.tv_sec) + static_cast<double>(ru.ru_stime.tv_usec) / 1e6;
    r.max_rss = ru.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// Runs `args` with its output to /dev/null; when `for_seconds` is given,
// stops it with SIGTERM after that long.
Run run(const std::vector<std::string>& args, double for_seconds = 0) {
    const Started p = start(args);
    if (p.pid >= 0 && for_seconds > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(for_seconds));
        kill(p.pid, SIGTERM);
    }
    return finish(p);
}

// Runs each of `programs` at once for `seconds`, then stops them all with
// SIGTERM.
std::vector<Run> run_together(const std::vector<std::vector<std::string>>& programs, double seconds) {
    std::vector<Started> started;
    for (const auto& args : programs)
        started.push_back(start(args));
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    for (const Started& p : started)
        if (p.pid >= 0)
            kill(p.pid, SIGTERM);
    std::vector<Run> runs;
    for (const Started& p : started)
        runs.push_back(finish(p));
    return runs;
}

// The instructions that callgrind counted, from the "totals:" line of its
// output file; 0 when there is none.
double callgrind_total(const std::string& file) {
    const auto bytes = lt::read_file(file);
    const std::string text(bytes.begin(), bytes.end());
    const auto at = text.find("\ntotals: ");
    return at == std::string::npos ? 0 : std::atof(text.c_str() + at + 9);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Side {
    double seconds;
    long rss;
};

// The time a process has spent on a processor so far, in seconds (the
// first field of /proc/PID/schedstat, in nanoseconds); -1 when unknown.
double on_cpu(pid_t pid) {
    const auto bytes = lt::read_file("/proc/" + std::to_string(pid) + "/schedstat");
    if (bytes.empty())
        return -1;
    return std::atof(std::string(bytes.begin(), bytes.end()).c_str()) / 1e9;
}

double process_cpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// What reading every process's open files once costs, as a look does it
// (each descriptor's device and inode through /proc/PID/fd), in CPU
// seconds, the median of `rounds`; with the processes and descriptors read.
struct ProcessScan {
    double seconds = 0;
    int processes = 0, descriptors = 0;
};

ProcessScan scan_processes(int rounds) {
    std::vector<double> times;
    ProcessScan scan;
    for (int r = 0; r < rounds; ++r) {
        const double start = process_cpu();
        int processes = 0, descriptors = 0;
        std::vector<std::pair<dev_t, ino_t>> files;
        if (DIR* proc = opendir("/proc")) {
            while (const dirent* e = readdir(proc)) {
                if (e->d_name[0] < '0' || e->d_name[0] > '9')
                    continue;
                ++processes;
                const int fd = open(("/proc/" + std::string(e->d_name) + "/fd").c_str(),
                                    O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                DIR* fds = fd >= 0 ? fdopendir(fd) : nullptr;
                if (!fds) {
                    if (fd >= 0)
                        close(fd);
                    continue;
                }
                while (const dirent* f = readdir(fds)) {
                    struct stat st {};
                    if (f->d_name[0] != '.' && fstatat(dirfd(fds), f->d_name, &st, 0) == 0) {
                        ++descriptors;
                        if (S_ISREG(st.st_mode))
                            files.emplace_back(st.st_dev, st.st_ino);
                    }
                }
                closedir(fds);
            }
            closedir(proc);
        }
        times.push_back(process_cpu() - start);
        scan.processes = processes, scan.descriptors = descriptors;
    }
    std::sort(times.begin(), times.end());
    scan.seconds = times.empty() ? 0 : times[times.size() / 2];
    return scan;
}

// A watch's surveys alone, in this process: the CPU time of one look at
// every database as a one-shot answer surveys it (survey_database) and as
// the watch's surveys do from the second look on (survey_looks), medians
// of `rounds` taken in turns.
std::pair<double, double> survey_looks_against_one_shot(const std::vector<std::string>& databases, int rounds) {
    auto looks = lu::survey_looks();
    std::vector<double> one_shot, watch;
    const auto look = [&] {
        looks->begin_look();
        for (const auto& db : databases)
            looks->survey(db, lf::ProbePlan::EveryRecord);
    };
    look();
    for (int r = 0; r < rounds; ++r) {
        double t = process_cpu();
        for (const auto& db : databases)
            lu::survey_database(db, lf::ProbePlan::EveryRecord);
        one_shot.push_back(process_cpu() - t);
        t = process_cpu();
        look();
        watch.push_back(process_cpu() - t);
    }
    return {median(one_shot), median(watch)};
}

const char* verdict(bool pass) {
    return pass ? "PASS" : "FAIL";
}

// The peak memory of `args`, in KiB. A child's peak counts what it had
// before exec, which for a child of this process is this process's memory,
// so GNU time (small) starts it and reports.
long peak_memory(const std::vector<std::string>& args, const std::string& scratch) {
    const std::string report = scratch + "/peak.txt";
    std::vector<std::string> timed{"/usr/bin/time", "-f", "%M", "-o", report};
    timed.insert(timed.end(), args.begin(), args.end());
    run(timed);
    const auto bytes = lt::read_file(report);
    return std::atol(std::string(bytes.begin(), bytes.end()).c_str());
}

// ROUNDS of each, taking turns; then the peak memory of each. `ratios`
// gets each round's time of a over b's.
std::pair<Side, Side> race(const std::vector<std::string>& a, const std::vector<std::string>& b, int rounds,
                           const std::string& scratch, std::vector<double>* ratios = nullptr) {
    std::vector<double> ta, tb;
    run(a), run(b); // the caches warm
    for (int i = 0; i < rounds; ++i) {
        const Run x = run(a), y = run(b);
        if (x.status != 0 || y.status != 0)
            std::fprintf(stderr, "a run failed: %d %d\n", x.status, y.status);
        ta.push_back(x.seconds), tb.push_back(y.seconds);
        if (ratios && y.seconds > 0)
            ratios->push_back(x.seconds / y.seconds);
    }
    return {{median(ta), peak_memory(a, scratch)}, {median(tb), peak_memory(b, scratch)}};
}

// A watch's CPU time: the whole run, and the steady part after `quiet`.
struct WatchCpu {
    double whole = 0, steady = 0, steady_span = 0;
    int status = -1;
};

// Runs each of `programs` (watches) at once for `seconds`, reading how long
// each has been on a processor `quiet` seconds in and at the end.
std::vector<WatchCpu> watch_together(const std::vector<std::vector<std::string>>& programs, double seconds,
                                     double quiet) {
    std::vector<Started> started;
    for (const auto& args : programs)
        started.push_back(start(args));
    std::this_thread::sleep_for(std::chrono::duration<double>(quiet));
    std::vector<double> at_quiet;
    for (const Started& p : started)
        at_quiet.push_back(on_cpu(p.pid));
    const auto quiet_end = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds - quiet));
    std::vector<WatchCpu> out;
    for (std::size_t i = 0; i < started.size(); ++i) {
        WatchCpu w;
        w.steady = on_cpu(started[i].pid) - at_quiet[i];
        w.steady_span = std::chrono::duration<double>(Clock::now() - quiet_end).count();
        out.push_back(w);
    }
    for (const Started& p : started)
        if (p.pid >= 0)
            kill(p.pid, SIGTERM);
    for (std::size_t i = 0; i < started.size(); ++i) {
        const Run r = finish(started[i]);
        out[i].whole = r.cpu;
        out[i].status = r.status;
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 9;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 60;
    Shape shape{100000, 5000, 200, 50};
    if (argc > 6)
        shape = {std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6])};
    // The same databases among a tenth of the files: what the memory of a
    // run may grow with is the databases it answers for, not the files.
    const Shape tenth{shape.files / 10, shape.folders / 10, shape.databases, shape.in_use};
    const char* tmp = std::getenv("QUILLMOR_TEST_TMP");
    const std::string base = std::string(tmp ? tmp : fs::temp_directory_path().string()) + "/ldbusers_tree_bench";
    const std::string ldbusers = lt::ldbusers_program();

    const std::string big = base + "/tree", small = base + "/tenth";
    std::printf("making %d files in %d folders, %d databases, %d in use (16 users each)...\n", shape.files,
                shape.folders, shape.databases, shape.in_use);
    std::fflush(stdout);
    std::vector<std::string> databases;
    const auto locks = make_tree(big, shape, &databases);
    make_tree(small, tenth);
    std::vector<std::unique_ptr<lt::Holder>> holders;
    std::vector<int> slots;
    for (int i = 1; i <= 16; ++i)
        slots.push_back(i * 15);
    for (const auto& l : locks) {
        holders.push_back(std::make_unique<lt::Holder>(l, slots, "hold-ofd"));
        if (!holders.back()->ready()) {
            std::fprintf(stderr, "cannot hold the users of %s\n", l.c_str());
            return 1;
        }
    }
    if (std::getenv("QUILLMOR_BENCH_HOLD")) {
        std::printf("holding %s until the end of input\n", big.c_str());
        std::fflush(stdout);
        char c;
        while (read(0, &c, 1) > 0) {
        }
        holders.clear();
        fs::remove_all(base);
        return 0;
    }
    const auto count = run({ldbusers, "-r", "--count", big});
    if (count.status != 0)
        std::fprintf(stderr, "ldbusers -r --count exited %d\n", count.status);

    std::vector<double> ratios;
    const auto [l, f] = race({ldbusers, "-r", "--count", big}, {"find", big, "-name", "*.ldb", "-o", "-name", "*.laccdb"},
                             rounds, base, &ratios);
    const auto [ls, fsmall] = race({ldbusers, "-r", "--count", small},
                                   {"find", small, "-name", "*.ldb", "-o", "-name", "*.laccdb"}, rounds, base);
    std::printf("%-34s %10s %10s\n", "", "ldbusers", "find");
    std::sort(ratios.begin(), ratios.end());
    const double ratio = median(ratios);
    std::printf("%-34s %8.1f ms %7.1f ms   ratio of medians %.2f\n", "median time, whole tree", l.seconds * 1e3,
                f.seconds * 1e3, l.seconds / f.seconds);
    std::printf("%-34s", "ratio in each round");
    for (double r : ratios)
        std::printf(" %.2f", r);
    std::printf("\nGOAL -r --count at most 0.8 times find: median ratio %.2f %s\n", ratio, verdict(ratio <= 0.8));
    std::printf("%-34s %7ld KiB %6ld KiB\n", "peak memory, whole tree", l.rss, f.rss);
    std::printf("%-34s %7ld KiB %6ld KiB   (%d files, the same databases; for 10 times the files "
                "ldbusers takes %.2f times the memory, find %.2f)\n",
                "peak memory, a tenth of the tree", ls.rss, fsmall.rss, tenth.files,
                static_cast<double>(l.rss) / static_cast<double>(ls.rss),
                static_cast<double>(f.rss) / static_cast<double>(fsmall.rss));
    std::printf("RESULT ldbusers_ms=%.2f find_ms=%.2f ratio=%.3f rss_kib=%ld rss_tenth_kib=%ld\n", l.seconds * 1e3,
                f.seconds * 1e3, ratio, l.rss, ls.rss);
    std::fflush(stdout);

    const char* before_env = std::getenv("QUILLMOR_BENCH_BEFORE");
    const std::string before = before_env ? before_env : "";
    const auto watch_of = [&](const std::string& program) {
        return std::vector<std::string>{program, "--watch", "-r", "--format=json", big};
    };
    if (seconds > 0) {
        const double quiet = std::min(10.0, seconds / 4);
        std::vector<std::vector<std::string>> programs{watch_of(ldbusers)};
        if (!before.empty())
            programs.push_back(watch_of(before));
        const ProcessScan scan_before = scan_processes(15);
        const auto watches = watch_together(programs, seconds, quiet);
        const ProcessScan scan_after = scan_processes(15);
        const double scan = std::max(scan_before.seconds, scan_after.seconds) > 0
                                ? (scan_before.seconds + scan_after.seconds) / 2
                                : 0;
        const auto [one_shot, looks] = survey_looks_against_one_shot(databases, 15);
        std::printf("surveying the %zu databases once, in this process: %.2f ms as a one-shot answer does, "
                    "%.2f ms as a watch's steady look does (ratio %.2f)\n",
                    databases.size(), one_shot * 1e3, looks * 1e3, one_shot > 0 ? looks / one_shot : 0);
        const char* names[] = {"ldbusers", "before"};
        const double interval = 1.0; // the default
        for (std::size_t i = 0; i < watches.size(); ++i) {
            const WatchCpu& w = watches[i];
            const double look = w.steady_span > 0 ? w.steady / (w.steady_span / interval) : 0;
            std::printf("%s --watch -r: %.3f s of CPU over %.0f s (%.2f%% of one core, start included); "
                        "a steady look %.2f ms (%.3f%% of one core, over the last %.0f s); ended with %d\n",
                        names[i], w.whole, seconds, 100 * w.whole / seconds, look * 1e3, 100 * look / interval,
                        w.steady_span, w.status);
        }
        std::printf("reading every process's open files once (%d processes, %d descriptors): %.2f ms, "
                    "%.3f%% of one core once a second\n",
                    scan_after.processes, scan_after.descriptors, scan * 1e3, 100 * scan / interval);
        const WatchCpu& w = watches[0];
        const double look = w.steady_span > 0 ? w.steady / w.steady_span * interval : 0;
        std::printf("GOAL a steady look at most 0.3%% of one core: %.3f%% %s (%.3f%% beside reading the processes)\n",
                    100 * look / interval, verdict(look / interval <= 0.003), 100 * (look - scan) / interval);
        std::printf("GOAL a whole minute, start included, at most 1%% of one core: %.2f%% %s\n",
                    100 * w.whole / seconds, verdict(w.whole / seconds <= 0.01));
        if (watches.size() == 2 && watches[1].steady > 0)
            std::printf("steady CPU against before, side by side: ratio %.2f; whole run %.2f\n",
                        watches[0].steady / watches[1].steady, watches[1].whole > 0 ? w.whole / watches[1].whole : 0);
        std::printf("RESULT watch_cpu_s=%.3f steady_look_ms=%.3f process_scan_ms=%.3f seconds=%.0f\n", w.whole,
                    look * 1e3, scan * 1e3, seconds);
    }
    const char* span_env = std::getenv("QUILLMOR_BENCH_INSTRUCTIONS");
    const double span = span_env ? std::atof(span_env) : 0;
    if (span > 0) {
        std::vector<std::vector<std::string>> programs;
        // Kept where QUILLMOR_BENCH_CALLGRIND_OUT says (for callgrind_annotate).
        const char* keep = std::getenv("QUILLMOR_BENCH_CALLGRIND_OUT");
        const std::string out = keep ? keep : base + "/callgrind";
        std::vector<std::string> names{"ldbusers"}, files{out + ".now"};
        if (!before.empty())
            names.push_back("before"), files.push_back(out + ".before");
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::vector<std::string> args{"valgrind", "--tool=callgrind", "-q", "--callgrind-out-file=" + files[i]};
            const auto w = watch_of(i == 0 ? ldbusers : before);
            args.insert(args.end(), w.begin(), w.end());
            programs.push_back(args);
        }
        const auto runs = run_together(programs, span);
        std::vector<double> counts;
        for (std::size_t i = 0; i < names.size(); ++i) {
            counts.push_back(callgrind_total(files[i]));
            std::printf("instructions over %.0f s under callgrind: %s %.1f million (ended with %d)\n", span,
                        names[i].c_str(), counts[i] / 1e6, runs[i].status);
        }
        if (counts.size() == 2 && counts[1] > 0)
            std::printf("RESULT watch_instructions=%.0f before_instructions=%.0f ratio=%.3f span=%.0f\n",
                        counts[0], counts[1], counts[0] / counts[1], span);
        else
            std::printf("RESULT watch_instructions=%.0f span=%.0f\n", counts[0], span);
    }
    holders.clear();
    fs::remove_all(base);
    return 0;
}
