// An answer that cannot be written (a full disk, a folder that is not
// there for --output, a reader that has gone) is one line on standard
// error and its own exit status, whatever the run found; never the status
// of a database that could not be read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "ldbusers/base/exit_status.h"
#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/support.h"

extern char** environ;

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;
namespace lu = quillmor::ldbusers;
namespace fs = std::filesystem;

namespace {

const int kOutputFailed = lu::exit_code(lu::ExitStatus::OutputFailed);

// ldbusers with its standard output on `out` (a descriptor the caller
// opened) and SIGPIPE as a shell leaves it, its standard error read; the
// exit status, or -1 when it has not ended within the bound.
lt::Result run_into(int out, const std::vector<std::string>& args, const std::string& folder) {
    lt::Result result;
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t a;
    posix_spawn_file_actions_init(&a);
    posix_spawn_file_actions_addopen(&a, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&a, out, 1);
    posix_spawn_file_actions_adddup2(&a, err[1], 2);
    posix_spawn_file_actions_addchdir_np(&a, folder.c_str());
    // The test itself ignores SIGPIPE; ldbusers must not rely on that.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> all{lt::ldbusers_program()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : all)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &a, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&a);
    posix_spawnattr_destroy(&attr);
    close(err[1]);
    if (spawned != 0) {
        close(err[0]);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd p{err[0], POLLIN, 0};
        if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0)
            break;
        const ssize_t n = read(err[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        result.err.append(buffer, static_cast<std::size_t>(n));
    }
    close(err[0]);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return result;
        }
        poll(nullptr, 0, 5);
    }
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

// A folder with a database in use by nobody and one whose lock file cannot
// be read (a folder of that name): the run has an answer and a failure.
std::string office() {
    const std::string folder = lt::scratch_folder("output_failure");
    lt::write_file(folder + "/orders.mdb", lf::make_header_page(lf::DatabaseFormat::Jet4));
    lt::write_file(folder + "/orders.ldb", lf::make_lock_file({{"PC-1", "Admin"}}));
    return folder;
}

} // namespace

TEST(OutputFailure, AFullDiskIsItsOwnExitStatusInEveryMode) {
    const std::string folder = office();
    // A user in it, so that a watch has an event to write at once.
    lt::Holder user(folder + "/orders.ldb", {1});
    ASSERT_TRUE(user.ready());
    const std::vector<std::vector<std::string>> cases = {
        {"-r", "--count", "."},
        {"--count", "orders.mdb"},
        {"--format=json", "orders.mdb"},
        {"--format=csv", "orders.mdb"},
        {"-r", "--format=prometheus", "."},
        {"--watch", "--interval=3600", "orders.mdb"},
        {"--watch", "--interval=3600", "--format=json", "-r", "."},
        {"--help"},
        {"--version"},
    };
    for (const auto& args : cases) {
        std::string shown;
        for (const auto& a : args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(full, 0);
        const auto r = run_into(full, args, folder);
        close(full);
        EXPECT_EQ(r.code, kOutputFailed) << r.err;
        EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(": No space left on device\n"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
        // One wording, whichever mode wrote.
        EXPECT_EQ(r.err, "ldbusers: cannot write the answer to standard output: No space left on device\n");
    }
}

TEST(OutputFailure, AReaderThatHasGoneIsItsOwnExitStatus) {
    const std::string folder = office();
    lt::Holder user(folder + "/orders.ldb", {1});
    ASSERT_TRUE(user.ready());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-r", "--count", "."},
          std::vector<std::string>{"--watch", "--interval=3600", "--format=json", "orders.mdb"}}) {
        SCOPED_TRACE(args.front());
        int p[2];
        ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
        close(p[0]); // nobody reads
        const auto r = run_into(p[1], args, folder);
        close(p[1]);
        EXPECT_EQ(r.code, kOutputFailed) << r.err;
        EXPECT_EQ(r.err, "ldbusers: cannot write the answer to standard output: Broken pipe\n");
    }
}

TEST(OutputFailure, AFolderThatIsNotThereForOutputIsItsOwnExitStatus) {
    const std::string folder = office();
    const std::string missing = folder + "/no such folder/ldbusers.prom";
    const auto r = lt::run_ldbusers({"-r", "--format=prometheus", "--output=" + missing, "."}, folder);
    EXPECT_EQ(r.code, kOutputFailed) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("ldbusers: cannot write '" + missing + "': ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("No such file or directory\n"), std::string::npos) << r.err;
    // Even where a database could not be read as well: the answer's loss
    // is what the status says.
    lt::write_file(folder + "/broken.mdb", lf::make_header_page(lf::DatabaseFormat::Jet4));
    mkdir((folder + "/broken.ldb").c_str(), 0755);
    const auto both = lt::run_ldbusers({"--count", "--output=" + missing, "broken.mdb", "orders.mdb"},
                                       folder);
    EXPECT_EQ(both.code, kOutputFailed) << both.err;
}

// --output naming a folder: rename() cannot replace it; the answer is
// said to have failed, and no temporary file is left beside it.
TEST(OutputFailure, AnOutputThatIsAFolderIsItsOwnExitStatusAndLeavesNothing) {
    const std::string folder = office();
    const std::string target = folder + "/metrics";
    fs::create_directories(target + "/inside");
    const auto r = lt::run_ldbusers({"-r", "--format=prometheus", "--output=" + target, "."}, folder);
    EXPECT_EQ(r.code, kOutputFailed) << r.err;
    EXPECT_EQ(r.err.rfind("ldbusers: cannot write '" + target + "': ", 0), 0u) << r.err;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder))
        left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"metrics", "orders.ldb", "orders.mdb"}));
    EXPECT_TRUE(fs::is_directory(target + "/inside"));
}
