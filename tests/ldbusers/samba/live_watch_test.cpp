// Who is in, as the watch and the one-shot answers tell it, beside a real
// Samba server whose clients (impacket, each from a loopback address of
// its own) come as the engine comes: they open the database, make or open
// the lock file, take their user lock and write their record. A first
// arrival is one user; a lease-only user stays while another takes a lock;
// an exclusive open is a user; a client's second handle on the lock file is
// still that one user; readers of an idle lock file are no users; and an
// account that cannot see every process never answers "nobody".
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/samba/live_watch.h"
#include "tests/ldbusers/samba/samba_server.h"

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;

extern char** environ;

namespace {

// So that every client sends its user lock to the server.
constexpr const char* kVeto = "  veto oplock files = /*.ldb/*.laccdb/";
// Between looks: short, so that a look is likely to fall between a
// client's steps; the quiet span that shows nothing more comes is several.
constexpr const char* kInterval = "--interval=0.2";
constexpr int kQuietMs = 1500;


using lt::said;

std::vector<std::string> said(const std::vector<lt::StampedEvent>& events, std::size_t from = 0) {
    std::vector<std::string> out;
    for (std::size_t i = from; i < events.size(); ++i)
        out.push_back(said(events[i].event));
    return out;
}

std::string json_users(const lt::Result& r) {
    const auto j = nlohmann::json::parse(r.out, nullptr, false);
    return j.is_object() && j.contains("users") ? j["users"].dump() : "no users in: " + r.out;
}

// The value of the sample `metric{database="DB"}` in a Prometheus text.
std::string sample(const std::string& text, const std::string& metric, const std::string& db) {
    const std::string start = metric + "{database=\"" + db + "\"} ";
    const auto at = text.find(start);
    if (at == std::string::npos)
        return "no " + start;
    return text.substr(at + start.size(), text.find('\n', at) - at - start.size());
}

// A process of this machine reading the lock file as a backup would:
// `sleep 30 < FILE`, ended with the test.
class StdinReader {
  public:
    explicit StdinReader(const std::string& file) {
        posix_spawn_file_actions_t a;
        posix_spawn_file_actions_init(&a);
        posix_spawn_file_actions_addopen(&a, 0, file.c_str(), O_RDONLY, 0);
        char sleep[] = "/bin/sleep", thirty[] = "30";
        char* argv[] = {sleep, thirty, nullptr};
        if (posix_spawn(&pid_, sleep, &a, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&a);
    }
    StdinReader(const StdinReader&) = delete;
    StdinReader& operator=(const StdinReader&) = delete;
    ~StdinReader() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Whether it runs with the file as its standard input.
    bool reading(const std::string& file) const {
        char target[4096];
        const std::string fd0 = "/proc/" + std::to_string(pid_) + "/fd/0";
        const ssize_t n = readlink(fd0.c_str(), target, sizeof target - 1);
        return pid_ > 0 && n > 0 && std::string(target, static_cast<std::size_t>(n)) == file;
    }

  private:
    pid_t pid_ = -1;
};

} // namespace

// Five clients come one after the other, each the first in: the lock file
// it makes wakes the watch before its lock and record are there (every
// other client is slow, half a second between its steps, so that a look
// falls between them), and each is one "connected" of its record all the
// same, nothing before it, nothing after it until it leaves (no user known
// by an open alone, no advice).
TEST(SambaLive, AFirstArrivalIsOneConnectedEventAndNothingElse) {
    SKIP_WITHOUT_SAMBA();
    for (const bool tree : {false, true}) {
        SCOPED_TRACE(tree ? "--watch -r" : "--watch");
        lt::SambaServer server(tree ? "live_arrival_tree" : "live_arrival", "", kVeto);
        ASSERT_EQ(server.failure(), "");
        // No lock file: the first client makes it.
        lt::write_file(server.file("orders.mdb"), lf::make_header_page(lf::DatabaseFormat::Jet4));
        const std::string db = server.file("orders.mdb"), conf = "--samba-config=" + server.config();
        // Half an interval longer than a slow client's step: a user known by
        // its open alone must be there that long to be told.
        std::vector<std::string> args{lt::ldbusers_program(), "--watch", "--format=json", "--interval=1.5", conf};
        if (tree)
            args.insert(args.end(), {"-r", server.folder()});
        else
            args.push_back(db);
        lt::EventLog watch(args);
        ASSERT_TRUE(watch.started());
        std::size_t seen = 0;
        for (int n = 1; n <= 5; ++n) {
            const std::string computer = "PC-" + std::to_string(n);
            SCOPED_TRACE(computer);
            lt::SmbClient client(server, "127.0.0." + std::to_string(10 + n));
            ASSERT_TRUE(client.ready());
            const std::string arrived = client.ask("arrive orders.mdb orders.ldb 1 " +
                                                   lt::record_hex(computer, "Admin") + (n % 2 ? "" : " 0.5"));
            ASSERT_TRUE(arrived.starts_with("arrived 1 at ")) << arrived;
            ASSERT_TRUE(watch.wait_for(seen + 2)) << watch.errors();
            // Two looks more.
            EXPECT_TRUE(watch.quiet_after(seen + 2, 3000));
            EXPECT_EQ(said(watch.events(), seen), (std::vector<std::string>{"in-use", "connected 1 " + computer}))
                << watch.errors();
            seen = watch.events().size();
            const std::string left = client.ask("leave delete");
            ASSERT_TRUE(left.starts_with("left 1 at ") && left.ends_with(" deleted")) << left;
            // What follows is the next arrival's, compared whole.
            ASSERT_TRUE(watch.wait_for(seen + 2)) << watch.errors();
            EXPECT_EQ(said(watch.events(), seen),
                      (std::vector<std::string>{"disconnected 1 " + computer, "not-in-use"}));
            seen = watch.events().size();
        }
        EXPECT_TRUE(watch.quiet_after(seen, kQuietMs));
        EXPECT_EQ(watch.stop(), 0);
        EXPECT_EQ(watch.errors(), "");
    }
}

// A client in (its user lock held on the server, or kept on its machine
// under a lease) opens the lock file again to read it, as a form that shows
// who is logged on does: one smbd session, one machine, one user in every
// answer, and nothing for the watch to tell.
TEST(SambaLive, AClientsSecondHandleOnTheLockFileIsStillOneUser) {
    SKIP_WITHOUT_SAMBA();
    struct Case {
        const char* name;
        const char* share;
        bool lease; // its lock stays on its machine under a lease
        std::vector<std::string> arrival; // the watch's events as it comes
    };
    const Case cases[] = {
        {"live_second_lock", kVeto, false, {"in-use", "connected 1 PC-FORM"}},
        {"live_second_lease", "", true, {"in-use", "connected 127.0.0.21 (samba-open)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lt::SambaServer server(c.name, "", c.share);
        ASSERT_EQ(server.failure(), "");
        lt::write_file(server.file("orders.mdb"), lf::make_header_page(lf::DatabaseFormat::Jet4));
        const std::string db = server.file("orders.mdb"), conf = "--samba-config=" + server.config();
        lt::EventLog watch({lt::ldbusers_program(), "--watch", "--format=json", kInterval, conf, db});
        ASSERT_TRUE(watch.started());
        lt::SmbClient client(server, "127.0.0.21");
        ASSERT_TRUE(client.ready());
        const std::string record = lt::record_hex("PC-FORM", "Admin");
        if (c.lease) {
            ASSERT_EQ(client.ask("open d orders.mdb rw rw lease-rwh"), "opened d lease-rwh");
            ASSERT_EQ(client.ask("open l orders.ldb rw rw lease-rwh create"), "opened l lease-rwh");
            ASSERT_EQ(client.ask("write l 0 " + record), "wrote l 64");
        } else {
            ASSERT_TRUE(client.ask("arrive orders.mdb orders.ldb 1 " + record).starts_with("arrived 1 at "));
        }
        ASSERT_TRUE(watch.wait_for(2)) << watch.errors();
        EXPECT_EQ(said(watch.events()), c.arrival);
        // The second handle, with the first's lease key where it has one.
        ASSERT_EQ(client.ask(std::string("open f orders.ldb r rw ") + (c.lease ? "lease-rh@l" : "none")),
                  std::string("opened f ") + (c.lease ? "lease-rwh" : "none"));
        ASSERT_EQ(client.ask("read f 0 64"), "read f 64");
        auto r = lt::run_ldbusers({"--count", conf, db});
        EXPECT_EQ(r.out, "1\n") << r.err;
        r = lt::run_ldbusers({"--count", "--format=json", conf, db});
        EXPECT_EQ(json_users(r), "1") << r.out;
        r = lt::run_ldbusers({"--count", "--format=csv", conf, db});
        EXPECT_TRUE(r.out.ends_with(",1\r\n")) << r.out;
        r = lt::run_ldbusers({"-r", "--count", conf, server.folder()});
        EXPECT_EQ(r.out, "1 " + db + "\n1 total\n") << r.err;
        r = lt::run_ldbusers({"--format=prometheus", conf, db});
        EXPECT_EQ(sample(r.out, "ldbusers_users", db), "1") << r.out;
        EXPECT_TRUE(watch.quiet_after(2, kQuietMs)) << ::testing::PrintToString(said(watch.events()));
        // The second handle goes: still nothing to tell.
        ASSERT_EQ(client.ask("close f"), "closed f");
        EXPECT_TRUE(watch.quiet_after(2, kQuietMs)) << ::testing::PrintToString(said(watch.events()));
        EXPECT_EQ(watch.stop(), 0);
    }
}

// Nobody is in; the lock file is left behind, and read: by a second
// ldbusers (a watch, and --count in a loop, as the watch unit and the
// metrics timer run side by side) and by `sleep 30 < orders.ldb`, as a
// backup reads it. Every answer says 0, and the watch tells nothing.
TEST(SambaLive, ReadersOfAnIdleLockFileAreNoUsersInAnyAnswer) {
    SKIP_WITHOUT_SAMBA();
    lt::SambaServer server("live_readers", "", kVeto);
    ASSERT_EQ(server.failure(), "");
    const std::string db = server.file("orders.mdb"), lock = server.file("orders.ldb");
    lt::write_database(db, lf::make_header_page(lf::DatabaseFormat::Jet4), {{"PC-1", "Admin"}, {"PC-2", "Admin"}});
    const std::string conf = "--samba-config=" + server.config();
    // A client of the share, with nothing open, as a mapped drive is.
    lt::SmbClient idle(server, "127.0.0.22");
    ASSERT_TRUE(idle.ready());
    lt::EventLog watch({lt::ldbusers_program(), "--watch", "--format=json", kInterval, conf, db});
    ASSERT_TRUE(watch.started());
    StdinReader backup(lock);
    std::atomic<bool> done{false};
    std::atomic<int> other_nonzero{0}, other_runs{0};
    std::thread other([&] {
        while (!done) {
            const auto r = lt::run_ldbusers({"--count", conf, db});
            ++other_runs;
            if (r.out != "0\n")
                ++other_nonzero;
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!backup.reading(lock) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(backup.reading(lock));
    for (int round = 0; round < 15; ++round) {
        SCOPED_TRACE(round);
        auto r = lt::run_ldbusers({"--count", conf, db});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "0\n") << r.err;
        EXPECT_EQ(r.err, "");
        r = lt::run_ldbusers({"--count", "--format=csv", conf, db});
        EXPECT_NE(r.out.find("\r\n" + db + ",0,no,no,"), std::string::npos) << r.out;
        EXPECT_TRUE(r.out.ends_with(",0\r\n")) << r.out;
        r = lt::run_ldbusers({"--count", "--format=json", conf, db});
        EXPECT_EQ(json_users(r), "0") << r.out;
        EXPECT_EQ(nlohmann::json::parse(r.out, nullptr, false)["in_use"], false) << r.out;
        r = lt::run_ldbusers({"--format=prometheus", conf, db});
        EXPECT_EQ(sample(r.out, "ldbusers_users", db), "0") << r.out;
        EXPECT_EQ(sample(r.out, "ldbusers_in_use", db), "0") << r.out;
    }
    done = true;
    other.join();
    EXPECT_GT(other_runs, 0);
    EXPECT_EQ(other_nonzero, 0) << "of " << other_runs << " runs of the other ldbusers";
    EXPECT_TRUE(watch.quiet_after(0, 0)) << ::testing::PrintToString(said(watch.events()));
    EXPECT_EQ(watch.stop(), 0);
    EXPECT_EQ(watch.errors(), "");
}

// A client in under a lease, its lock kept on its machine; another comes and
// takes its lock on the server, breaking the first's lease to RH: the first
// is still in, and the watch over the tree tells no leave until it goes.
TEST(SambaLive, UnderWatchRALeaseOnlyUserStaysWhileAnotherTakesALock) {
    SKIP_WITHOUT_SAMBA();
    lt::SambaServer server("live_lease_beside"); // leases as shipped
    ASSERT_EQ(server.failure(), "");
    lt::write_file(server.file("orders.mdb"), lf::make_header_page(lf::DatabaseFormat::Jet4));
    const std::string db = server.file("orders.mdb"), conf = "--samba-config=" + server.config();
    lt::EventLog watch({lt::ldbusers_program(), "--watch", "-r", "--format=json", kInterval, conf, server.folder()});
    ASSERT_TRUE(watch.started());
    lt::SmbClient leased(server, "127.0.0.31");
    ASSERT_TRUE(leased.ready());
    ASSERT_EQ(leased.ask("open d orders.mdb rw rw lease-rwh"), "opened d lease-rwh");
    ASSERT_EQ(leased.ask("open l orders.ldb rw rw lease-rwh create"), "opened l lease-rwh");
    ASSERT_EQ(leased.ask("write l 0 " + lt::record_hex("PC-LEASE", "Admin")), "wrote l 64");
    ASSERT_TRUE(watch.wait_for(2)) << watch.errors();
    EXPECT_EQ(said(watch.events()), (std::vector<std::string>{"in-use", "connected 127.0.0.31 (samba-open)"}));
    // The second client's opens break the first's leases, which it answers.
    ASSERT_TRUE(leased.send("await-break 30"));
    lt::SmbClient locking(server, "127.0.0.32");
    ASSERT_TRUE(locking.ready());
    ASSERT_EQ(locking.ask("open d orders.mdb rw rw none"), "opened d none");
    std::string acked;
    ASSERT_TRUE(leased.next_line(acked));
    EXPECT_TRUE(acked.starts_with("acked d ")) << acked;
    ASSERT_TRUE(leased.send("await-break 30"));
    ASSERT_EQ(locking.ask("open l orders.ldb rw rw none"), "opened l none");
    ASSERT_TRUE(leased.next_line(acked));
    EXPECT_TRUE(acked.starts_with("acked l ")) << acked;
    ASSERT_EQ(locking.ask("lock l 2 exclusive"), "locked l 2");
    ASSERT_EQ(locking.ask("write l 64 " + lt::record_hex("PC-LOCK", "Admin")), "wrote l 64");
    ASSERT_TRUE(watch.wait_for(3)) << watch.errors();
    EXPECT_TRUE(watch.quiet_after(3, kQuietMs));
    EXPECT_EQ(said(watch.events()), (std::vector<std::string>{"in-use", "connected 127.0.0.31 (samba-open)",
                                                              "connected 2 PC-LOCK"}));
    auto r = lt::run_ldbusers({"-r", "--count", conf, server.folder()});
    EXPECT_EQ(r.out, "2 " + db + "\n2 total\n") << r.err;
    // The leased client goes: its leave is told, the other stays.
    ASSERT_EQ(leased.ask("close l"), "closed l");
    ASSERT_EQ(leased.ask("close d"), "closed d");
    ASSERT_TRUE(watch.wait_for(4)) << watch.errors();
    EXPECT_TRUE(watch.quiet_after(4, kQuietMs));
    EXPECT_EQ(said(watch.events(), 3), (std::vector<std::string>{"disconnected 127.0.0.31 (samba-open)"}));
    EXPECT_EQ(watch.stop(), 0);
}

// A client opens a database sharing nothing (it keeps it to itself, so the
// engine makes no lock file): the watch tells that user as it comes and as
// it goes, over the database named and over its folder.
TEST(SambaLive, AnExclusiveOpenOverSmbIsAUserInTheWatch) {
    SKIP_WITHOUT_SAMBA();
    for (const bool tree : {false, true}) {
        SCOPED_TRACE(tree ? "--watch -r" : "--watch");
        lt::SambaServer server(tree ? "live_alone_tree" : "live_alone");
        ASSERT_EQ(server.failure(), "");
        const std::string db = server.file("alone.mdb"), conf = "--samba-config=" + server.config();
        lt::write_file(db, lf::make_header_page(lf::DatabaseFormat::Jet4));
        std::vector<std::string> args{lt::ldbusers_program(), "--watch", "--format=json", kInterval, conf};
        if (tree)
            args.insert(args.end(), {"-r", server.folder()});
        else
            args.push_back(db);
        lt::EventLog watch(args);
        ASSERT_TRUE(watch.started());
        lt::SmbClient client(server, "127.0.0.41");
        ASSERT_TRUE(client.ready());
        // The watch has looked at least once before the open.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        ASSERT_EQ(client.ask("open x alone.mdb rw - none"), "opened x none");
        ASSERT_TRUE(watch.wait_for(2)) << watch.errors();
        EXPECT_EQ(said(watch.events()), (std::vector<std::string>{"in-use", "connected 127.0.0.41 (samba-open)"}));
        ASSERT_EQ(client.ask("close x"), "closed x");
        ASSERT_TRUE(watch.wait_for(4)) << watch.errors();
        EXPECT_TRUE(watch.quiet_after(4, kQuietMs));
        EXPECT_EQ(said(watch.events(), 2),
                  (std::vector<std::string>{"disconnected 127.0.0.41 (samba-open)", "not-in-use"}));
        EXPECT_EQ(watch.stop(), 0);
    }
}

// Run by an account that cannot see other processes' open files (nobody),
// ldbusers cannot know that nobody is in: --wait-empty never ends with 0
// while a client is in under a lease, or keeps the database to itself.
TEST(SambaLive, WithoutRootWaitEmptyDoesNotEndZeroWhileAHiddenClientIsIn) {
    SKIP_WITHOUT_SAMBA();
    lt::SambaServer server("live_nobody"); // leases as shipped
    ASSERT_EQ(server.failure(), "");
    const std::string db = server.file("orders.mdb"), alone = server.file("alone.mdb");
    lt::write_database(db, lf::make_header_page(lf::DatabaseFormat::Jet4), {{"PC-1", "Admin"}});
    lt::write_file(alone, lf::make_header_page(lf::DatabaseFormat::Jet4));
    lt::SmbClient client(server, "127.0.0.51");
    ASSERT_TRUE(client.ready());
    ASSERT_EQ(client.ask("open d orders.mdb rw rw lease-rwh"), "opened d lease-rwh");
    ASSERT_EQ(client.ask("open l orders.ldb rw rw lease-rwh"), "opened l lease-rwh");
    ASSERT_EQ(client.ask("open x alone.mdb rw - none"), "opened x none");
    const auto as_nobody = [&](const std::string& database) {
        return lt::run("/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                            lt::reachable_ldbusers(), "--wait-empty", "--timeout=3",
                                            "--interval=0.2", "--samba-config=" + server.config(), database});
    };
    for (const std::string& database : {db, alone}) {
        SCOPED_TRACE(database);
        const auto r = as_nobody(database);
        EXPECT_NE(r.code, 0) << r.err;
        EXPECT_NE(r.code, -1) << "did not end";
        EXPECT_NE(r.err.find("the answer may be incomplete"), std::string::npos) << r.err;
    }
}

// ldbusers reads /proc first and asks smbstatus after it: a client that
// leaves in between left smbd's descriptors in the one and nothing in the
// other. It has left; that is no server whose opens Samba's view hides.
// (The smbstatus that ldbusers runs waits here until the client is gone.)
TEST(SambaLive, AClientThatLeavesBetweenTheTwoReadsIsNoBlindSpot) {
    SKIP_WITHOUT_SAMBA();
    lt::SambaServer server("live_left_between"); // leases as shipped
    ASSERT_EQ(server.failure(), "");
    const std::string db = server.file("orders.mdb"), conf = "--samba-config=" + server.config();
    lt::write_database(db, lf::make_header_page(lf::DatabaseFormat::Jet4), {{"PC-1", "Admin"}});
    const std::string bin = server.folder() + "/../bin";
    std::filesystem::create_directories(bin);
    const std::string asked = bin + "/asked", go = bin + "/go";
    std::ofstream(bin + "/smbstatus") << "#!/bin/sh\ntouch '" << asked << "'\ni=0\n"
                                         "while [ ! -e '" << go << "' ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done\n"
                                         "exec /usr/bin/smbstatus \"$@\"\n";
    std::filesystem::permissions(bin + "/smbstatus", std::filesystem::perms::owner_all);
    lt::SmbClient client(server, "127.0.0.61");
    ASSERT_TRUE(client.ready());
    ASSERT_EQ(client.ask("open l orders.ldb rw rw lease-rwh"), "opened l lease-rwh");
    lt::Result r;
    std::thread counting([&] {
        r = lt::run_ldbusers({"--count", "--format=json", conf, db}, "", 60000, {"PATH=" + bin + ":/usr/bin:/bin"});
    });
    const auto until = [](const auto& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return done();
    };
    EXPECT_TRUE(until([&] { return std::filesystem::exists(asked); }));
    // The client goes, and its smbd with it.
    EXPECT_TRUE(client.ask("die").starts_with("dies at "));
    EXPECT_TRUE(until([&] {
        const auto status = lt::run("/usr/bin/smbstatus", {"-s", server.config(), "-L", "--json"});
        return status.code == 0 && status.out.find("orders.ldb") == std::string::npos;
    }));
    std::ofstream(go) << "";
    counting.join();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const auto j = nlohmann::json::parse(r.out, nullptr, false);
    EXPECT_EQ(j["users"], 0) << r.out;
    EXPECT_EQ(j["in_use"], false) << r.out;
    EXPECT_FALSE(j.contains("unseen")) << r.out;
}
