// ldbusers on the Linux file server of a real Samba server: a real SMB2/3
// client (impacket) takes user locks, holds leases and oplocks and opens a
// database alone, and ldbusers, run as a user runs it, must see each.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "ldbusers/model/open_handles.h"
#include "ldbusers/modes/platform_half.h"
#include "ldbusers/samba/samba_check.h"
#include "tests/ldbusers/system.h"
#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/samba/samba_server.h"

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;
namespace lu = quillmor::ldbusers;
namespace fs = std::filesystem;

namespace {

// orders.mdb and orders.ldb in the share, the lock file recording four
// computers PC-1 to PC-4 (slots 1 to 4).
void make_database(const lt::SambaServer& server) {
    lt::write_file(server.file("orders.mdb"), lf::make_header_page(lf::DatabaseFormat::Jet4));
    lt::write_file(server.file("orders.ldb"),
                   lf::make_lock_file({{"PC-1", "Admin"}, {"PC-2", "Admin"}, {"PC-3", "Admin"},
                                       {"PC-4", "Admin"}}));
}

// A share of a server with `share`'s extra lines, orders.mdb and its lock
// file in it, and one client connected to it.
struct ServedDatabase {
    ServedDatabase(const std::string& name, const std::string& share)
        : server(name, "", share), client((make_database(server), server)) {}
    lt::SambaServer server;
    lt::SmbClient client;
};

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
    ServedDatabase served("locks", "  veto oplock files = /*.ldb/*.laccdb/");
    ASSERT_EQ(served.server.failure(), "");
    ASSERT_TRUE(served.client.ready());
    auto& server = served.server;
    auto& client = served.client;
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
    ServedDatabase served("reader", "  veto oplock files = /*.ldb/*.laccdb/");
    ASSERT_EQ(served.server.failure(), "");
    ASSERT_TRUE(served.client.ready());
    auto& server = served.server;
    auto& client = served.client;
    ASSERT_EQ(client.ask("open a orders.ldb rw rwd none"), "opened a none");
    ASSERT_EQ(client.ask("lock a 2 exclusive"), "locked a 2");
    const std::string db = server.file("orders.mdb"), lock = server.file("orders.ldb");
    auto as_nobody = [&](const std::vector<std::string>& args) {
        std::vector<std::string> all{"--reuid=65534", "--regid=65534", "--clear-groups",
                                     lt::reachable_ldbusers()};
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
    // It cannot see other users' descriptors: it says so once, and the
    // opens are not known rather than none.
    const auto blind_once = [](const std::string& err) {
        return err.starts_with("ldbusers: cannot see who has the files open (only root, or a "
                               "program with CAP_SYS_PTRACE and CAP_DAC_READ_SEARCH, sees every "
                               "process's files; ") &&
               err.ends_with(" not seen): the answer may be incomplete\n") &&
               std::count(err.begin(), err.end(), '\n') == 1;
    };
    EXPECT_TRUE(blind_once(r.err)) << r.err;
    // The count it gives may be short: its own exit status says so.
    r = as_nobody({"--count", "--format=json", db, db});
    EXPECT_EQ(r.code, 8) << r.err;
    const std::string answer = R"({"path":")" + db + R"(","format":"jet4","lock_file":")" + lock +
                               R"(","connected":1,"in_use":true,"exclusive":null,"opens":null,)"
                               R"("users":1,"unseen":["processes"]})"
                               "\n";
    EXPECT_EQ(r.out, answer + answer);
    EXPECT_TRUE(blind_once(r.err)) << r.err;

    fs::permissions(lock, fs::perms::owner_read | fs::perms::owner_write);
    r = as_nobody({"--connected", "--format=csv", db});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("'" + lock + "': Permission denied"), std::string::npos) << r.err;
}

