// Who is in a database served by a real Samba server, in every answer: a
// client alone under a lease, whose user lock stays on its machine; a
// client whose lock stays inside Samba (posix locking = no); a backup
// program's shared read; the hidden client named by its host name; and a
// lock file deleted under a client that holds it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/samba/samba_server.h"
#include "tests/ldbusers/watch_process.h"

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;
namespace fs = std::filesystem;

namespace {

// orders.mdb and orders.ldb in the share, recording PC-1, PC-2 and
// WAREHOUSE-2 (records 1 to 3).
void make_database(const lt::SambaServer& server) {
    lt::write_file(server.file("orders.mdb"), lf::make_header_page(lf::DatabaseFormat::Jet4));
    lt::write_file(server.file("orders.ldb"),
                   lf::make_lock_file({{"PC-1", "Admin"}, {"PC-2", "Admin"}, {"WAREHOUSE-2", "Clerk"}}));
}

// A hosts file beside the server's configuration that calls the client
// address 127.0.0.2 warehouse-2, which ldbusers_own_hosts shows to
// ldbusers' mount namespace alone; its path.
std::string warehouse_hosts(const lt::SambaServer& server) {
    const std::string hosts = fs::path(server.config()).parent_path() / "hosts";
    std::ofstream(hosts) << "127.0.0.1 localhost\n127.0.0.2 warehouse-2.branch.test warehouse-2\n";
    return hosts;
}

// The next json event of a watch, or null at the deadline.
nlohmann::json next_event(lt::WatchProcess& watch) {
    std::string line;
    if (!watch.line(line))
        return nullptr;
    return nlohmann::json::parse(line, nullptr, false);
}

} // namespace

TEST(SambaUsersIn, ALoneLeasedClientIsCountedByEveryAnswer) {
    SKIP_WITHOUT_SAMBA();
    lt::SambaServer server("users_lease"); // leases and oplocks as shipped
    ASSERT_EQ(server.failure(), "");
    make_database(server);
    lt::SmbClient client(server);
    ASSERT_TRUE(client.ready());
    const std::string db = server.file("orders.mdb"), conf = "--samba-config=" + server.config();
    lt::WatchProcess watch({lt::ldbusers_program(), "--watch", "-r", "--format=json", "--utc",
                            "--interval=0.2", conf, server.folder()});
    ASSERT_TRUE(watch.started());
    // A lock file with nobody in is no use: the first event is the client's.
    ASSERT_EQ(client.ask("open l orders.ldb rw rwd lease-rwh"), "opened l lease-rwh");
    // The client holds its lock under the lease, so no lock reaches the
    // server; its open makes it one user all the same.
    auto r = lt::run_ldbusers({"--count", conf, db});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "1\n");
    EXPECT_NE(r.err.find("veto oplock files"), std::string::npos) << r.err;
    r = lt::run_ldbusers({"-r", "--count", conf, server.folder()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "1 " + db + "\n1 total\n");
    r = lt::run_ldbusers({"-r", "--format=prometheus", conf, server.folder()});
    EXPECT_NE(r.out.find("ldbusers_users{database=\"" + db + "\"} 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ldbusers_connected_users{database=\"" + db + "\"} 0\n"), std::string::npos)
        << r.out;

    auto e = next_event(watch);
    EXPECT_EQ(e["event"], "in-use") << e;
    e = next_event(watch);
    EXPECT_EQ(e["event"], "connected") << e;
    EXPECT_EQ(e["record"], nullptr) << e;
    // Its name where its address has one (this machine's hosts file names
    // 127.0.0.1), else the address; no record bears that name.
    const auto client_name = e["computer"];
    EXPECT_TRUE(client_name == "localhost" || client_name == "127.0.0.1") << e;
    EXPECT_EQ(e["login"], nullptr) << e;
    EXPECT_EQ(e["known_by"], "samba-open") << e;
    ASSERT_EQ(client.ask("close l"), "closed l");
    e = next_event(watch);
    EXPECT_EQ(e["event"], "disconnected") << e;
    EXPECT_EQ(e["computer"], client_name) << e;
    EXPECT_EQ(e["known_by"], "samba-open") << e;
    e = next_event(watch);
    EXPECT_EQ(e["event"], "not-in-use") << e;
    // In again: an event again, but the warning was told once.
    ASSERT_EQ(client.ask("open m orders.ldb rw rwd lease-rwh"), "opened m lease-rwh");
    e = next_event(watch);
    EXPECT_EQ(e["event"], "in-use") << e;
    e = next_event(watch);
    EXPECT_EQ(e["event"], "connected") << e;
    EXPECT_EQ(watch.stop(), 0);
    const std::string& err = watch.errors();
    const auto first = err.find("veto oplock files");
    ASSERT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find("veto oplock files", first + 1), std::string::npos) << err;
}

