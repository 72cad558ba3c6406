// ldbusers --check against the configurations that Debian's testparm reads:
// the lock file it judges is the one the library names, whether or not it
// exists yet; a database on no share, a configuration that cannot be read
// and a read-only share are said once each, in one line format.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/samba/samba_server.h"

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = std::min(text.find('\n', at), text.size());
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

bool has_line(const std::string& text, const std::string& line) {
    for (const std::string& l : lines_of(text))
        if (l == line)
            return true;
    return false;
}

std::string check_run(const lt::SambaServer& server, const std::vector<std::string>& databases,
                      int& code) {
    std::vector<std::string> args{"--check", "--samba-config=" + server.config()};
    args.insert(args.end(), databases.begin(), databases.end());
    const auto r = lt::run_ldbusers(args);
    EXPECT_EQ(r.err, "");
    code = r.code;
    return r.out;
}

} // namespace

// The newer format's database before any client has made its lock file:
// the share vetoes oplocks on .laccdb files, and that is what counts.
TEST(SambaCheck, ANewerDatabaseWithNoLockFileYetIsJudgedByTheLockFileItWillHave) {
    SKIP_WITHOUT_SAMBA();
    struct Case {
        const char* name;
        const char* database;
        lf::DatabaseFormat format;
        const char* veto;
        int exit_status;
        const char* says; // after "SEVERITY: 'PATH': "
    };
    const Case cases[] = {
        {"check_laccdb_veto", "sales.accdb", lf::DatabaseFormat::Newer, "/*.laccdb/", 0,
         "ok: share [data] grants no oplock or lease on sales.laccdb: clients send their user "
         "locks to the server"},
        {"check_accde_veto", "sales.accde", lf::DatabaseFormat::Newer, "/*.laccdb/", 0,
         "ok: share [data] grants no oplock or lease on sales.laccdb: clients send their user "
         "locks to the server"},
        {"check_mdb_veto_ldb", "orders.mdb", lf::DatabaseFormat::Jet4, "/*.ldb/", 0,
         "ok: share [data] grants no oplock or lease on orders.ldb: clients send their user "
         "locks to the server"},
        {"check_mde_veto_other", "orders.mde", lf::DatabaseFormat::Jet4, "/*.laccdb/", 4,
         "warning: share [data] grants oplocks and leases on lock files"},
        {"check_mda_veto_ldb", "tools.mda", lf::DatabaseFormat::Jet3, "/*.ldb/", 0,
         "ok: share [data] grants no oplock or lease on tools.ldb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lt::SambaServer server(c.name, "", std::string("  veto oplock files = ") + c.veto, false);
        ASSERT_EQ(server.failure(), "");
        const std::string db = server.file(c.database);
        lt::write_file(db, lf::make_header_page(c.format));
        int code = -1;
        const std::string out = check_run(server, {db}, code);
        EXPECT_EQ(code, c.exit_status) << out;
        const std::string says(c.says);
        const std::string severity = says.substr(0, says.find(": ") + 2);
        const std::string expected = severity + "'" + db + "': " + says.substr(severity.size());
        EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
        EXPECT_EQ(out.find(".mdb.ldb"), std::string::npos) << out;
        EXPECT_EQ(out.find(".accdb.ldb"), std::string::npos) << out;
    }
}

// Every line is "SEVERITY: 'DATABASE': FINDING", with one database as with
// several: those of each database are the lines it gets alone.
TEST(SambaCheck, OneLineFormatForOneDatabaseAndForSeveral) {
    SKIP_WITHOUT_SAMBA();
    lt::SambaServer server("check_format", "", "", false);
    ASSERT_EQ(server.failure(), "");
    const std::string orders = server.file("orders.mdb"), sales = server.file("sales.accdb");
    lt::write_file(orders, lf::make_header_page(lf::DatabaseFormat::Jet4));
    lt::write_file(server.file("orders.ldb"), lf::make_lock_file({{"PC-1", "Admin"}}));
    lt::write_file(sales, lf::make_header_page(lf::DatabaseFormat::Newer));
    int alone_orders = 0, alone_sales = 0, both = 0;
    const std::string a = check_run(server, {orders}, alone_orders);
    const std::string b = check_run(server, {sales}, alone_sales);
    const std::string ab = check_run(server, {orders, sales}, both);
    EXPECT_EQ(ab, a + b);
    EXPECT_EQ(both, std::max(alone_orders, alone_sales));
    for (const std::string& line : lines_of(ab)) {
        const bool severity = line.starts_with("ok: '") || line.starts_with("warning: '") ||
                              line.starts_with("error: '");
        const std::string rest = line.substr(line.find(": ") + 2);
        EXPECT_TRUE(severity && (rest.starts_with("'" + orders + "': ") ||
                                 rest.starts_with("'" + sales + "': ")))
            << line;
    }
    EXPECT_FALSE(lines_of(a).empty());
    EXPECT_FALSE(lines_of(b).empty());
}

// What cannot be so is not said: a read-only share's users make no lock
// file, so nothing is said of what they may create.
TEST(SambaCheck, AReadOnlyShareIsOneWarningAndNoContradiction) {
    SKIP_WITHOUT_SAMBA();
    lt::SambaServer server("check_read_only", "", "  read only = yes\n  veto oplock files = /*.ldb/",
                           false);
    ASSERT_EQ(server.failure(), "");
    const std::string db = server.file("orders.mdb");
    lt::write_file(db, lf::make_header_page(lf::DatabaseFormat::Jet4));
    int code = -1;
    const std::string out = check_run(server, {db}, code);
    EXPECT_EQ(code, 4) << out;
    EXPECT_TRUE(has_line(out, "warning: '" + db +
                                  "': share [data] is read only: its users cannot make the lock "
                                  "file, so each can only open the database alone"))
        << out;
    EXPECT_EQ(out.find("may create and delete files"), std::string::npos) << out;
    EXPECT_EQ(out.find("cannot create and delete files"), std::string::npos) << out;
}

// A configuration that is not there is an error with the system's reason
// and testparm's own line, never testparm's banner; a database on no share
// is a warning.
TEST(SambaCheck, AMissingConfigurationIsAnErrorAndADatabaseOnNoShareAWarning) {
    SKIP_WITHOUT_SAMBA();
    lt::SambaServer server("check_missing", "", "", false);
    ASSERT_EQ(server.failure(), "");
    const std::string db = server.file("orders.mdb");
    lt::write_file(db, lf::make_header_page(lf::DatabaseFormat::Jet4));
    const std::string missing = server.folder() + "/nonexistent.conf";
    auto r = lt::run_ldbusers({"--check", "--samba-config=" + missing, db});
    EXPECT_EQ(r.code, 5) << r.out;
    EXPECT_TRUE(has_line(r.out, "error: '" + db + "': cannot read the Samba configuration " +
                                    missing +
                                    ": No such file or directory (testparm: Error loading "
                                    "services.)"))
        << r.out;
    EXPECT_EQ(r.out.find("Load smb config files"), std::string::npos) << r.out;

    const std::string outside = lt::scratch_folder("samba_check_missing_outside");
    lt::write_file(outside + "/else.mdb", lf::make_header_page(lf::DatabaseFormat::Jet4));
    r = lt::run_ldbusers({"--check", "--samba-config=" + server.config(), outside + "/else.mdb"});
    EXPECT_EQ(r.code, 4) << r.out;
    EXPECT_TRUE(has_line(r.out, "warning: '" + outside + "/else.mdb': no share of " +
                                    server.config() + " holds it; checked as a plain file"))
        << r.out;
    EXPECT_EQ(r.out.find("ok: '" + outside + "/else.mdb': no share"), std::string::npos);
}

// Several databases: the exit status is the worst of their findings,
// whichever database comes first.
TEST(SambaCheck, TheWorstDatabasesStatusIsTheExitStatusInEitherOrder) {
    SKIP_WITHOUT_SAMBA();
    lt::SambaServer server("check_worst", "", "  veto oplock files = /*.ldb/*.laccdb/", false);
    ASSERT_EQ(server.failure(), "");
    const std::string orders = server.file("orders.mdb"), missing = server.file("missing.mdb");
    lt::write_file(orders, lf::make_header_page(lf::DatabaseFormat::Jet4));
    int code = -1;
    check_run(server, {orders}, code);
    ASSERT_EQ(code, 0);
    for (const auto& order : {std::vector<std::string>{missing, orders}, std::vector<std::string>{orders, missing}}) {
        const std::string out = check_run(server, order, code);
        EXPECT_EQ(code, 5) << out;
        EXPECT_TRUE(has_line(out, "error: '" + missing + "': cannot be found: No such file or directory"))
            << out;
    }
}

// A lock file that a process holds open, no user lock held, is not left
// behind, whatever its records say; once nobody has it open, it is.
TEST(SambaCheck, ALockFileHeldOpenIsNotLeftBehind) {
    SKIP_WITHOUT_SAMBA();
    if (geteuid() != 0)
        GTEST_SKIP() << "only root sees every process's descriptors";
    lt::SambaServer server("check_held_open", "", "  veto oplock files = /*.ldb/*.laccdb/", false);
    ASSERT_EQ(server.failure(), "");
    const std::string orders = server.file("orders.mdb"), lock = server.file("orders.ldb");
    lt::write_file(orders, lf::make_header_page(lf::DatabaseFormat::Jet4, {{2, lf::kCommitInProgressEntry}}));
    lt::write_file(lock, lf::make_lock_file({{"PC-1", "Admin"}, {"PC-2", "Admin"}}));
    const std::string left = "warning: '" + orders + "': the lock file '" + lock +
                             "' was left behind by a client that did not close the database, with a "
                             "suspect entry: record 2 (PC-2); compact and repair the database before "
                             "it is used again";
    int code = -1;
    {
        lt::Holder reader(lock, {});
        ASSERT_TRUE(reader.ready());
        const std::string out = check_run(server, {orders}, code);
        EXPECT_FALSE(has_line(out, left)) << out;
        EXPECT_EQ(out.find("left behind"), std::string::npos) << out;
    }
    const std::string out = check_run(server, {orders}, code);
    EXPECT_TRUE(has_line(out, left)) << out;
    EXPECT_EQ(code, 4);
}

namespace {

std::string database_in(const std::string& folder, const char* name = "orders.mdb") {
    const std::string db = folder + "/" + name;
    lt::write_file(db, lf::make_header_page(lf::DatabaseFormat::Jet4));
    return db;
}

std::string line_of(const std::string& severity, const std::string& db, const std::string& says) {
    return severity + ": '" + db + "': " + says;
}

// orders.mdb in `folder`, opened by a client through the share `client_share`
// (smbd serves it there), and --check's answer: ok, and `judged` the share
// it names, whose oplocks on lock files are vetoed.
void expect_served_and_judged(const lt::SambaServer& server, const std::string& folder,
                              const std::string& client_share, const std::string& judged) {
    const std::string db = database_in(folder);
    {
        lt::SmbClient client(server, {}, client_share);
        ASSERT_TRUE(client.ready());
        EXPECT_EQ(client.ask("open a orders.mdb r rwd none"), "opened a none");
    }
    int code = -1;
    const std::string out = check_run(server, {db}, code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out.find("no share"), std::string::npos) << out;
    EXPECT_TRUE(has_line(out, line_of("ok", db,
                                      "share [" + judged +
                                          "] grants no oplock or lease on orders.ldb: clients "
                                          "send their user locks to the server")))
        << out;
}

} // namespace

// Every share over the database's folder is judged, whichever comes first:
// one that vetoes oplocks on lock files does not hide one beside it that
// grants a client an RWH lease.
TEST(SambaCheck, EveryShareOverTheFolderIsJudgedAndTheWorstWins) {
    SKIP_WITHOUT_SAMBA();
    for (const bool vetoed_first : {true, false}) {
        SCOPED_TRACE(vetoed_first ? "vetoed first" : "leased first");
        const std::string name = vetoed_first ? "check_two_shares" : "check_two_shares_swapped";
        const std::string folder = lt::reachable_folder(name + "_db");
        std::filesystem::permissions(folder, std::filesystem::perms::all);
        const std::string vetoed = "[vetoed]\n  path = " + folder +
                                   "\n  read only = no\n  veto oplock files = /*.ldb/*.laccdb/\n";
        const std::string leased = "[leased]\n  path = " + folder + "\n  read only = no\n";
        lt::SambaServer server(name, "", "\n" + (vetoed_first ? vetoed + leased : leased + vetoed));
        ASSERT_EQ(server.failure(), "");
        const std::string db = database_in(folder);
        lt::write_file(folder + "/orders.ldb", lf::make_lock_file({{"PC-1", "Admin"}}));
        {
            lt::SmbClient through_vetoed(server, {}, "vetoed");
            ASSERT_TRUE(through_vetoed.ready());
            EXPECT_EQ(through_vetoed.ask("open a orders.ldb rw rwd lease-rwh"), "opened a none");
        }
        {
            lt::SmbClient through_leased(server, {}, "leased");
            ASSERT_TRUE(through_leased.ready());
            EXPECT_EQ(through_leased.ask("open a orders.ldb rw rwd lease-rwh"), "opened a lease-rwh");
        }
        int code = -1;
        const std::string out = check_run(server, {db}, code);
        EXPECT_EQ(code, 4) << out;
        EXPECT_TRUE(has_line(out, line_of("ok", db,
                                          "share [vetoed] grants no oplock or lease on orders.ldb: "
                                          "clients send their user locks to the server")))
            << out;
        EXPECT_TRUE(has_line(out, line_of("warning", db,
                                          "share [leased] grants oplocks and leases on lock files: a "
                                          "client alone in a database may keep its user lock on its "
                                          "own machine, unseen here; add to the share: veto oplock "
                                          "files = /*.ldb/*.laccdb/")))
            << out;
        EXPECT_EQ(out.find("share [data]"), std::string::npos) << out;
    }
}

// A share whose path is a link to the folder, names itself with %S or
// doubles a slash serves the folder, as smbd shows by serving the database
// through it: that share holds it and is judged.
TEST(SambaCheck, ASharePathIsResolvedAsSmbdResolvesIt) {
    SKIP_WITHOUT_SAMBA();
    struct Case {
        const char* name;
        const char* share; // its name; the folder is PARENT/dbs
        std::string path;  // PARENT stands for the parent folder
    };
    const Case cases[] = {
        {"check_path_link", "linked", "PARENT/link-to-dbs"},
        {"check_path_own_name", "dbs", "PARENT/%S"},
        {"check_path_doubled_slash", "doubled", "PARENT//dbs/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string parent = lt::reachable_folder(std::string(c.name) + "_parent");
        const std::string folder = parent + "/dbs";
        std::filesystem::create_directory(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::all);
        std::filesystem::create_directory_symlink(folder, parent + "/link-to-dbs");
        std::string path = c.path;
        path.replace(0, 6, parent);
        lt::SambaServer server(c.name, "",
                               std::string("\n[") + c.share + "]\n  path = " + path +
                                   "\n  read only = no\n  veto oplock files = /*.ldb/*.laccdb/\n");
        ASSERT_EQ(server.failure(), "");
        expect_served_and_judged(server, folder, c.share, c.share);
    }
}

// A read-only share lets the users of its write list write: such a user
// makes the lock file, and --check says that only they can, not that
// nobody can; without a write list nobody makes it.
TEST(SambaCheck, AReadOnlyShareWithAWriteListLetsItsUsersMakeTheLockFile) {
    SKIP_WITHOUT_SAMBA();
    struct Case {
        const char* name;
        const char* share;
        bool made; // the share's user (root) makes the lock file
        const char* says;
    };
    const Case cases[] = {
        {"check_write_list", "  read only = yes\n  write list = root\n", true,
         "share [data] is read only but for its write list (root): only they can make the lock "
         "file; any other of its users can only open the database alone"},
        {"check_write_list_other", "  read only = yes\n  write list = nobody\n", false,
         "share [data] is read only but for its write list (nobody): only they can make the lock "
         "file; any other of its users can only open the database alone"},
        {"check_no_write_list", "  read only = yes\n", false,
         "share [data] is read only: its users cannot make the lock file, so each can only open "
         "the database alone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lt::SambaServer server(c.name, "",
                               std::string(c.share) + "  veto oplock files = /*.ldb/*.laccdb/\n");
        ASSERT_EQ(server.failure(), "");
        const std::string db = database_in(server.folder());
        int code = -1;
        const std::string out = check_run(server, {db}, code);
        EXPECT_EQ(code, 4) << out;
        EXPECT_TRUE(has_line(out, line_of("warning", db, c.says))) << out;
        if (c.made) {
            EXPECT_EQ(out.find("its users cannot make the lock file"), std::string::npos) << out;
            EXPECT_TRUE(has_line(out, line_of("ok", db,
                                              "share [data]'s write list's users may create and "
                                              "delete files in '" + server.folder() + "'")))
                << out;
        }
        lt::SmbClient client(server);
        ASSERT_TRUE(client.ready());
        const std::string answer = client.ask("open a orders.ldb rw rwd none create");
        EXPECT_EQ(answer == "opened a none", c.made) << answer;
        EXPECT_EQ(std::filesystem::exists(server.file("orders.ldb")), c.made);
    }
}

// What smbd grants on a lock file is what --check says. With fake oplocks
// smbd tells every client the oplock it asks for, two batch oplocks on one
// lock file at once, whatever veto oplock files says: --check warns of it
// as of granted oplocks. smbd matches veto oplock files in letter case on a
// case-sensitive share: /*.LDB/ leaves orders.ldb a batch oplock there.
TEST(SambaCheck, WhatSmbdGrantsOnALockFileIsWhatCheckSays) {
    SKIP_WITHOUT_SAMBA();
    struct Case {
        const char* name;
        const char* share;
        int clients; // each asking for a batch oplock at once
        const char* granted;
        int exit_status;
        const char* says;
    };
    const Case cases[] = {
        {"check_fake_oplocks", "  fake oplocks = yes\n  veto oplock files = /*.ldb/*.laccdb/", 2, "batch", 4,
         "warning: share [data] has fake oplocks = yes: Samba tells every client that asks that it "
         "holds an oplock, several clients at once and whatever veto oplock files says: a client "
         "may keep its user lock on its own machine, unseen here and by the others; set in the "
         "share: fake oplocks = no"},
        {"check_no_fake_oplocks", "  fake oplocks = no\n  veto oplock files = /*.ldb/*.laccdb/", 2, "none", 0,
         "ok: share [data] grants no oplock or lease on orders.ldb: clients send their user locks "
         "to the server"},
        {"check_veto_case_sensitive", "  case sensitive = yes\n  veto oplock files = /*.LDB/\n", 1,
         "batch", 4,
         "warning: share [data] grants oplocks and leases on lock files: a client alone in a "
         "database may keep its user lock on its own machine, unseen here; add to the share: "
         "veto oplock files = /*.LDB/*.ldb/*.laccdb/"},
        {"check_veto_case_auto", "  veto oplock files = /*.LDB/\n", 1, "none", 0,
         "ok: share [data] grants no oplock or lease on orders.ldb: clients send their user locks "
         "to the server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lt::SambaServer server(c.name, "", c.share);
        ASSERT_EQ(server.failure(), "");
        const std::string db = database_in(server.folder());
        lt::write_file(server.file("orders.ldb"), lf::make_lock_file({{"PC-1", "Admin"}}));
        {
            std::vector<std::unique_ptr<lt::SmbClient>> clients;
            for (int n = 0; n < c.clients; ++n) {
                const std::string id(1, static_cast<char>('a' + n));
                auto& client = clients.emplace_back(std::make_unique<lt::SmbClient>(server));
                ASSERT_TRUE(client->ready());
                EXPECT_EQ(client->ask("open " + id + " orders.ldb rw rwd batch"),
                          "opened " + id + " " + c.granted);
            }
        }
        int code = -1;
        const std::string out = check_run(server, {db}, code);
        EXPECT_EQ(code, c.exit_status) << out;
        const std::string says(c.says);
        const std::string severity = says.substr(0, says.find(": "));
        EXPECT_TRUE(has_line(out, line_of(severity, db, says.substr(severity.size() + 2)))) << out;
        if (c.exit_status != 0)
            EXPECT_EQ(out.find("grants no oplock or lease"), std::string::npos) << out;
    }
}

// INVENTORY.ldb is read as the lock file of Inventory.mdb; where the share
// is case-sensitive its clients do not reach it under Inventory.ldb, and
// --check says that they lock another file.
TEST(SambaCheck, ALockFileInOtherLettersIsSaidToBeAnotherFileOnACaseSensitiveShare) {
    SKIP_WITHOUT_SAMBA();
    for (const bool sensitive : {true, false}) {
        SCOPED_TRACE(sensitive ? "case sensitive" : "case insensitive");
        lt::SambaServer server(sensitive ? "check_twin_case_sensitive" : "check_twin_case_auto", "",
                               std::string(sensitive ? "  case sensitive = yes\n" : "") +
                                   "  veto oplock files = /*.ldb/*.laccdb/\n");
        ASSERT_EQ(server.failure(), "");
        const std::string db = database_in(server.folder(), "Inventory.mdb");
        lt::write_file(server.file("INVENTORY.ldb"), lf::make_lock_file({{"PC-1", "Admin"}}));
        {
            lt::SmbClient client(server);
            ASSERT_TRUE(client.ready());
            const std::string answer = client.ask("open a Inventory.ldb rw rwd none");
            EXPECT_EQ(answer == "opened a none", !sensitive) << answer;
        }
        int code = -1;
        const std::string out = check_run(server, {db}, code);
        const std::string twin =
            line_of("warning", db,
                    "share [data] has case sensitive = yes: its clients make and lock "
                    "'Inventory.ldb', not 'INVENTORY.ldb', which is read as the lock file");
        EXPECT_EQ(has_line(out, twin), sensitive) << out;
        EXPECT_EQ(code, sensitive ? 4 : 0) << out;
    }
}

// [homes] serves each user's folder under the user's name: a database in
// the folder its path gives root (path = PARENT/%S) is served through the
// share "root", and judged as [homes].
TEST(SambaCheck, TheHomesShareServesAUsersOwnFolder) {
    SKIP_WITHOUT_SAMBA();
    const std::string parent = lt::reachable_folder("check_homes_parent");
    const std::string folder = parent + "/" + lt::kShareUser;
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::all);
    lt::SambaServer server("check_homes", "",
                           "\n[homes]\n  path = " + parent +
                               "/%S\n  read only = no\n  veto oplock files = /*.ldb/*.laccdb/\n");
    ASSERT_EQ(server.failure(), "");
    expect_served_and_judged(server, folder, lt::kShareUser, "homes");
}

// A share whose folder depends on the client (%U) cannot be judged: where
// no other share holds the database, the warning names it.
TEST(SambaCheck, AShareWhoseFolderDependsOnTheClientIsNamedWhenNoShareHoldsIt) {
    SKIP_WITHOUT_SAMBA();
    const std::string parent = lt::reachable_folder("check_per_user_parent");
    lt::SambaServer server("check_per_user", "",
                           "\n[per_user]\n  path = " + parent + "/%U\n  read only = no\n", false);
    ASSERT_EQ(server.failure(), "");
    const std::string outside = lt::reachable_folder("check_per_user_outside");
    const std::string db = database_in(outside);
    int code = -1;
    const std::string out = check_run(server, {db}, code);
    EXPECT_EQ(code, 4) << out;
    EXPECT_TRUE(has_line(out, line_of("warning", db,
                                      "no share of " + server.config() +
                                          " holds it; checked as a plain file (the folders of "
                                          "[per_user] depend on the client and are not judged)")))
        << out;
}