TEST(LdbusersSamba, ALeaseOnTheLockFileIsCountedAsAnOpenWithItsClient) {
    SKIP_WITHOUT_SAMBA();
    ServedDatabase served("lease", ""); // oplocks and leases as shipped
    ASSERT_EQ(served.server.failure(), "");
    ASSERT_TRUE(served.client.ready());
    auto& server = served.server;
    auto& client = served.client;
    ASSERT_EQ(client.ask("open l orders.ldb rw rwd lease-rwh"), "opened l lease-rwh");
    ASSERT_EQ(client.ask("open m orders.mdb rw rwd none"), "opened m none");

    const std::string db = server.file("orders.mdb"), lock = server.file("orders.ldb");
    const auto open_files = lu::open_files_snapshot(server.config());
    const auto h = open_files->of(db, lock);
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->samba);
    for (const lu::FileOpens* f : {&h->lock_file, &h->database}) {
        EXPECT_EQ(f->count, 1);
        EXPECT_FALSE(f->exclusive);
        EXPECT_EQ(f->clients, std::vector<std::string>{"127.0.0.1"});
        ASSERT_EQ(f->samba_opens.size(), 1u);
        EXPECT_EQ(f->samba_opens[0].client, "127.0.0.1");
    }

    // ldbusers sees nobody's lock, but the open: in use, with a warning
    // that names the client and the line to add to the share.
    const std::string conf = "--samba-config=" + server.config();
    // The client as the watch names it: its host name where this machine's
    // hosts file gives one.
    const std::optional<std::string> host = lu::host_name_of("127.0.0.1");
    const std::string named = host ? *host + " (127.0.0.1)" : "127.0.0.1";
    const std::string open_user = R"({"name":")" + host.value_or("127.0.0.1") +
                                  R"(","record":null,"computer":null,"login":null,"host":)" +
                                  (host ? "\"" + *host + "\"" : "null") +
                                  R"(,"address":"127.0.0.1","known_by":"samba-open","exclusive":)";
    auto r = lt::run_ldbusers({"--count", "--format=json", conf, db});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, R"({"path":")" + db + R"(","format":"jet4","lock_file":")" + lock +
                         R"(","connected":0,"in_use":true,"exclusive":false,"opens":1,)"
                         R"("users":1,"clients":["127.0.0.1"],"open_users":[)" + open_user + "false}]}"
                         "\n");
    EXPECT_EQ(r.err, "ldbusers: '" + db +
                         "': the lock file is open 1 time but no user lock is held: a client may "
                         "keep its user lock on its own machine under an oplock or lease "
                         "(127.0.0.1); on a Samba server add to the share: veto oplock files = "
                         "/*.ldb/*.laccdb/\n");
    r = lt::run_ldbusers({conf, db});
    EXPECT_EQ(r.out, "Record  Computer  Login  Connected  Suspect\n"
                     "     1  PC-1      Admin  no         no\n"
                     "     2  PC-2      Admin  no         no\n"
                     "     3  PC-3      Admin  no         no\n"
                     "     4  PC-4      Admin  no         no\n"
                     "In use: 1 open of the database, 1 open of the lock file (127.0.0.1)\n"
                     "Known by the open alone: " + named + "\n");

    // --wait-empty keeps waiting while the client has the files open, and
    // says for what; it ends once the client has closed them.
    r = lt::run_ldbusers({"--wait-empty", "--timeout=1", "--interval=0.2", conf, db});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err, "ldbusers: timed out after 1 s; still open: 1 open of the database, 1 open "
                     "of the lock file (127.0.0.1), by " + named + "\n");
    lt::Result waited;
    std::thread waiter([&] {
        waited = lt::run_ldbusers({"--wait-empty", "--timeout=60", "--interval=0.2", conf, db});
    });
    ASSERT_EQ(client.ask("close l"), "closed l");
    ASSERT_EQ(client.ask("close m"), "closed m");
    waiter.join();
    EXPECT_EQ(waited.code, 0) << waited.err;
    EXPECT_LT(waited.seconds, 30.0);
    const auto after = lu::processes_only_snapshot()->of(db, lock);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->lock_file.count + after->database.count, 0);
}

TEST(LdbusersSamba, AnExclusiveOpenOverSmbIsSeenAsExclusive) {
    SKIP_WITHOUT_SAMBA();
    lt::SambaServer server("exclusive");
    ASSERT_EQ(server.failure(), "");
    lt::write_file(server.file("alone.mdb"), lf::make_header_page(lf::DatabaseFormat::Jet4));
    lt::SmbClient client(server);
    ASSERT_TRUE(client.ready());
    ASSERT_EQ(client.ask("open x alone.mdb rw - none"), "opened x none");
    const auto open_files = lu::open_files_snapshot(server.config());
    const auto h = open_files->of(server.file("alone.mdb"), server.file("alone.ldb"));
    ASSERT_TRUE(h);
    EXPECT_EQ(h->database.count, 1);
    EXPECT_TRUE(h->database.exclusive);
    EXPECT_EQ(h->database.clients, std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(h->lock_file, lu::FileOpens{});
    // No lock file: in use, exclusively, as the answer of each mode says.
    const std::string db = server.file("alone.mdb");
    const std::string conf = "--samba-config=" + server.config();
    const std::optional<std::string> host = lu::host_name_of("127.0.0.1");
    const std::string named = host ? *host + " (127.0.0.1)" : "127.0.0.1";
    auto r = lt::run_ldbusers({"--format=json", conf, db});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, R"({"path":")" + db + R"(","format":null,"lock_file":null,"rows":[],)"
                         R"("in_use":true,"exclusive":true,"opens":0,"users":1,"clients":["127.0.0.1"],)"
                         R"("open_users":[{"name":")" + host.value_or("127.0.0.1") +
                         R"(","record":null,"computer":null,"login":null,"host":)" +
                         (host ? "\"" + *host + "\"" : "null") +
                         R"(,"address":"127.0.0.1","known_by":"samba-open","exclusive":true}]})"
                         "\n");
    // The one who keeps it to itself is in.
    r = lt::run_ldbusers({"--count", conf, db});
    EXPECT_EQ(r.out, "1\n");
    r = lt::run_ldbusers({conf, db});
    EXPECT_EQ(r.out, "Record  Computer  Login  Connected  Suspect\n"
                     "In use: an exclusive open of the database (127.0.0.1)\n"
                     "Known by the open alone: " + named + "\n");
    r = lt::run_ldbusers({"--wait-empty", "--timeout=0.5", "--interval=0.1", conf, db});
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.err, "ldbusers: timed out after 0.5 s; still open: an exclusive open of the "
                     "database (127.0.0.1), by " + named + "\n");

    // Once it is closed, nobody uses it: that is an answer too.
    ASSERT_EQ(client.ask("close x"), "closed x");
    r = lt::run_ldbusers({"--format=json", conf, db});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, R"({"path":")" + db + R"(","format":null,"lock_file":null,"rows":[],)"
                         R"("in_use":false,"exclusive":false,"opens":0,"users":0})"
                         "\n");
    r = lt::run_ldbusers({"--count", conf, db});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "0\n");
}

