// ldbusers as a user runs it, on real files with real user locks held by a
// client in another process. The same cases run natively on Linux (locks
// tested with F_OFD_GETLK) and as Windows programs under Wine (locks probed
// as the library does).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/support.h"

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;

namespace {

// A program's start-up, in seconds, on a loaded machine. A 32-bit program
// under qemu-user (scripts/winenv.sh says so) takes several times as long.
double startup(double seconds) {
    // For example, startup(1.0) is 6.0 for a 32-bit build when QUILLMOR_32BIT_QEMU is set in the
    // environment, and 1.0 otherwise.
    return sizeof(void*) == 4 && std::getenv("QUILLMOR_32BIT_QEMU") ? 6 * seconds : seconds;
}

// Five records of a small office in the 2 KB-page format: ACCOUNTS-PC (1)
// and WAREHOUSE-2 (3) connected, FRONTDESK (2) left after reaching a
// corrupted page (01 00), WAREHOUSE-2 committing now (00 00), ACCOUNTS-PC
// recorded a second time (4), and a login that csv has to quote (5). Slots
// 1 and 4 have been used before (counters); names padded as real writers
// pad them.
struct Office {
    // The scratch folder the program runs in. The database and lock file names below are relative
    // to it, which is why outputs show bare names.
    std::string folder;
    std::string database = "office.mdb";
    std::string lock_file = "office.ldb";
};

Office make_office(const std::string& name) {
    Office o;
    o.folder = lt::scratch_folder(name);
    // The header page carries entries for slots 1 to 4 only, so record 5 has none and is never
    // suspect.
    lt::write_file(lt::in_folder(o.folder, o.database),
                   lf::make_header_page(lf::DatabaseFormat::Jet3,
                                        {{1, lf::used_counter(1)},
                                         {2, lf::kCorruptedPageEntry},
                                         {3, lf::kCommitInProgressEntry},
                                         {4, lf::used_counter(4)}}));
    using P = lf::Padding;
    // Records follow the slot order, so the fourth element is record 4. The last record gives no
    // padding and uses the fixture's defaults.
    lt::write_file(lt::in_folder(o.folder, o.lock_file),
                   lf::make_lock_file({{"ACCOUNTS-PC", "Admin", P::Blanks, P::Zeros},
                                       {"FRONTDESK", "Admin", P::ZeroThenBlanks, P::Zeros},
                                       {"WAREHOUSE-2", "admin", P::Blanks, P::Zeros},
                                       {"ACCOUNTS-PC", "Admin", P::Blanks, P::Zeros},
                                       {"LAPTOP-7", "Smith, \"J\""}}));
    return o;
}

// Indexed by record number, so kCsvRow[r] is record r and index 0 is an unused blank. Record 5's
// login holds a comma and quotes: the field is quoted and each inner quote doubled.
const char* const kCsvRow[] = {
    "",
    "office.mdb,1,ACCOUNTS-PC,Admin,yes,no\r\n",
    "office.mdb,2,FRONTDESK,Admin,no,yes\r\n",
    "office.mdb,3,WAREHOUSE-2,admin,yes,no\r\n",
    "office.mdb,4,ACCOUNTS-PC,Admin,no,no\r\n",
    "office.mdb,5,LAPTOP-7,\"Smith, \"\"J\"\"\",no,no\r\n",
};
// Indexed like kCsvRow. In JSON the login's inner quotes are escaped with backslashes instead of
// doubled.
const char* const kJsonRow[] = {
    "",
    R"({"record":1,"computer":"ACCOUNTS-PC","login":"Admin","connected":true,"suspect":false})",
    R"({"record":2,"computer":"FRONTDESK","login":"Admin","connected":false,"suspect":true})",
    R"({"record":3,"computer":"WAREHOUSE-2","login":"admin","connected":true,"suspect":false})",
    R"({"record":4,"computer":"ACCOUNTS-PC","login":"Admin","connected":false,"suspect":false})",
    R"({"record":5,"computer":"LAPTOP-7","login":"Smith, \"J\"","connected":false,"suspect":false})",
};

// One CR LF header, then the rows in the order given. For example, csv_of({2}) is the header plus
// FRONTDESK's row.
std::string csv_of(const std::vector<int>& records) {
    std::string out = "database,record,computer,login,connected,suspect\r\n";
    for (int r : records)
        out += kCsvRow[r];
    return out;
}

// The office's users held by one client: its user locks, and one open of
// the lock file where open handles are counted.
std::string json_of(const std::vector<int>& records,
                    const std::string& usage = lt::usage_json(true, 1)) {
    // Rows are joined with commas, and usage is placed between the closing "]" and the final
    // brace. The output is one line ending in "\n".
    std::string out = R"({"path":"office.mdb","format":"jet3","lock_file":"office.ldb","rows":[)";
    for (std::size_t i = 0; i < records.size(); ++i)
        out += (i ? "," : "") + std::string(kJsonRow[records[i]]);
    return out + "]" + usage + "}\n";
}

} // namespace

