// ldbusers on the Linux file server of a real Samba server: a real SMB2/3
// client (impacket) takes user locks, holds leases and oplocks and opens a
// database alone, and ldbusers, run as a user runs it, must see each.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "ldbusers/open_handles.h"
#include "ldbusers/samba_check.h"
#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/samba/samba_server.h"

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;
namespace lu = quillmor::ldbusers;
namespace fs = std::filesystem;

namespace {

#define SKIP_WITHOUT_SAMBA()                                                                       \
    do {                                                                                           \
        std::string why;                                                                           \
        if (!lt::samba_available(why))                                                             \
            GTEST_SKIP() << why;                                                                   \
    } while (false)

// orders.mdb and orders.ldb in the share, the lock file recording four
// computers PC-1 to PC-4 (slots 1 to 4).
void make_database(const lt::SambaServer& server) {
    lt::write_file(server.file("orders.mdb"), lf::make_header_page(lf::DatabaseFormat::Jet4));
    lt::write_file(server.file("orders.ldb"),
                   lf::make_lock_file({{"PC-1", "Admin"}, {"PC-2", "Admin"}, {"PC-3", "Admin"},
                                       {"PC-4", "Admin"}}));
}

std::string csv_rows(const std::string& server_file, const std::vector<int>& slots) {
    std::string out = "database,record,computer,login,connected,suspect\r\n";
    for (int slot : slots)
        out += server_file + "," + std::to_string(slot) + ",PC-" + std::to_string(slot) +
               ",Admin,yes,no\r\n";
    return out;
}

// Polls `f` until it holds or the deadline (the server closes a handle
// after it has answered the client).
template <typename F>
bool eventually(F f, std::chrono::seconds bound = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (f())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        struct timespec pause {0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
}

} // namespace

TEST(LdbusersSamba, LocksTakenOverSmbAreSeenAndTheirReleaseToo) {
    SKIP_WITHOUT_SAMBA();
    // No oplock on lock files, so that the client sends every lock.
    lt::SambaServer server("locks", "", "  veto oplock files = /*.ldb/*.laccdb/");
    ASSERT_EQ(server.failure(), "");
    make_database(server);
    lt::SmbClient client(server);
    ASSERT_TRUE(client.ready());
    // Each kind of lock from each kind of open: a shared lock is seen as
    // well as an exclusive one.
    struct Hold {
        const char* id;
        const char* access;
        int slot;
        const char* kind;
    };
    const Hold holds[] = {{"a", "rw", 1, "exclusive"}, {"b", "r", 2, "shared"},
                          {"c", "rw", 3, "shared"}, {"d", "r", 4, "exclusive"}};
    for (const Hold& h : holds) {
        ASSERT_EQ(client.ask(std::string("open ") + h.id + " orders.ldb " + h.access + " rwd none"),
                  std::string("opened ") + h.id + " none");
        ASSERT_EQ(client.ask(std::string("lock ") + h.id + " " + std::to_string(h.slot) + " " +
                             h.kind),
                  std::string("locked ") + h.id + " " + std::to_string(h.slot));
    }
    const std::string db = server.file("orders.mdb");
    auto r = lt::run_ldbusers({"--connected", "--format=csv", db});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, csv_rows(db, {1, 2, 3, 4}));

    ASSERT_EQ(client.ask("unlock b 2"), "unlocked b 2");
    ASSERT_EQ(client.ask("close d"), "closed d");
    r = lt::run_ldbusers({"--connected", "--format=csv", db});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, csv_rows(db, {1, 3}));
}

// ldbusers run by an account other than root ("nobody"), which may read the
// lock file or not, while a client holds a user lock over SMB: it never
// needs more than reading, and a file it may not read is named with the
// system's reason.
TEST(LdbusersSamba, AnAccountThatMayOnlyReadSeesTheLocksAndOneThatMayNotIsToldWhy) {
    SKIP_WITHOUT_SAMBA();
    lt::SambaServer server("reader", "", "  veto oplock files = /*.ldb/*.laccdb/");
    ASSERT_EQ(server.failure(), "");
    make_database(server);
    lt::SmbClient client(server);
    ASSERT_TRUE(client.ready());
    ASSERT_EQ(client.ask("open a orders.ldb rw rwd none"), "opened a none");
    ASSERT_EQ(client.ask("lock a 2 exclusive"), "locked a 2");
    const std::string db = server.file("orders.mdb"), lock = server.file("orders.ldb");
    auto as_nobody = [&](const std::vector<std::string>& args) {
        std::vector<std::string> all{"--reuid=65534", "--regid=65534", "--clear-groups",
                                     lt::ldbusers_program()};
        all.insert(all.end(), args.begin(), args.end());
        return lt::run("/usr/bin/setpriv", all);
    };
    fs::permissions(db, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
    fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write |
                              fs::perms::group_read | fs::perms::others_read);
    auto r = as_nobody({"--connected", "--format=csv", db});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, csv_rows(db, {2}));

    fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write);
    r = as_nobody({"--connected", "--format=csv", db});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("'" + lock + "': Permission denied"), std::string::npos) << r.err;
}