// A lock that Samba holds is held, whether it stays inside Samba or also
// reaches the file, where it is seen both ways and counted once; only the
// lock that stays inside gets the advice, which names its cause.
TEST(SambaUsersIn, ALockKeptInsideSambaIsHeldAndTheAdviceNamesPosixLocking) {
    SKIP_WITHOUT_SAMBA();
    struct Case {
        const char* name;
        const char* share;
        bool advice;
    };
    const Case cases[] = {
        {"users_posix_no", "  posix locking = no\n  veto oplock files = /*.ldb/", true},
        {"users_posix_yes", "  veto oplock files = /*.ldb/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lt::SambaServer server(c.name, "", c.share);
        ASSERT_EQ(server.failure(), "");
        make_database(server);
        lt::SmbClient client(server);
        ASSERT_TRUE(client.ready());
        ASSERT_EQ(client.ask("open a orders.ldb rw rwd none"), "opened a none");
        ASSERT_EQ(client.ask("lock a 2 exclusive"), "locked a 2");
        const std::string db = server.file("orders.mdb"), conf = "--samba-config=" + server.config();
        auto r = lt::run_ldbusers({"--connected", "--format=csv", conf, db});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "database,record,computer,login,connected,suspect\r\n" + db +
                             ",2,PC-2,Admin,yes,no\r\n");
        EXPECT_EQ(r.err.find("posix locking = no") != std::string::npos, c.advice) << r.err;
        EXPECT_EQ(r.err.find("lease"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("veto oplock files"), std::string::npos) << r.err;
        r = lt::run_ldbusers({"--count", conf, db});
        EXPECT_EQ(r.out, "1\n");
        r = lt::run_ldbusers({"--count", "--format=json", conf, db});
        const auto j = nlohmann::json::parse(r.out, nullptr, false);
        EXPECT_EQ(j["connected"], 1) << r.out;
        EXPECT_EQ(j["opens"], 1) << r.out;
        // Its lock let go, the client still has the lock file open: it is
        // in by its open alone, a row of its own named by its machine.
        ASSERT_EQ(client.ask("unlock a 2"), "unlocked a 2");
        r = lt::run_ldbusers({"--connected", "--format=csv", conf, db});
        const std::string header = "database,record,computer,login,connected,suspect\r\n";
        EXPECT_TRUE(r.out == header + db + ",,localhost,,yes,no\r\n" ||
                    r.out == header + db + ",,127.0.0.1,,yes,no\r\n")
            << r.out;
    }
}

// A backup program's read of a database, sharing everything, makes no lock
// file: no user, not exclusive, not in use.
TEST(SambaUsersIn, ABackupProgramsSharedReadIsNotExclusive) {
    SKIP_WITHOUT_SAMBA();
    lt::SambaServer server("users_backup");
    ASSERT_EQ(server.failure(), "");
    lt::write_file(server.file("alone.mdb"), lf::make_header_page(lf::DatabaseFormat::Jet4));
    lt::SmbClient client(server);
    ASSERT_TRUE(client.ready());
    // Reading, sharing reading, writing and deleting: Samba's "RWD", "R".
    ASSERT_EQ(client.ask("open b alone.mdb r rwd none"), "opened b none");
    const std::string db = server.file("alone.mdb"), conf = "--samba-config=" + server.config();
    auto r = lt::run_ldbusers({"--format=json", conf, db});
    EXPECT_EQ(r.code, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out, nullptr, false);
    EXPECT_EQ(j["in_use"], false) << r.out;
    EXPECT_EQ(j["exclusive"], false) << r.out;
    EXPECT_EQ(j["users"], 0) << r.out;
    r = lt::run_ldbusers({"--count", conf, db});
    EXPECT_EQ(r.out, "0\n");
    // One that shares reading alone keeps writers out, not readers: not
    // exclusive either; one that shares nothing is.
    ASSERT_EQ(client.ask("close b"), "closed b");
    ASSERT_EQ(client.ask("open c alone.mdb rw r none"), "opened c none");
    r = lt::run_ldbusers({"--format=json", conf, db});
    EXPECT_EQ(nlohmann::json::parse(r.out, nullptr, false)["exclusive"], false) << r.out;
    ASSERT_EQ(client.ask("close c"), "closed c");
    ASSERT_EQ(client.ask("open d alone.mdb rw - none"), "opened d none");
    r = lt::run_ldbusers({"--format=json", conf, db});
    EXPECT_EQ(nlohmann::json::parse(r.out, nullptr, false)["exclusive"], true) << r.out;
    r = lt::run_ldbusers({"-r", "--count", conf, server.folder()});
    EXPECT_EQ(r.out, "1 " + db + "\n1 total\n");
}

// The client comes from 127.0.0.2, which a hosts file that only
// ldbusers' mount namespace sees calls warehouse-2: the record of that
// computer is who is in, though its lock stays on its machine.
TEST(SambaUsersIn, TheHiddenClientIsNamedByItsHostName) {
    SKIP_WITHOUT_SAMBA();
    lt::SambaServer server("users_named");
    ASSERT_EQ(server.failure(), "");
    make_database(server);
    lt::SmbClient client(server, "127.0.0.2");
    ASSERT_TRUE(client.ready());
    ASSERT_EQ(client.ask("open l orders.ldb rw rwd lease-rwh"), "opened l lease-rwh");
    const std::string hosts = warehouse_hosts(server);
    const std::string own_hosts = lt::program_folder() + "ldbusers_own_hosts";
    const std::string db = server.file("orders.mdb"), conf = "--samba-config=" + server.config();
    lt::WatchProcess watch({own_hosts, hosts, lt::ldbusers_program(), "--watch", "--format=json",
                            "--interval=0.2", conf, db});
    ASSERT_TRUE(watch.started());
    auto e = next_event(watch);
    ASSERT_EQ(e["event"], "in-use") << e << watch.errors();
    e = next_event(watch);
    EXPECT_EQ(e["event"], "connected") << e;
    EXPECT_EQ(e["record"], 3) << e;
    EXPECT_EQ(e["computer"], "WAREHOUSE-2") << e;
    EXPECT_EQ(e["login"], "Clerk") << e;
    EXPECT_EQ(e["known_by"], "samba-open") << e;
    EXPECT_EQ(watch.stop(), 0);
    // Outside that namespace the address has no name: it is given as it is.
    lt::WatchProcess plain({lt::ldbusers_program(), "--watch", "--format=json", "--interval=0.2",
                            conf, db});
    next_event(plain);
    e = next_event(plain);
    EXPECT_EQ(e["record"], nullptr) << e;
    EXPECT_EQ(e["computer"], "127.0.0.2") << e;
    EXPECT_EQ(plain.stop(), 0);
}

// The one-shot answers name the hidden client as the watch does: the
// table's note, csv's row, json's "open_users" and --wait-empty's message,
// from a hosts file that only ldbusers' mount namespace sees; outside it
// the address stands for the client.
TEST(SambaUsersIn, EveryOneShotAnswerNamesTheHiddenClientAsTheWatchDoes) {
    SKIP_WITHOUT_SAMBA();
    lt::SambaServer server("users_named_once");
    ASSERT_EQ(server.failure(), "");
    make_database(server);
    lt::SmbClient client(server, "127.0.0.2");
    ASSERT_TRUE(client.ready());
    ASSERT_EQ(client.ask("open l orders.ldb rw rwd lease-rwh"), "opened l lease-rwh");
    const std::string hosts = warehouse_hosts(server);
    const std::string own_hosts = lt::program_folder() + "ldbusers_own_hosts";
    const std::string db = server.file("orders.mdb"), conf = "--samba-config=" + server.config();
    const auto named = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {hosts, lt::ldbusers_program()});
        return lt::run(own_hosts, args);
    };
    const std::string who = "WAREHOUSE-2 (record 3, warehouse-2.branch.test, 127.0.0.2)";
    auto r = named({conf, "--connected", db});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Record  Computer  Login  Connected  Suspect\n"
                     "In use: 1 open of the lock file (127.0.0.2)\n"
                     "Known by the open alone: " + who + "\n");
    r = named({conf, "--connected", "--format=csv", db});
    EXPECT_EQ(r.out, "database,record,computer,login,connected,suspect\r\n" + db +
                         ",3,WAREHOUSE-2,Clerk,yes,no\r\n");
    r = named({conf, "--format=json", db});
    auto j = nlohmann::json::parse(r.out, nullptr, false);
    EXPECT_EQ(j["users"], 1) << r.out;
    EXPECT_EQ(j["clients"], nlohmann::json({"127.0.0.2"})) << r.out;
    EXPECT_EQ(j["open_users"], nlohmann::json::parse(R"([{"name":"WAREHOUSE-2","record":3,
        "computer":"WAREHOUSE-2","login":"Clerk","host":"warehouse-2.branch.test",
        "address":"127.0.0.2","known_by":"samba-open","exclusive":false}])"))
        << r.out;
    r = named({conf, "--wait-empty", "--timeout=0.5", "--interval=0.1", db});
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_EQ(r.err, "ldbusers: timed out after 0.5 s; still open: 1 open of the lock file "
                     "(127.0.0.2), by " + who + "\n");
    // Outside that namespace the address has no name: it is given as it is.
    r = lt::run_ldbusers({conf, "--connected", "--format=csv", db});
    EXPECT_EQ(r.out, "database,record,computer,login,connected,suspect\r\n" + db +
                         ",,127.0.0.2,,yes,no\r\n");
    r = lt::run_ldbusers({conf, "--format=json", db});
    j = nlohmann::json::parse(r.out, nullptr, false);
    EXPECT_EQ(j["open_users"], nlohmann::json::parse(R"([{"name":"127.0.0.2","record":null,
        "computer":null,"login":null,"host":null,"address":"127.0.0.2","known_by":"samba-open",
        "exclusive":false}])"))
        << r.out;
}