// One client holds records 1 and 3, so every mode and format below sees exactly those two as
// connected.
TEST(Ldbusers, EachModeInEachFormat) {
    const Office office = make_office("modes");
    lt::Holder holder(lt::in_folder(office.folder, office.lock_file), {1, 3});
    ASSERT_TRUE(holder.ready());

    // Column widths follow the widest value shown. Login is 12 wide here because of record 5 but 5
    // wide in the filtered tables, and Computer narrows to FRONTDESK's width in the suspect table.
    const std::string all_table = "Record  Computer     Login       Connected  Suspect\n"
                                  "     1  ACCOUNTS-PC  Admin       yes        no\n"
                                  "     2  FRONTDESK    Admin       no         yes\n"
                                  "     3  WAREHOUSE-2  admin       yes        no\n"
                                  "     4  ACCOUNTS-PC  Admin       no         no\n"
                                  "     5  LAPTOP-7     Smith, \"J\"  no         no\n";
    const std::string connected_table = "Record  Computer     Login  Connected  Suspect\n"
                                        "     1  ACCOUNTS-PC  Admin  yes        no\n"
                                        "     3  WAREHOUSE-2  admin  yes        no\n";
    const std::string suspect_table = "Record  Computer   Login  Connected  Suspect\n"
                                      "     2  FRONTDESK  Admin  no         yes\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // No mode means --all, and no --format means table. --format=VALUE and --format VALUE are both
    // accepted, and --count counts connected records (2).
    const Case cases[] = {
        {{}, lt::lines(all_table)},
        {{"--all"}, lt::lines(all_table)},
        {{"--all", "--format", "table"}, lt::lines(all_table)},
        {{"--format=csv"}, csv_of({1, 2, 3, 4, 5})},
        {{"--format", "json"}, lt::lines(json_of({1, 2, 3, 4, 5}))},
        {{"--connected"}, lt::lines(connected_table)},
        {{"--connected", "--format", "csv"}, csv_of({1, 3})},
        {{"--connected", "--format", "json"}, lt::lines(json_of({1, 3}))},
        {{"--suspect"}, lt::lines(suspect_table)},
        {{"--suspect", "--format", "csv"}, csv_of({2})},
        {{"--suspect", "--format", "json"}, lt::lines(json_of({2}))},
        {{"--count"}, lt::lines("2\n")},
        {{"--count", "--format", "csv"},
         "database,connected,in_use,exclusive,opens\r\noffice.mdb,2" + lt::usage_csv(true, 1) +
             "\r\n"},
        {{"--count", "--format", "json"},
         lt::lines(R"({"path":"office.mdb","format":"jet3","lock_file":"office.ldb","connected":2)" +
                   lt::usage_json(true, 1) + "}\n")},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // The database name always comes last, after the options.
        args.push_back(office.database);
        std::string shown;
        for (const auto& a : args)
            shown += a + " ";
        // The full argument list is shown in any failure message for the row.
        SCOPED_TRACE(shown);
        const lt::Result r = lt::run_ldbusers(args, office.folder);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST(Ldbusers, FollowsTheLocksAsUsersComeAndGo) {
    const Office office = make_office("come_and_go");
    // The client holds no locks at first but keeps the lock file open. What count reports then
    // depends on whether opens are counted.
    lt::Holder holder(lt::in_folder(office.folder, office.lock_file), {});
    ASSERT_TRUE(holder.ready());
    auto count = [&] { return lt::run_ldbusers({"--count", office.database}, office.folder).out; };
    // Where the opens are counted, a client with the lock file open and no
    // lock held is in all the same (its lock may stay on its own machine).
    const std::string nobody_locked = lt::opens_counted() ? "1\n" : "0\n";
    EXPECT_EQ(count(), lt::lines(nobody_locked));
    // Taking record 4's lock makes one user connected.
    ASSERT_TRUE(holder.hold(4));
    EXPECT_EQ(count(), lt::lines("1\n"));
    // Slot 2's entry marked a corrupted page, but a held lock now makes FRONTDESK connected and
    // not suspect. Slot 3's commit-in-progress entry, with nobody holding it, turns suspect.
    ASSERT_TRUE(holder.hold(2));
    // Connected now, FRONTDESK is writing, not a suspect; WAREHOUSE-2 has
    // left in the middle of its write.
    EXPECT_EQ(lt::run_ldbusers({"--suspect", "--format", "csv", office.database}, office.folder).out,
              "database,record,computer,login,connected,suspect\r\n"
              "office.mdb,3,WAREHOUSE-2,admin,no,yes\r\n");
    EXPECT_EQ(lt::run_ldbusers({"--connected", "--format", "csv", office.database}, office.folder)
                  .out,
              "database,record,computer,login,connected,suspect\r\n"
              "office.mdb,2,FRONTDESK,Admin,yes,no\r\n"
              "office.mdb,4,ACCOUNTS-PC,Admin,yes,no\r\n");
    // Releasing both locks brings the count back to where it started.
    ASSERT_TRUE(holder.release(2));
    ASSERT_TRUE(holder.release(4));
    EXPECT_EQ(count(), lt::lines(nobody_locked));
}

TEST(Ldbusers, SeveralDatabasesAndOneThatCannotBeRead) {
    const Office office = make_office("several");
    // A newer-format database whose lock file is .laccdb. Its header has no entries, so none of
    // its records is suspect.
    lt::write_file(lt::in_folder(office.folder, "stock.accdb"),
                   lf::make_header_page(lf::DatabaseFormat::Newer));
    lt::write_file(lt::in_folder(office.folder, "stock.laccdb"),
                   lf::make_lock_file({{"STORE", "Admin"}, {"VAN-1", ""}}));
    lt::Holder office_users(lt::in_folder(office.folder, office.lock_file), {1, 3});
    lt::Holder stock_users(lt::in_folder(office.folder, "stock.laccdb"), {2});
    ASSERT_TRUE(office_users.ready());
    ASSERT_TRUE(stock_users.ready());

    // The unreadable name sits between two good ones, to show that output goes on past it.
    const std::vector<std::string> three = {"office.mdb", "absent.mdb", "stock.accdb"};
    const std::string missing = lt::lines("ldbusers: cannot read 'absent.mdb': " +
                                          lt::reason_absent() +
                                          "Can't open the MDB file (error -13)\n");
    struct Case {
        std::string mode;
        std::string format;
        std::string out;
    };
    // Table output gives each database a "name:" heading and a blank line between databases. CSV
    // has one header with a database column, JSON has one line per database, and the table count
    // prints "N name". The unreadable database appears only on stderr.
    const Case cases[] = {
        {"--connected", "table",
         lt::lines("office.mdb:\n"
                   "Record  Computer     Login  Connected  Suspect\n"
                   "     1  ACCOUNTS-PC  Admin  yes        no\n"
                   "     3  WAREHOUSE-2  admin  yes        no\n"
                   "\n"
                   "stock.accdb:\n"
                   "Record  Computer  Login  Connected  Suspect\n"
                   "     2  VAN-1            yes        no\n")},
        {"--connected", "csv",
         "database,record,computer,login,connected,suspect\r\n" + std::string(kCsvRow[1]) +
             kCsvRow[3] + "stock.accdb,2,VAN-1,,yes,no\r\n"},
        {"--all", "json",
         lt::lines(json_of({1, 2, 3, 4, 5}) +
                   R"({"path":"stock.accdb","format":"ace","lock_file":"stock.laccdb","rows":[)"
                   R"({"record":1,"computer":"STORE","login":"Admin","connected":false,"suspect":false},)"
                   R"({"record":2,"computer":"VAN-1","login":"","connected":true,"suspect":false}])" +
                   lt::usage_json(true, 1) + "}\n")},
        {"--count", "table", lt::lines("2 office.mdb\n1 stock.accdb\n")},
        {"--count", "csv",
         "database,connected,in_use,exclusive,opens\r\noffice.mdb,2" + lt::usage_csv(true, 1) +
             "\r\nstock.accdb,1" + lt::usage_csv(true, 1) + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + " " + c.format);
        std::vector<std::string> args = {c.mode, "--format", c.format};
        args.insert(args.end(), three.begin(), three.end());
        const lt::Result r = lt::run_ldbusers(args, office.folder);
        // Exit status 2 when any database could not be read, even though the others are printed in
        // full.
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, missing);
    }
}

TEST(Ldbusers, EveryFormatsCommitAreaAndLockFileName) {
    const std::string folder = lt::scratch_folder("formats");
    using F = lf::DatabaseFormat;
    struct Case {
        std::string database;
        F format;
        std::optional<std::uint8_t> version;
        // The program must find the lock file there by the database's format, whatever the
        // database file's extension.
        std::string lock_file; // where the fixture puts it
        std::vector<lf::EntryOf> entries;
        std::vector<int> held;
        std::string json; // of --all
    };
    const Case cases[] = {
        // A 4 KB-page database of the older family named .accdb: its lock
        // file bears the format's name. 00 00 at 0xE00 + 4, slot 2 free.
        {"renamed.accdb", F::Jet4, std::nullopt, "renamed.ldb",
         {{2, lf::kCommitInProgressEntry}}, {1},
         R"({"path":"renamed.accdb","format":"jet4","lock_file":"renamed.ldb","rows":[)"
         R"({"record":1,"computer":"PC-1","login":"Admin","connected":true,"suspect":false},)"
         R"({"record":2,"computer":"PC-2","login":"Admin","connected":false,"suspect":true}]})"},
        // Version 5: 01 00 of a free slot is suspect, 00 00 of a held one a
        // commit going on now.
        {"stock.accdb", F::Newer, 5, "stock.laccdb",
         {{1, lf::kCorruptedPageEntry}, {2, lf::kCommitInProgressEntry}}, {2},
         R"({"path":"stock.accdb","format":"ace","lock_file":"stock.laccdb","rows":[)"
         R"({"record":1,"computer":"PC-1","login":"Admin","connected":false,"suspect":true},)"
         R"({"record":2,"computer":"PC-2","login":"Admin","connected":true,"suspect":false}]})"},
        // Used counters in the 2 KB-page format: nobody is suspect.
        {"old.mdb", F::Jet3, std::nullopt, "old.ldb",
         {{1, lf::used_counter(7)}, {2, lf::used_counter(8)}}, {},
         R"({"path":"old.mdb","format":"jet3","lock_file":"old.ldb","rows":[)"
         R"({"record":1,"computer":"PC-1","login":"Admin","connected":false,"suspect":false},)"
         R"({"record":2,"computer":"PC-2","login":"Admin","connected":false,"suspect":false}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.database);
        // The format, slot entries and optional version decide how each slot's two bytes are read
        // as suspect or not.
        lt::write_file(lt::in_folder(folder, c.database),
                       lf::make_header_page(c.format, c.entries, c.version));
        lt::write_file(lt::in_folder(folder, c.lock_file),
                       lf::make_lock_file({{"PC-1", "Admin"}, {"PC-2", "Admin"}}));
        lt::Holder holder(lt::in_folder(folder, c.lock_file), c.held);
        ASSERT_TRUE(holder.ready());
        // The JSON of --all, the default mode, used below as the reference for --suspect.
        const lt::Result all = lt::run_ldbusers({"--format", "json", c.database}, folder);
        EXPECT_EQ(all.code, 0) << all.err;
        // The fixture's client keeps the lock file open, its locks held or not.
        const std::string usage = lt::usage_json(!c.held.empty(), 1);
        // The case's JSON minus its closing brace, then usage, then "}\n". For example, …}]}
        // becomes …}] + usage + }\n.
        EXPECT_EQ(all.out, lt::lines(c.json.substr(0, c.json.size() - 1) + usage + "}\n"));
        // --suspect probes only the suspect entries' slots, and agrees.
        const lt::Result suspect =
            lt::run_ldbusers({"--suspect", "--format", "json", c.database}, folder);
        // Builds what --suspect should print from the --all output: the same prefix, keeping only
        // rows with "suspect":true.
        const auto row_start = all.out.find("\"rows\":[");
        ASSERT_NE(row_start, std::string::npos);
        std::string expected = all.out.substr(0, row_start) + "\"rows\":[";
        bool first = true;
        for (std::size_t at = all.out.find("{\"record\"", row_start); at != std::string::npos;
             at = all.out.find("{\"record\"", at + 1)) {
            // A row runs to the first '}' after its start, which works because rows contain no
            // nested objects.
            const std::string row = all.out.substr(at, all.out.find('}', at) + 1 - at);
            if (row.find("\"suspect\":true") != std::string::npos) {
                expected += (first ? "" : ",") + row;
                first = false;
            }
        }
        // Only the suspect entries' locks are tested: in use, as far as
        // their locks (or the open handles) show.
        bool candidate_held = false;
        // Whether any slot with an entry is held. Traced: the Jet4 row (entry 2, held 1) gives
        // false, the version 5 row (entries 1 and 2, held 2) gives true, and the Jet3 row (held
        // none) gives false.
        for (const auto& e : c.entries)
            candidate_held = candidate_held ||
                             std::find(c.held.begin(), c.held.end(), e.slot) != c.held.end();
        // The usage of --suspect reflects only the probed slots' locks, so it can differ from that
        // of --all.
        EXPECT_EQ(suspect.out,
                  expected + lt::lines("]" + lt::usage_json(candidate_held, 1) + "}\n"));
    }
}

TEST(Ldbusers, UnreadableDatabasesGiveTheLibrarysCodeAndText) {
    const std::string folder = lt::scratch_folder("unreadable");
    auto put = [&](const std::string& file, const std::vector<std::uint8_t>& bytes) {
        lt::write_file(lt::in_folder(folder, file), bytes);
    };
    const auto jet3 = lf::make_header_page(lf::DatabaseFormat::Jet3);
    const auto one_user = lf::make_lock_file({{"PC-1", "Admin"}});
    // A folder where a file should be.
    const std::string mdb_folder = lt::in_folder(folder, "folder.mdb");
    const std::string ldb_folder = lt::in_folder(folder, "ldbfolder.ldb");
    // Folders created where a database or a lock file is expected.
    for (const auto& f : {mdb_folder, ldb_folder})
        std::filesystem::create_directory(f);
    // 3000 bytes that form no header page.
    put("text.mdb", std::vector<std::uint8_t>(3000, 'x'));
    auto short_jet4 = lf::make_header_page(lf::DatabaseFormat::Jet4);
    // A 4 KB-page header cut to 2048 bytes, too short to read.
    short_jet4.resize(2048);
    put("short.mdb", short_jet4);
    put("nolock.mdb", jet3);
    put("ldbfolder.mdb", jet3);
    put("toolarge.mdb", jet3);
    // This lock file size is rejected as a suspected corrupt lock file.
    put("toolarge.ldb", std::vector<std::uint8_t>(16321, ' '));
    put("control.mdb", jet3);
    // A computer name containing a tab makes the lock file count as corrupted.
    put("control.ldb", lf::make_lock_file({{"PC-1", "Admin"}, {"PC\t2", "Admin"}}));

    struct Case {
        std::string database;
        // For a lock file fault the message names the lock file rather than the database.
        std::string file; // the file named: the lock file's "the lock file 'NAME'"
        std::string reason;
        int code;
        std::string text;
    };
    const Case cases[] = {
        {"absent.mdb", "'absent.mdb'", lt::reason_absent(), -13, "Can't open the MDB file"},
        {"folder.mdb", "'folder.mdb'", lt::reason_folder(), -13, "Can't open the MDB file"},
        {"text.mdb", "'text.mdb'", "", -12, "Unable to read MDB file"},
        {"short.mdb", "'short.mdb'", "", -12, "Unable to read MDB file"},
        {"ldbfolder.mdb", "the lock file 'ldbfolder.ldb'", lt::reason_folder(), -1,
         "Can't open the LDB file"},
        {"toolarge.mdb", "the lock file 'toolarge.ldb'", "", -10, "LDB is suspected as corrupted"},
        {"control.mdb", "the lock file 'control.ldb'", "", -10, "LDB is suspected as corrupted"},
        {"sub/", "'sub/'", "", -9, "Invalid Argument"},
    };
    for (const Case& c : cases) {
        // Every mode fails in the same way, so --count and --suspect read the files as fully as
        // --all.
        for (const char* mode : {"--all", "--count", "--suspect"}) {
            SCOPED_TRACE(c.database + " " + mode);
            const lt::Result r = lt::run_ldbusers({mode, c.database}, folder);
            EXPECT_EQ(r.code, 2);
            EXPECT_EQ(r.out, "");
            // When the system gives no reason, reason is empty and the text follows the colon
            // directly. For example: "ldbusers: cannot read 'text.mdb': Unable to read MDB file
            // (error -12)".
            EXPECT_EQ(r.err, lt::lines("ldbusers: cannot read " + c.file + ": " + c.reason +
                                       c.text + " (error " + std::to_string(c.code) + ")\n"));
        }
    }
    // A database with no lock file is one that nobody uses: an answer, not
    // a failure.
    for (const auto& [mode, out] : {std::pair<const char*, std::string>{"--count", "0\n"},
                                    {"--all", "Record  Computer  Login  Connected  Suspect\n"}}) {
        SCOPED_TRACE(mode);
        const lt::Result r = lt::run_ldbusers({mode, "nolock.mdb"}, folder);
        // A missing lock file exits 0, with zero users or a table with a header only.
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, lt::lines(out));
    }
    // Nothing of it was written.
    EXPECT_EQ(lt::read_file(lt::in_folder(folder, "control.ldb")),
              lf::make_lock_file({{"PC-1", "Admin"}, {"PC\t2", "Admin"}}));
}

TEST(Ldbusers, UsageErrorsAreOneLineAndExitOne) {
    const Office office = make_office("usage");
    struct Case {
        std::vector<std::string> args;
        std::string message; // ldbusers' own; empty: CLI11's, which names `names`
        std::vector<std::string> names = {};
    };
    // Modes exclude each other. --timeout, --interval and the lock file's format options other
    // than table do not combine with --wait-empty as shown. An error in ldbusers' own checks is
    // matched exactly, while a CLI11 message is matched only by the names it must contain.
    const Case cases[] = {
        {{}, "", {"DATABASE"}},
        {{"--connected", "--count", "office.mdb"}, "", {"--connected", "--count"}},
        {{"--all", "--wait-empty", "office.mdb"}, "", {"--all", "--wait-empty"}},
        {{"--suspect", "--count", "--connected", "office.mdb"}, "", {"--suspect"}},
        {{"--format", "xml", "office.mdb"}, "invalid format 'xml': use table, csv, json or prometheus"},
        {{"office.mdb", "--format", ""}, "invalid format '': use table, csv, json or prometheus"},
        {{"--timeout", "5", "office.mdb"}, "", {"--timeout", "--wait-empty"}},
        {{"--interval", "1", "office.mdb"}, "", {"--interval", "--wait-empty"}},
        {{"--wait-empty", "office.mdb", "office.mdb"}, "--wait-empty waits for one database only"},
        {{"--wait-empty", "--interval", "0", "office.mdb"},
         "invalid --interval '0': give a number of seconds above 0"},
        {{"--wait-empty", "--timeout", "soon", "office.mdb"},
         "invalid --timeout 'soon': give a number of seconds"},
        {{"--wait-empty", "--timeout=-1", "office.mdb"},
         "invalid --timeout '-1': give a number of seconds"},
        {{"--wait-empty", "--format", "csv", "office.mdb"}, "", {"--format", "--wait-empty"}},
        {{"--encoding", "klingon", "office.mdb"}, "unknown encoding 'klingon'"},
        {{"office.mdb", "--encoding", ""}, "--encoding needs a code page"},
        {{"--encoding", "1249", "office.mdb"}, "unknown encoding '1249'"},
        {{"office.mdb", "--format"}, "", {"--format"}},
        {{"office.mdb", "--encoding"}, "", {"--encoding"}},
        {{"--bogus", "office.mdb"}, "", {"--bogus"}},
        {{"--all=3", "office.mdb"}, "", {"all"}},
        {{"-a", "office.mdb"}, "", {"-a"}},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        const lt::Result r = lt::run_ldbusers(c.args, office.folder);
        // Every usage error exits 1 and prints nothing on stdout.
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        if (!c.message.empty()) {
            EXPECT_EQ(r.err, lt::lines("ldbusers: " + c.message + " (try 'ldbusers --help')\n"));
        } else {
            EXPECT_EQ(r.err.rfind("ldbusers: ", 0), 0u) << r.err;
            // The first newline is the last character, so the message is exactly one line.
            EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
            EXPECT_NE(r.err.find(" (try 'ldbusers --help')"), std::string::npos) << r.err;
            for (const std::string& name : c.names)
                EXPECT_NE(r.err.find(name), std::string::npos) << name << " in " << r.err;
        }
    }
}

TEST(Ldbusers, AnOptionGivenTwiceTakesItsLastValue) {
    const Office office = make_office("twice");
    // The repeated --count is accepted, and the later --format=csv wins over json.
    const lt::Result r =
        lt::run_ldbusers({"--count", "--format", "json", "--count", "--format=csv", "office.mdb"},
                         office.folder);
    EXPECT_EQ(r.code, 0) << r.err;
    // Nobody holds or opens the lock file here, so the count is 0 and the usage fields are the
    // "not in use, no opens" form.
    EXPECT_EQ(r.out, "database,connected,in_use,exclusive,opens\r\noffice.mdb,0" +
                         lt::usage_csv(false, 0) + "\r\n");
}

TEST(Ldbusers, HelpAndVersion) {
    const lt::Result help = lt::run_ldbusers({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.err, "");
    // Help goes to stdout with exit 0 and must begin with the usage line.
    EXPECT_EQ(help.out.rfind(lt::lines("Usage: ldbusers [--all | --connected"), 0), 0u) << help.out;
    for (const char* option : {"--suspect", "--count", "--format=FORMAT", "--encoding=CODEPAGE",
                               "--wait-empty", "--timeout=SECONDS", "--interval=SECONDS",
                               "Exit status:"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    const lt::Result version = lt::run_ldbusers({"--version"});
    EXPECT_EQ(version.code, 0);
    // QUILLMOR_VERSION is a string macro pasted into the literal.
    EXPECT_EQ(version.out, lt::lines("ldbusers (Quillmor) " QUILLMOR_VERSION "\n"));
}

TEST(Ldbusers, NamesInACodePageComeOutAsUtf8) {
    const std::string folder = lt::scratch_folder("codepage");
    // "ПРИЕМНАЯ" and "Иван" in Windows-1251, as such a client records them.
    const std::string reception = "\xCF\xD0\xC8\xC5\xCC\xCD\xC0\xDF";
    const std::string ivan = "\xC8\xE2\xE0\xED";
    lt::write_file(lt::in_folder(folder, "my orders.mdb"),
                   lf::make_header_page(lf::DatabaseFormat::Jet3));
    lt::write_file(lt::in_folder(folder, "my orders.ldb"), lf::make_lock_file({{reception, ivan}}));
    const std::string utf8_csv = "database,record,computer,login,connected,suspect\r\n"
                                 "my orders.mdb,1,ПРИЕМНАЯ,Иван,no,no\r\n";
    // Every spelling shown names the same code page: the bare number, with a cp or windows-
    // prefix, in either case.
    for (const char* name : {"1251", "cp1251", "CP1251", "windows-1251", "Windows-1251"}) {
        SCOPED_TRACE(name);
        const lt::Result r =
            lt::run_ldbusers({"--encoding", name, "--format", "csv", "my orders.mdb"}, folder);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, utf8_csv);
    }
    const lt::Result json =
        lt::run_ldbusers({"--encoding=1251", "--format=json", "my orders.mdb"}, folder);
    // JSON carries the same names as UTF-8, unescaped.
    EXPECT_NE(json.out.find(R"("computer":"ПРИЕМНАЯ","login":"Иван")"), std::string::npos)
        << json.out;
    // The same bytes read as Windows-1252: other letters, but every byte one.
    const lt::Result western =
        lt::run_ldbusers({"--encoding", "1252", "--format", "csv", "my orders.mdb"}, folder);
    EXPECT_EQ(western.out, "database,record,computer,login,connected,suspect\r\n"
                           "my orders.mdb,1,ÏÐÈÅÌÍÀß,Èâàí,no,no\r\n");
    // Without --encoding: the system's ANSI code page on Windows,
    // Windows-1252 on Linux.
#ifdef _WIN32
    const std::string system = std::to_string(GetACP());
#else
    // On Linux the default is 1252.
    const std::string system = "1252";
#endif
    // With no --encoding the output must equal that of an explicit --encoding with the system
    // default.
    const lt::Result by_default = lt::run_ldbusers({"--format", "csv", "my orders.mdb"}, folder);
    EXPECT_EQ(by_default.code, 0);
    EXPECT_EQ(by_default.out,
              lt::run_ldbusers({"--encoding", system, "--format", "csv", "my orders.mdb"}, folder)
                  .out);
}

// Names in double-byte code pages, one with a byte that begins no character:
// that byte alone becomes U+FFFD, in both worlds, by any name of the code page.
TEST(Ldbusers, ABadByteInADoubleByteNameSpoilsOnlyItself) {
    const std::string folder = lt::scratch_folder("double_byte");
    lt::write_file(lt::in_folder(folder, "db.mdb"), lf::make_header_page(lf::DatabaseFormat::Jet4));
    struct Case {
        std::vector<std::string> encodings;
        std::string computer; // "経理-PC" or "中文-PC", the login cut after a lead byte
        std::string login;
        std::string csv_row;
    };
    // Each row lists several names for its code page. The login ends in, or contains, a lead byte
    // with no valid byte after it, and only that byte turns into U+FFFD in the expected row.
    const Case cases[] = {
        {{"932", "shift_jis", "SJIS", "cp932", "windows-31j"},
         "\x8c\x6f\x97\x9d-PC",
         "\x8e\x52\x93\x63\x93",
         "db.mdb,1,経理-PC,山田\uFFFD,no,no\r\n"},
        {{"936", "gbk", "gb2312", "windows-936"},
         "\xd6\xd0\xce\xc4-PC",
         "\xd5\xc5\xd6 \xc8\xfd",
         "db.mdb,1,中文-PC,张\uFFFD 三,no,no\r\n"},
    };
    for (const Case& c : cases) {
        // The same db.ldb is rewritten for each row, so one database serves both code pages.
        lt::write_file(lt::in_folder(folder, "db.ldb"), lf::make_lock_file({{c.computer, c.login}}));
        for (const std::string& encoding : c.encodings) {
            SCOPED_TRACE(encoding);
            const lt::Result r =
                lt::run_ldbusers({"--encoding", encoding, "--format=csv", "db.mdb"}, folder);
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(r.out, "database,record,computer,login,connected,suspect\r\n" + c.csv_row);
        }
    }
}

TEST(Ldbusers, WaitEmptyEndsWithinOneIntervalAfterTheLastUserLeaves) {
    const Office office = make_office("wait_empty");
    // Held through a unique_ptr so the client can be destroyed mid-test, which closes its lock
    // file.
    auto holder = std::make_unique<lt::Holder>(lt::in_folder(office.folder, office.lock_file),
                                               std::vector<int>{1, 3});
    ASSERT_TRUE(holder->ready());
    // Must match the "--interval 1" passed below, since the time bound is computed from it.
    constexpr double kInterval = 1.0;
    using Clock = std::chrono::steady_clock;
    lt::Result waited;
    Clock::time_point ended;
    // Written by the waiter thread and read by the main thread.
    std::atomic<bool> finished{false};
    std::thread waiter([&] {
        waited = lt::run_ldbusers({"--wait-empty", "--interval", "1", "--timeout", "60",
                                   office.database},
                                  office.folder, 90000);
        // Stamped as soon as the waiting run returns, before finished is set.
        ended = Clock::now();
        finished = true;
    });
    // While another whole run of the program comes and goes, the waiting one
    // goes on: two users are in.
    EXPECT_EQ(lt::run_ldbusers({"--count", office.database}, office.folder).out, lt::lines("2\n"));
    EXPECT_FALSE(finished);
    ASSERT_TRUE(holder->release(3));
    ASSERT_TRUE(holder->release(1));
    // The last client closes the lock file as it leaves.
    holder.reset();
    const auto left = Clock::now();
    waiter.join();
    // The wait must not end before the last user has really gone.
    EXPECT_GE(ended, left);
    EXPECT_EQ(waited.code, 0) << waited.err;
    EXPECT_EQ(waited.out, "");
    EXPECT_EQ(waited.err, ""); // no terminal: no progress line
    const double after = std::chrono::duration<double>(ended - left).count();
    // One interval, and a start-up's worth for a loaded machine.
    EXPECT_LE(after, kInterval + startup(1.0));
}

TEST(Ldbusers, WaitEmptyTimesOutWithThreeAndSaysWhoIsIn) {
    const Office office = make_office("wait_timeout");
    // The locks are taken in the order 3 then 1, yet the message below lists users in record
    // order.
    lt::Holder holder(lt::in_folder(office.folder, office.lock_file), {3, 1});
    ASSERT_TRUE(holder.ready());
    const lt::Result r = lt::run_ldbusers(
        {"--wait-empty", "--timeout", "2", "--interval", "0.5", office.database}, office.folder);
    // Exit status 3 marks a timeout, with the users still in named on stderr.
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              lt::lines("ldbusers: timed out after 2 s; still connected: ACCOUNTS-PC, WAREHOUSE-2\n"));
    EXPECT_GE(r.seconds, 2.0);
    // At least the 2 s timeout, and at most 2 + 0.5 + 1.5 = 4 s natively (11.5 s under qemu).
    EXPECT_LE(r.seconds, 2.0 + 0.5 + startup(1.5));
}

TEST(Ldbusers, WaitEmptyWhenNobodyOrNoLockFileIsAtOnce) {
    const Office office = make_office("wait_nobody");
    lt::write_file(lt::in_folder(office.folder, "alone.mdb"),
                   lf::make_header_page(lf::DatabaseFormat::Jet3));
    // The office's users have all left; alone.mdb's last user deleted its lock file.
    for (const char* database : {"office.mdb", "alone.mdb"}) {
        SCOPED_TRACE(database);
        // With a 30 s interval, finishing in under 15 s shows the first check happens before any
        // wait.
        const lt::Result r = lt::run_ldbusers({"--wait-empty", "--interval", "30", database},
                                              office.folder);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_LT(r.seconds, 15.0);
    }
    // --wait-empty on a database that cannot be read fails with status 2, as the other modes do.
    const lt::Result absent = lt::run_ldbusers({"--wait-empty", "absent.mdb"}, office.folder);
    EXPECT_EQ(absent.code, 2);
    EXPECT_EQ(absent.err, lt::lines("ldbusers: cannot read 'absent.mdb': " + lt::reason_absent() +
                                    "Can't open the MDB file (error -13)\n"));
}

// A database open alone has no lock file (the engine makes one for every
// shared open): in use and exclusive in every mode, and --wait-empty waits
// for it. Natively the open is counted; on Windows its sharing violation
// tells it.
TEST(Ldbusers, ADatabaseOpenAloneIsInUseExclusively) {
    const std::string folder = lt::scratch_folder("alone");
    lt::write_file(lt::in_folder(folder, "alone.mdb"),
                   lf::make_header_page(lf::DatabaseFormat::Jet4));
    {
        // A child process opens the database alone, and its "ready" line shows the open is in
        // place before any probe runs.
        lt::Child alone(lt::holder_program(), {"alone", lt::in_folder(folder, "alone.mdb")});
        std::string line;
        ASSERT_TRUE(alone.next_line(line));
        ASSERT_EQ(lt::lines(line + "\n"), lt::lines("ready\n"));
        // Natively the open is seen but not its share mode (Linux has
        // none): in use, exclusive not known, and no user counted; on
        // Windows the sharing violation tells an exclusive open, a user.
        const bool native = lt::opens_counted();
        // JSON null where the count of opens cannot be known.
        const std::string opens = native ? "0" : "null";
        auto r = lt::run_ldbusers({"--format=json", "alone.mdb"}, folder);
        EXPECT_EQ(r.code, 0) << r.err;
        // With no lock file, format and lock_file are null and there are no rows, but in_use is
        // still true.
        EXPECT_EQ(r.out, lt::lines(R"({"path":"alone.mdb","format":null,"lock_file":null,"rows":[],)"
                                   R"("in_use":true,"exclusive":)" +
                                   std::string(native ? "null" : "true") + R"(,"opens":)" + opens +
                                   "}\n"));
        r = lt::run_ldbusers({"--count", "alone.mdb"}, folder);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, lt::lines(native ? "0\n" : "1\n"));
        const std::string open =
            native ? "1 open of the database" : "an exclusive open of the database";
        r = lt::run_ldbusers({"alone.mdb"}, folder);
        EXPECT_EQ(r.out, lt::lines("Record  Computer  Login  Connected  Suspect\n"
                                   "In use: " + open + "\n"));
        // --wait-empty waits on the open itself and times out with status 3, naming the open.
        r = lt::run_ldbusers({"--wait-empty", "--timeout=0.5", "--interval=0.1", "alone.mdb"},
                             folder);
        EXPECT_EQ(r.code, 3);
        EXPECT_EQ(r.err, lt::lines("ldbusers: timed out after 0.5 s; still open: " + open + "\n"));
        // The child must exit cleanly once the block is done with it.
        EXPECT_EQ(alone.finish(), 0);
    }
    // Closed, nobody uses it: not in use, and that is an answer.
    const auto r = lt::run_ldbusers({"--format=json", "alone.mdb"}, folder);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, lt::lines(R"({"path":"alone.mdb","format":null,"lock_file":null,"rows":[],)"
                               R"("in_use":false,"exclusive":false,"opens":)" +
                               std::string(lt::opens_counted() ? "0" : "null") + "}\n"));
    // Nothing holds it any more, so the wait ends at once with status 0.
    EXPECT_EQ(lt::run_ldbusers({"--wait-empty", "alone.mdb"}, folder).code, 0);
}
