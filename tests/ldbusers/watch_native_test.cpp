// ldbusers on Linux as a file server's administrator runs it: --watch ended
// by SIGTERM and SIGINT, lock files that come and go seen at once (inotify)
// rather than at the next interval, and what ldbusers does when the system
// gives it no inotify; a tree with a folder that the account cannot read
// (run as nobody, for whom mode bits hold).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/ldbusers/support.h"
#include "tests/ldbusers/tree_fixture.h"

extern char** environ;

namespace lt = quillmor::ldbusers_test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A program in a process of its own, its output and errors read line by
// line with a deadline, ended by a signal.
class Process {
  public:
    Process(std::vector<std::string> args, const std::string& folder) {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t a;
        posix_spawn_file_actions_init(&a);
        posix_spawn_file_actions_addopen(&a, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&a, out[1], 1);
        posix_spawn_file_actions_adddup2(&a, err[1], 2);
        posix_spawn_file_actions_addchdir_np(&a, folder.c_str());
        std::vector<char*> argv;
        for (auto& s : args)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &a, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&a);
        close(out[1]);
        close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        close(out_);
        close(err_);
    }
    // The next line of its output (or errors); false at the deadline.
    bool line(std::string& l, bool errors = false, int timeout_ms = 20000) {
        std::string& pending = errors ? err_text_ : out_text_;
        const int fd = errors ? err_ : out_;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            if (const auto end = pending.find('\n'); end != std::string::npos) {
                l = pending.substr(0, end);
                pending.erase(0, end + 1);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd p{fd, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
                return false;
            char buffer[4096];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            pending.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // Waits for an event of `kind` about `database`; the seconds it took,
    // or -1.
    double event(const std::string& kind, const std::string& database, int timeout_ms = 20000) {
        const auto start = Clock::now();
        std::string l;
        while (line(l, false, timeout_ms)) {
            const auto e = nlohmann::json::parse(l, nullptr, false);
            if (!e.is_discarded() && e["event"] == kind && e["database"] == database)
                return std::chrono::duration<double>(Clock::now() - start).count();
        }
        return -1;
    }
    // Sends `signal` and gives the exit status; -1 when it does not end
    // within the bound.
    int stop(int signal, int timeout_ms = 10000) {
        kill(pid_, signal);
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        // The exit is seen through the end of its output.
        std::string l;
        while (line(l, false, timeout_ms) && Clock::now() < deadline) {
        }
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_)
            return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    bool started() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    std::string out_text_, err_text_;
};

// The arguments that run `args` as the account nobody, where the test runs
// as root (for whom no folder is unreadable); as they are otherwise.
std::vector<std::string> as_nobody(std::vector<std::string> args) {
    if (geteuid() != 0)
        return args;
    std::vector<std::string> out{"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"};
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

} // namespace

TEST(WatchSignals, SigtermAndSigintEndTheWatchWithZeroAtOnce) {
    const std::string tree = lt::make_tree("watch_signals");
    for (const int signal : {SIGTERM, SIGINT}) {
        Process p({lt::ldbusers_program(), "--watch", "-r", "--interval=3600", tree}, tree);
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
    Process p({lt::ldbusers_program(), "--watch", "--interval=3600", "--format=json", "-r", tree}, tree);
    Process q({lt::ldbusers_program(), "--watch", "--interval=3600", "--format=json", named + "/one.mdb"}, named);
    const std::string orders = tree + "/orders.mdb";
    ASSERT_GE(p.event("in-use", orders), 0);
    const std::string lock = tree + "/orders.ldb";
    const auto bytes = lt::read_file(lock);
    fs::remove(lock);
    EXPECT_GE(p.event("not-in-use", orders), 0);
    lt::write_file(lock, bytes);
    EXPECT_GE(p.event("in-use", orders), 0);
    // A database renamed is out of use until its lock file is renamed to
    // match, as the library finds it by the database's name.
    fs::rename(tree + "/orders.mdb", tree + "/orders 2.mdb");
    EXPECT_GE(p.event("not-in-use", orders), 0);
    fs::rename(lock, tree + "/orders 2.ldb");
    EXPECT_GE(p.event("in-use", tree + "/orders 2.mdb"), 0);
    // A folder removed and made again.
    fs::remove_all(tree + "/reports");
    EXPECT_GE(p.event("not-in-use", tree + "/reports/summary.mde"), 0);
    lt::put(tree, "reports/summary.mde", lt::older_database());
    lt::put(tree, "reports/summary.ldb", lt::one_user_lock_file());
    EXPECT_GE(p.event("in-use", tree + "/reports/summary.mde"), 0);

    // A named database, whose lock file comes and goes.
    lt::put(named, "one.ldb", lt::one_user_lock_file());
    EXPECT_GE(q.event("in-use", named + "/one.mdb"), 0);
    fs::remove(named + "/one.ldb");
    EXPECT_GE(q.event("not-in-use", named + "/one.mdb"), 0);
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

    Process p(as_nobody({lt::reachable_ldbusers(), "--watch", "--interval=0.5", "--format=json", "-r", tree}), tree);
    std::string warning;
    ASSERT_TRUE(p.line(warning, true));
    EXPECT_EQ(warning, "ldbusers: cannot watch folders for changes (inotify: Too many open files); looking for "
                       "lock files every 0.5 s instead");
    const std::string orders = tree + "/orders.mdb";
    ASSERT_GE(p.event("in-use", orders), 0);
    fs::remove(tree + "/orders.ldb");
    double took = p.event("not-in-use", orders);
    EXPECT_GE(took, 0);
    EXPECT_LT(took, 0.5 + 0.5);
    // A database that comes into use in a new folder, found by walking.
    lt::put(tree, "new/fresh.mdb", lt::older_database());
    lt::put(tree, "new/fresh.ldb", lt::one_user_lock_file());
    took = p.event("in-use", tree + "/new/fresh.mdb");
    EXPECT_GE(took, 0);
    EXPECT_LT(took, 0.5 + 0.5);
    EXPECT_EQ(p.stop(SIGTERM), 0);
    // The tree's lock files without their database are told too, but the
    // polling only once.
    while (p.line(warning, true, 100))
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
    EXPECT_EQ(r.err, "ldbusers: cannot read folder './Sales Dept': Permission denied; the databases under it "
                     "are not seen\n"
                     "ldbusers: lock file without its database: './archive/Mixed.ldb'\n"
                     "ldbusers: lock file without its database: './reports/deep/er/left.ldb'\n"
                     "ldbusers: cannot see who has the files open (only root sees every process's "
                     "files): open handles not known\n");
    EXPECT_EQ(r.out, "0 ./orders.mdb\n"
                     "0 ./archive/2019/converted.mdb\n"
                     "0 ./reports/summary.mde\n"
                     "0 total\n");
    EXPECT_EQ(m.code, 6);
    EXPECT_NE(m.out.find("\nldbusers_unreadable_folders 1\n"), std::string::npos) << m.out;
}