// A lock file deleted on the server while a client holds its lock in it
// and has the database open: the client is still in, and a second client's
// new lock file of that name is another file, its user beside the first,
// however Samba lists the two under one name, in every run alike.
TEST(SambaUsersIn, ALockFileDeletedUnderAClientStillHoldsItsUser) {
    SKIP_WITHOUT_SAMBA();
    lt::SambaServer server("users_deleted", "", "  veto oplock files = /*.ldb/");
    ASSERT_EQ(server.failure(), "");
    make_database(server);
    lt::SmbClient first(server);
    ASSERT_TRUE(first.ready());
    ASSERT_EQ(first.ask("open l orders.ldb rw rwd none"), "opened l none");
    ASSERT_EQ(first.ask("lock l 2 exclusive"), "locked l 2");
    ASSERT_EQ(first.ask("open d orders.mdb rw rwd none"), "opened d none");
    const std::string db = server.file("orders.mdb"), lock = server.file("orders.ldb");
    const std::string conf = "--samba-config=" + server.config();
    ASSERT_EQ(unlink(lock.c_str()), 0);
    auto r = lt::run_ldbusers({"--count", conf, db});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "1\n");
    auto j = nlohmann::json::parse(lt::run_ldbusers({"--format=json", conf, db}).out, nullptr, false);
    EXPECT_EQ(j["lock_file"], lock) << j;
    EXPECT_EQ(j["lock_file_deleted"], true) << j;
    EXPECT_EQ(j["in_use"], true) << j;
    ASSERT_EQ(j["rows"].size(), 3u) << j;
    EXPECT_EQ(j["rows"][1]["computer"], "PC-2") << j;
    EXPECT_EQ(j["rows"][1]["connected"], true) << j;

    lt::write_file(lock, lf::make_lock_file({{"PC-9", "Admin"}}));
    lt::SmbClient second(server);
    ASSERT_TRUE(second.ready());
    ASSERT_EQ(second.ask("open m orders.ldb rw rwd none"), "opened m none");
    ASSERT_EQ(second.ask("lock m 1 exclusive"), "locked m 1");
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        r = lt::run_ldbusers({"--count", conf, db});
        EXPECT_EQ(r.out, "2\n") << r.err;
        j = nlohmann::json::parse(lt::run_ldbusers({"--count", "--format=json", conf, db}).out, nullptr, false);
        EXPECT_EQ(j["connected"], 2) << j;
        EXPECT_EQ(j["users"], 2) << j;
        EXPECT_EQ(j["opens"], 1) << j;
    }
    j = nlohmann::json::parse(lt::run_ldbusers({"--format=json", conf, db}).out, nullptr, false);
    EXPECT_EQ(j["rows"], nlohmann::json::parse(
                             R"([{"record":1,"computer":"PC-9","login":"Admin","connected":true,"suspect":false}])"))
        << j;
    EXPECT_EQ(j["deleted_lock_file_rows"],
              nlohmann::json::parse(R"([{"record":2,"computer":"PC-2","login":"Admin","connected":true,"suspect":false}])"))
        << j;
    EXPECT_FALSE(j.contains("open_users")) << j;
}

