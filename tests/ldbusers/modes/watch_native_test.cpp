// ldbusers on Linux as a file server's administrator runs it: --watch ended
// by SIGTERM and SIGINT, lock files that come and go seen at once (inotify)
// rather than at the next interval, and what ldbusers does when the system
// gives it no inotify; a tree with a folder that the account cannot read
// (run as nobody, for whom mode bits hold).
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/ldbusers/support.h"
#include "tests/ldbusers/tree_fixture.h"
#include "tests/ldbusers/watch_process.h"

namespace lt = quillmor::ldbusers_test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Waits for an event of `kind` about `database` in the watch's output; the
// seconds it took, or -1.
double event(lt::WatchProcess& p, const std::string& kind, const std::string& database,
             int timeout_ms = 20000) {
    const auto start = Clock::now();
    std::string l;
    while (p.line(l, timeout_ms)) {
        const auto e = nlohmann::json::parse(l, nullptr, false);
        if (!e.is_discarded() && e["event"] == kind && e["database"] == database)
            return std::chrono::duration<double>(Clock::now() - start).count();
    }
    return -1;
}

// The arguments that run `args` as the account nobody, where the test runs
// as root (for whom no folder is unreadable); as they are otherwise.
std::vector<std::string> as_nobody(std::vector<std::string> args) {
    if (geteuid() != 0)
        return args;
    std::vector<std::string> out{"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

// A client holding user lock 1 on a lock file written beside `path` and
// moved there: the lock file comes, in use from its first look (a look
// that a lock taken, which makes no notification, could not trigger).
std::unique_ptr<lt::Holder> held_lock_file(const std::string& path) {
    const std::string beside = path + ".new";
    lt::write_file(beside, lt::one_user_lock_file());
    auto client = std::make_unique<lt::Holder>(beside, std::vector<int>{1});
    EXPECT_TRUE(client->ready()) << path;
    fs::rename(beside, path);
    return client;
}

} // namespace

TEST(WatchSignals, SigtermAndSigintEndTheWatchWithZeroAtOnce) {
    const std::string tree = lt::make_tree("watch_signals");
    for (const int signal : {SIGTERM, SIGINT}) {
        lt::WatchProcess p({lt::ldbusers_program(), "--watch", "-r", "--interval=3600", tree}, tree);
        ASSERT_TRUE(p.started());
        std::string heading;
        ASSERT_TRUE(p.line(heading));
        EXPECT_EQ(heading.rfind("Time ", 0), 0u) << heading;
        const auto start = Clock::now();
        EXPECT_EQ(p.stop(signal), 0) << signal;
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 2.0);
    }
}

TEST(WatchNotices, LockFilesThatComeAndGoAtOnceNotAtTheNextInterval) {
    const std::string tree = lt::make_tree("watch_notices");
    const std::string named = lt::scratch_folder("watch_notices_named");
    lt::put(named, "one.mdb", lt::older_database());
    // An hour between looks at the locks: only a notification can tell.
    lt::WatchProcess p({lt::ldbusers_program(), "--watch", "--interval=3600", "--format=json", "-r", tree}, tree);
    lt::WatchProcess q({lt::ldbusers_program(), "--watch", "--interval=3600", "--format=json", named + "/one.mdb"}, named);
    // Nobody is in the tree's databases: no event until a client comes,
    // its lock file moved into place.
    const std::string orders = tree + "/orders.mdb";
    const std::string lock = tree + "/orders.ldb";
    auto client = held_lock_file(lock);
    ASSERT_GE(event(p, "in-use", orders), 0);
    fs::rename(lock, lock + ".away");
    EXPECT_GE(event(p, "not-in-use", orders), 0);
    fs::rename(lock + ".away", lock);
    EXPECT_GE(event(p, "in-use", orders), 0);
    // A database renamed is out of use until its lock file is renamed to
    // match, as the library finds it by the database's name.
    fs::rename(tree + "/orders.mdb", tree + "/orders 2.mdb");
    EXPECT_GE(event(p, "not-in-use", orders), 0);
    fs::rename(lock, tree + "/orders 2.ldb");
    EXPECT_GE(event(p, "in-use", tree + "/orders 2.mdb"), 0);
    // A folder removed and made again, a client in it.
    auto summary = held_lock_file(tree + "/reports/summary.ldb");
    EXPECT_GE(event(p, "in-use", tree + "/reports/summary.mde"), 0);
    fs::remove_all(tree + "/reports");
    EXPECT_GE(event(p, "not-in-use", tree + "/reports/summary.mde"), 0);
    lt::put(tree, "reports/summary.mde", lt::older_database());
    summary = held_lock_file(tree + "/reports/summary.ldb");
    EXPECT_GE(event(p, "in-use", tree + "/reports/summary.mde"), 0);

    // A named database, whose lock file comes and goes.
    auto one = held_lock_file(named + "/one.ldb");
    EXPECT_GE(event(q, "in-use", named + "/one.mdb"), 0);
    fs::rename(named + "/one.ldb", named + "/one.ldb.away");
    EXPECT_GE(event(q, "not-in-use", named + "/one.mdb"), 0);
}

