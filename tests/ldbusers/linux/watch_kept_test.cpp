// What a watch keeps from one look to the next on Linux must never hide a
// change: a record rewritten in place, its file's times set back, is seen
// at the next look; a whole-file flock() on the lock file (a backup's, say),
// which the kernel's table of locks lists but which no user lock test
// meets, connects nobody, nor does a lock over several users' bytes that
// waits for a user's (the table lists it too); a user lock taken, which
// changes no byte, is seen.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "msldbusr/lockfile/fixture_bytes.h"
#include "msldbusr/lockfile/user_query.h"
#include "tests/ldbusers/support.h"
#include "tests/ldbusers/watch_process.h"

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;

namespace {

// The computer of the next event of `kind` in the watch's output, within
// the bound; "" when none comes.
std::string next_event(lt::WatchProcess& p, const std::string& kind, int timeout_ms = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string l;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                 std::chrono::steady_clock::now());
        if (left.count() <= 0 || !p.line(l, static_cast<int>(left.count())))
            return {};
        const auto e = nlohmann::json::parse(l, nullptr, false);
        if (!e.is_discarded() && e["event"] == kind && e["computer"].is_string())
            return e["computer"].get<std::string>();
    }
}

struct Database {
    std::string folder, database, lock_file;
};

Database make_database(const std::string& name, const std::vector<lf::FixtureUser>& users) {
    Database d;
    d.folder = lt::scratch_folder(name);
    d.database = d.folder + "/orders.mdb";
    d.lock_file = d.folder + "/orders.ldb";
    lt::write_file(d.database, lf::make_header_page(lf::DatabaseFormat::Jet4));
    lt::write_file(d.lock_file, lf::make_lock_file(users));
    return d;
}

} // namespace

TEST(WatchKept, ARecordRewrittenInPlaceWithItsTimesSetBackIsSeen) {
    const Database d = make_database("watch_looks_rewrite", {{"PC-1", "Admin"}, {"PC-2", "Admin"}});
    lt::Holder client(d.lock_file, {1}, "hold-ofd");
    ASSERT_TRUE(client.ready());
    lt::WatchProcess watch({lt::ldbusers_program(), "--watch", "--format=json", "--interval=0.2", d.database});
    ASSERT_TRUE(watch.started());
    ASSERT_EQ(next_event(watch, "connected"), "PC-1");
    // Record 1 names another computer now: the same size, and the times
    // the file had before (only the inode's change time moves), as a
    // second write within one tick of a coarse clock leaves them.
    struct stat before {};
    ASSERT_EQ(stat(d.lock_file.c_str(), &before), 0);
    const auto rewritten = lf::make_lock_file({{"PC-7", "Admin"}, {"PC-2", "Admin"}});
    const int fd = open(d.lock_file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    ASSERT_EQ(pwrite(fd, rewritten.data(), rewritten.size(), 0), static_cast<ssize_t>(rewritten.size()));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(futimens(fd, times), 0) << std::strerror(errno);
    close(fd);
    EXPECT_EQ(next_event(watch, "connected"), "PC-7");
    // A lock taken writes nothing: seen all the same.
    ASSERT_TRUE(client.hold(2));
    EXPECT_EQ(next_event(watch, "connected"), "PC-2");
}

TEST(WatchKept, AWholeFileFlockOnTheLockFileConnectsNobody) {
    const Database d = make_database("watch_looks_flock", {{"PC-1", "Admin"}, {"PC-2", "Admin"}});
    // A reader that flocks the whole lock file for as long as the test
    // runs; flock() and byte-range locks do not meet on Linux.
    const int reader = open(d.lock_file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(flock(reader, LOCK_EX), 0) << std::strerror(errno);
    lt::WatchProcess watch({lt::ldbusers_program(), "--watch", "--format=json", "--interval=0.2", d.database});
    ASSERT_TRUE(watch.started());
    // The first connected event is the user whose lock is taken, not one
    // that the flock would make of every record.
    lt::Holder client(d.lock_file, {2}, "hold-ofd");
    ASSERT_TRUE(client.ready());
    EXPECT_EQ(next_event(watch, "connected"), "PC-2");
    close(reader);
}

TEST(WatchKept, ALockThatWaitsConnectsNobody) {
    const Database d =
        make_database("watch_looks_waiting", {{"PC-1", "Admin"}, {"PC-2", "Admin"}, {"PC-3", "Admin"}});
    lt::Holder client(d.lock_file, {2}, "hold-ofd");
    ASSERT_TRUE(client.ready());
    // Another process asks for the bytes of users 1 to 3 and waits, for
    // user 2's is held.
    const pid_t waiter = fork();
    if (waiter == 0) {
        const int fd = open(d.lock_file.c_str(), O_RDWR);
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(lf::user_lock_offset(1));
        fl.l_len = 3;
        fcntl(fd, F_OFD_SETLKW, &fl);
        _exit(0);
    }
    ASSERT_GT(waiter, 0);
    // Its wait shows in the kernel's table before the watch starts: a line
    // "N: -> OFDLCK ADVISORY WRITE -1 MAJ:MIN:INODE FIRST LAST".
    struct stat st {};
    ASSERT_EQ(stat(d.lock_file.c_str(), &st), 0);
    const std::string inode = ":" + std::to_string(st.st_ino) + " ";
    const auto waits = [&] {
        const auto bytes = lt::read_file("/proc/locks");
        const std::string table(bytes.begin(), bytes.end());
        for (std::size_t at = 0; at < table.size();) {
            const std::size_t end = std::min(table.find('\n', at), table.size());
            const std::string line = table.substr(at, end - at);
            if (line.find("->") != std::string::npos && line.find(inode) != std::string::npos)
                return true;
            at = end + 1;
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        if (waits())
            break;
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the waiting lock never showed";
        usleep(20000);
    }
    lt::WatchProcess watch({lt::ldbusers_program(), "--watch", "--format=json", "--interval=0.2", d.database});
    ASSERT_TRUE(watch.started());
    EXPECT_EQ(next_event(watch, "connected"), "PC-2");
    ASSERT_TRUE(client.hold(3));
    EXPECT_EQ(next_event(watch, "connected"), "PC-3");
    kill(waiter, SIGKILL);
    waitpid(waiter, nullptr, 0);
}