TEST(LdbusersSamba, ALeaseOnTheLockFileIsCountedAsAnOpenWithItsClient) {
    SKIP_WITHOUT_SAMBA();
    lt::SambaServer server("lease"); // oplocks and leases as shipped
    ASSERT_EQ(server.failure(), "");
    make_database(server);
    lt::SmbClient client(server);
    ASSERT_TRUE(client.ready());
    ASSERT_EQ(client.ask("open l orders.ldb rw rwd lease-rwh"), "opened l lease-rwh");
    ASSERT_EQ(client.ask("open m orders.mdb rw rwd none"), "opened m none");

    const std::string db = server.file("orders.mdb"), lock = server.file("orders.ldb");
    lu::SambaLookup samba(server.config());
    const auto h = lu::open_handles(db, lock, &samba);
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->samba);
    EXPECT_EQ(h->lock_file, (lu::FileOpens{1, false, true, {"127.0.0.1"}}));
    EXPECT_EQ(h->database, (lu::FileOpens{1, false, false, {"127.0.0.1"}}));

    ASSERT_EQ(client.ask("close l"), "closed l");
    ASSERT_EQ(client.ask("close m"), "closed m");
    EXPECT_TRUE(eventually([&] {
        const auto after = lu::open_handles(db, lock, static_cast<lu::SambaLookup*>(nullptr));
        return after && after->lock_file.count == 0 && after->database.count == 0;
    }));
}

TEST(LdbusersSamba, AnExclusiveOpenOverSmbIsSeenAsExclusive) {
    SKIP_WITHOUT_SAMBA();
    lt::SambaServer server("exclusive");
    ASSERT_EQ(server.failure(), "");
    lt::write_file(server.file("alone.mdb"), lf::make_header_page(lf::DatabaseFormat::Jet4));
    lt::SmbClient client(server);
    ASSERT_TRUE(client.ready());
    ASSERT_EQ(client.ask("open x alone.mdb rw - none"), "opened x none");
    lu::SambaLookup samba(server.config());
    const auto h = lu::open_handles(server.file("alone.mdb"), server.file("alone.ldb"), &samba);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->database, (lu::FileOpens{1, true, false, {"127.0.0.1"}}));
    EXPECT_EQ(h->lock_file, lu::FileOpens{});
}

TEST(LdbusersSamba, UnderKernelOplocksAReadWaitsForTheClientToAnswerTheBreak) {
    SKIP_WITHOUT_SAMBA();
    lt::SambaServer server("kernel_oplocks", "", "  kernel oplocks = yes");
    ASSERT_EQ(server.failure(), "");
    make_database(server);
    lt::SmbClient client(server);
    ASSERT_TRUE(client.ready());
    ASSERT_EQ(client.ask("open b orders.ldb rw rwd batch"), "opened b batch");
    ASSERT_EQ(client.ask("lock b 3 exclusive"), "locked b 3");
    // The client answers the break that ldbusers' open starts.
    ASSERT_TRUE(client.send("await-break 30"));
    const std::string db = server.file("orders.mdb");
    const auto r = lt::run_ldbusers({"--connected", "--format=csv", db});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, csv_rows(db, {3}));
    std::string acked;
    ASSERT_TRUE(client.next_line(acked));
    EXPECT_TRUE(acked.starts_with("acked b ")) << acked;
}

TEST(LdbusersSamba, CheckFindsWhatHidesTheLocksOfEachShare) {
    SKIP_WITHOUT_SAMBA();
    struct Case {
        const char* name;
        const char* share;
        lu::Severity worst;
        const char* says;
    };
    const Case cases[] = {
        {"check_shipped", "", lu::Severity::Warning,
         "warning: share [data] grants oplocks and leases on lock files"},
        {"check_veto", "  veto oplock files = /*.ldb/*.laccdb/", lu::Severity::Ok,
         "ok: share [data] grants no oplock or lease on orders.ldb"},
        {"check_posix", "  posix locking = no", lu::Severity::Error,
         "error: share [data] has posix locking = no"},
    };
    for (const Case& c : cases) {
        // testparm reads the configuration; no server needs to run for it.
        lt::SambaServer server(c.name, "", c.share);
        ASSERT_EQ(server.failure(), "");
        make_database(server);
        const auto findings = lu::check_database(server.file("orders.mdb"), server.config(),
                                                 server.file("orders.ldb"), {});
        std::string all;
        for (const auto& f : findings)
            all += lu::finding_line(f) + "\n";
        EXPECT_EQ(lu::worst(findings), c.worst) << all;
        EXPECT_NE(all.find(c.says), std::string::npos) << all;
        if (c.worst == lu::Severity::Warning)
            EXPECT_NE(all.find("add to the share: veto oplock files = /*.ldb/*.laccdb/"),
                      std::string::npos)
                << all;
    }
}