TEST(LdbusersSamba, UnderKernelOplocksAReadWaitsForTheClientToAnswerTheBreak) {
    SKIP_WITHOUT_SAMBA();
    ServedDatabase served("kernel_oplocks", "  kernel oplocks = yes");
    ASSERT_EQ(served.server.failure(), "");
    ASSERT_TRUE(served.client.ready());
    auto& server = served.server;
    auto& client = served.client;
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
        bool suspect; // the lock file was left behind by a client that broke off a commit
        int exit_status;
        std::vector<const char*> says;
    };
    const Case cases[] = {
        {"check_shipped", "", false, 4,
         {"ok: share [data] has posix locking = yes",
          "warning: share [data] grants oplocks and leases on lock files: a client alone in a "
          "database may keep its user lock on its own machine, unseen here; add to the share: "
          "veto oplock files = /*.ldb/*.laccdb/",
          "ok: the lock file '"}},
        {"check_veto", "  veto oplock files = /*.ldb/*.laccdb/", false, 0,
         {"ok: share [data] grants no oplock or lease on orders.ldb",
          "ok: share [data]'s users may create and delete files in '"}},
        {"check_posix", "  posix locking = no\n  veto oplock files = /*.ldb/", false, 5,
         {"error: share [data] has posix locking = no: its clients' locks stay inside Samba and "
          "no program on this server can see them"}},
        {"check_suspect", "  veto oplock files = /*.ldb/*.laccdb/", true, 4,
         {"warning: the lock file '", "' was left behind by a client that did not close the "
                                      "database, with a suspect entry: record 2 (PC-2)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // testparm reads the configuration; no smbd needs to run.
        lt::SambaServer server(c.name, "", c.share, false);
        ASSERT_EQ(server.failure(), "");
        make_database(server);
        if (c.suspect)
            lt::write_file(server.file("orders.mdb"),
                           lf::make_header_page(lf::DatabaseFormat::Jet4,
                                                {{2, lf::kCommitInProgressEntry}}));
        const auto r = lt::run_ldbusers(
            {"--check", "--samba-config=" + server.config(), server.file("orders.mdb")});
        EXPECT_EQ(r.code, c.exit_status) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        // One finding a line, each with its severity first, then the
        // database; the findings below are looked for without it.
        const std::string named = "'" + server.file("orders.mdb") + "': ";
        std::string findings;
        std::size_t at = 0;
        while (at < r.out.size()) {
            const std::string line = r.out.substr(at, r.out.find('\n', at) - at);
            const std::size_t colon = line.find(": ");
            EXPECT_TRUE(line.starts_with("ok: ") || line.starts_with("warning: ") ||
                        line.starts_with("error: "))
                << line;
            EXPECT_EQ(line.substr(colon + 2, named.size()), named) << line;
            findings += line.substr(0, colon + 2) + line.substr(colon + 2 + named.size()) + "\n";
            at += line.size() + 1;
        }
        for (const char* line : c.says)
            EXPECT_NE(findings.find(line), std::string::npos) << line << "\n" << r.out;
    }
    // A database that no share holds is said to be so, and checked as a file.
    lt::SambaServer server("check_outside", "", "", false);
    ASSERT_EQ(server.failure(), "");
    const std::string outside = lt::scratch_folder("samba_check_outside_db");
    lt::write_file(outside + "/else.mdb", lf::make_header_page(lf::DatabaseFormat::Jet4));
    const auto r =
        lt::run_ldbusers({"--check", "--samba-config=" + server.config(), outside + "/else.mdb"});
    EXPECT_NE(r.out.find("warning: '" + outside + "/else.mdb': no share of " + server.config() +
                         " holds it; checked as a plain file\n"),
              std::string::npos)
        << r.out;
}