TEST(WatchNotices, WithoutInotifyItLooksEveryIntervalAndSaysSoOnce) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, to take every inotify instance of the account nobody";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // Where the account nobody can reach it, wherever the checkout lies.
    const std::string tree = lt::make_tree("watch_no_inotify", true);
    // A process of nobody's that holds every inotify instance nobody may
    // have (fs.inotify.max_user_instances), until the test ends.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t hog = fork();
    if (hog == 0) {
        rlimit files{};
        getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
            _exit(3);
        while (inotify_init1(IN_CLOEXEC) >= 0) {
        }
        const char c = errno == EMFILE ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1)
            _exit(4);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char c = 0;
    const bool held = read(ready[0], &c, 1) == 1 && c == 'y';
    close(ready[0]);
    struct Reap {
        pid_t pid;
        ~Reap() {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    } reap{hog};
    ASSERT_TRUE(held) << "could not take nobody's inotify instances";

    // Polling every interval; an event within the interval and a margin a
    // loaded machine keeps, under one interval, so that one a whole
    // interval late fails.
    constexpr double kInterval = 2.0;
    constexpr double kMargin = 0.9 * kInterval;
    lt::WatchProcess p(as_nobody({lt::reachable_ldbusers(), "--watch", "--interval=2", "--format=json", "-r", tree}), tree);
    std::string warning;
    ASSERT_TRUE(p.error_line(warning));
    EXPECT_EQ(warning, "ldbusers: cannot watch folders for changes (inotify: Too many open files); looking for "
                       "lock files every 2 s instead");
    // nobody sees who has the files open, but sees the locks held.
    const std::string orders = tree + "/orders.mdb";
    auto client = held_lock_file(tree + "/orders.ldb");
    ASSERT_GE(event(p, "in-use", orders), 0);
    client.reset();
    double took = event(p, "not-in-use", orders);
    EXPECT_GE(took, 0);
    EXPECT_LT(took, kInterval + kMargin);
    // A database that comes into use in a new folder, found by walking.
    lt::put(tree, "new/fresh.mdb", lt::older_database());
    auto fresh = held_lock_file(tree + "/new/fresh.ldb");
    took = event(p, "in-use", tree + "/new/fresh.mdb");
    EXPECT_GE(took, 0);
    EXPECT_LT(took, kInterval + kMargin);
    EXPECT_EQ(p.stop(SIGTERM), 0);
    // The tree's lock files without their database are told too, but the
    // polling only once.
    while (p.error_line(warning, 100))
        EXPECT_EQ(warning.find("instead"), std::string::npos) << "a second warning: " << warning;
}

TEST(RecursiveNative, AnUnreadableFolderIsOneWarningAndItsOwnExitStatus) {
    const std::string tree = lt::make_tree("recursive_unreadable", true);
    const std::string closed = tree + "/Sales Dept";
    ASSERT_EQ(chmod(closed.c_str(), 0), 0);
    const auto r = lt::run("/usr/bin/env", as_nobody({lt::reachable_ldbusers(), "-r", "--count", "."}), tree);
    const auto m = lt::run("/usr/bin/env",
                           as_nobody({lt::reachable_ldbusers(), "-r", "--format=prometheus", "."}), tree);
    chmod(closed.c_str(), 0755);
    EXPECT_EQ(r.code, 6);
    EXPECT_EQ(r.err.substr(0, r.err.find("ldbusers: cannot see who")),
              "ldbusers: cannot read folder './Sales Dept': Permission denied; the databases under it "
              "are not seen\n"
              "ldbusers: lock file without its database: './reports/deep/er/left.ldb'\n");
    // Blind to the other processes' open files, and saying so once.
    EXPECT_NE(r.err.find("ldbusers: cannot see who has the files open (only root, or a program "
                         "with CAP_SYS_PTRACE and CAP_DAC_READ_SEARCH, sees every process's files; "),
              std::string::npos)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3) << r.err;
    EXPECT_EQ(r.out, "0 ./orders.mdb\n"
                     "0 ./archive/mixed.mdb\n"
                     "0 ./archive/2019/converted.mdb\n"
                     "0 ./reports/summary.mde\n"
                     "0 total\n");
    EXPECT_EQ(m.code, 6);
    EXPECT_NE(m.out.find("\nldbusers_unreadable_folders 1\n"), std::string::npos) << m.out;
}
