// ldbusers --check against the configurations that Debian's testparm reads:
// the lock file it judges is the one the library names, whether or not it
// exists yet; a database on no share, a configuration that cannot be read
// and a read-only share are said once each, in one line format.
#include <gtest/gtest.h>

#include <unistd.h>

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