// A client alone under a lease keeps its lock on its machine: with its lock
// file deleted under it, its open of the deleted file still makes it a
// user, named by its address.
TEST(SambaUsersIn, ALeasedClientOfADeletedLockFileIsStillIn) {
    SKIP_WITHOUT_SAMBA();
    lt::SambaServer server("users_deleted_lease");
    ASSERT_EQ(server.failure(), "");
    make_database(server);
    lt::SmbClient client(server);
    ASSERT_TRUE(client.ready());
    ASSERT_EQ(client.ask("open l orders.ldb rw rwd lease-rwh"), "opened l lease-rwh");
    const std::string db = server.file("orders.mdb"), lock = server.file("orders.ldb");
    const std::string conf = "--samba-config=" + server.config();
    ASSERT_EQ(unlink(lock.c_str()), 0);
    auto r = lt::run_ldbusers({"--count", conf, db});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "1\n");
    const auto j = nlohmann::json::parse(lt::run_ldbusers({"--format=json", conf, db}).out, nullptr, false);
    EXPECT_EQ(j["lock_file"], lock) << j;
    EXPECT_EQ(j["lock_file_deleted"], true) << j;
    EXPECT_EQ(j["in_use"], true) << j;
    ASSERT_EQ(j["open_users"].size(), 1u) << j;
    EXPECT_EQ(j["open_users"][0]["address"], "127.0.0.1") << j;
    EXPECT_EQ(j["open_users"][0]["known_by"], "samba-open") << j;
    ASSERT_EQ(client.ask("close l"), "closed l");
    r = lt::run_ldbusers({"--count", conf, db});
    EXPECT_EQ(r.out, "0\n");
}
