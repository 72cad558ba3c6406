// Each mode in each format, on a small office's database whose users come
// and go, and several databases at once: the same cases natively on Linux
// (locks tested with F_OFD_GETLK) and as Windows programs under Wine (locks
// probed as the library does).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/office_fixture.h"
#include "tests/ldbusers/support.h"

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;
using lt::make_office;
using lt::Office;

namespace {

const char* const kCsvRow[] = {
    "",
    "office.mdb,1,ACCOUNTS-PC,Admin,yes,no\r\n",
    "office.mdb,2,FRONTDESK,Admin,no,yes\r\n",
    "office.mdb,3,WAREHOUSE-2,admin,yes,no\r\n",
    "office.mdb,4,ACCOUNTS-PC,Admin,no,no\r\n",
    "office.mdb,5,LAPTOP-7,\"Smith, \"\"J\"\"\",no,no\r\n",
};
const char* const kJsonRow[] = {
    "",
    R"({"record":1,"computer":"ACCOUNTS-PC","login":"Admin","connected":true,"suspect":false})",
    R"({"record":2,"computer":"FRONTDESK","login":"Admin","connected":false,"suspect":true})",
    R"({"record":3,"computer":"WAREHOUSE-2","login":"admin","connected":true,"suspect":false})",
    R"({"record":4,"computer":"ACCOUNTS-PC","login":"Admin","connected":false,"suspect":false})",
    R"({"record":5,"computer":"LAPTOP-7","login":"Smith, \"J\"","connected":false,"suspect":false})",
};

std::string csv_of(const std::vector<int>& records) {
    std::string out = "database,record,computer,login,connected,suspect\r\n";
    for (int r : records)
        out += kCsvRow[r];
    return out;
}

// The office's users held by one client: its user locks, and one open of
// the lock file where open handles are counted.
std::string json_of(const std::vector<int>& records,
                    const std::string& usage = lt::usage_json(2, 1)) {
    std::string out = R"({"path":"office.mdb","format":"jet3","lock_file":"office.ldb","rows":[)";
    for (std::size_t i = 0; i < records.size(); ++i)
        out += (i ? "," : "") + std::string(kJsonRow[records[i]]);
    return out + "]" + usage + "}\n";
}

} // namespace

TEST(Ldbusers, EachModeInEachFormat) {
    const Office office = make_office("modes");
    lt::Holder holder(lt::in_folder(office.folder, office.lock_file), {1, 3});
    ASSERT_TRUE(holder.ready());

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
        // Where a lock test takes the lock (Windows) the suspect rows test
        // their candidates alone: of the two users, one is seen.
        {{"--suspect", "--format", "json"},
         lt::lines(json_of({2}, lt::usage_json(lt::opens_counted() ? 2 : 1, 1)))},
        {{"--count"}, lt::lines("2\n")},
        {{"--count", "--format", "csv"},
         "database,connected,in_use,exclusive,opens,users\r\noffice.mdb,2" + lt::usage_csv(2, 1) +
             "\r\n"},
        {{"--count", "--format", "json"},
         lt::lines(R"({"path":"office.mdb","format":"jet3","lock_file":"office.ldb","connected":2)" +
                   lt::usage_json(2, 1) + "}\n")},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back(office.database);
        std::string shown;
        for (const auto& a : args)
            shown += a + " ";
        SCOPED_TRACE(shown);
        const lt::Result r = lt::run_ldbusers(args, office.folder);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST(Ldbusers, FollowsTheLocksAsUsersComeAndGo) {
    const Office office = make_office("come_and_go");
    lt::Holder holder(lt::in_folder(office.folder, office.lock_file), {});
    ASSERT_TRUE(holder.ready());
    auto count = [&] {
        const lt::Result r = lt::run_ldbusers({"--count", office.database}, office.folder);
        EXPECT_EQ(r.code, 0) << r.err;
        return r.out;
    };
    // A process of this machine with the lock file open and no lock held
    // is a reader, not a user (a client's lock reaches the file here).
    const std::string nobody_locked = "0\n";
    EXPECT_EQ(count(), lt::lines(nobody_locked));
    ASSERT_TRUE(holder.hold(4));
    EXPECT_EQ(count(), lt::lines("1\n"));
    ASSERT_TRUE(holder.hold(2));
    // Connected now, FRONTDESK is writing, not a suspect; WAREHOUSE-2 has
    // left in the middle of its write.
    EXPECT_EQ(lt::run_ldbusers({"--suspect", "--format", "csv", office.database}, office.folder).out,
              "database,record,computer,login,connected,suspect\r\n"
              "office.mdb,3,WAREHOUSE-2,admin,no,yes\r\n");
    const lt::Result connected =
        lt::run_ldbusers({"--connected", "--format", "csv", office.database}, office.folder);
    EXPECT_EQ(connected.code, 0) << connected.err;
    EXPECT_EQ(connected.out,
              "database,record,computer,login,connected,suspect\r\n"
              "office.mdb,2,FRONTDESK,Admin,yes,no\r\n"
              "office.mdb,4,ACCOUNTS-PC,Admin,yes,no\r\n")
        << connected.err;
    ASSERT_TRUE(holder.release(2));
    ASSERT_TRUE(holder.release(4));
    EXPECT_EQ(count(), lt::lines(nobody_locked));
}

TEST(Ldbusers, SeveralDatabasesAndOneThatCannotBeRead) {
    const Office office = make_office("several");
    lt::write_file(lt::in_folder(office.folder, "stock.accdb"),
                   lf::make_header_page(lf::DatabaseFormat::Newer));
    lt::write_file(lt::in_folder(office.folder, "stock.laccdb"),
                   lf::make_lock_file({{"STORE", "Admin"}, {"VAN-1", ""}}));
    lt::Holder office_users(lt::in_folder(office.folder, office.lock_file), {1, 3});
    lt::Holder stock_users(lt::in_folder(office.folder, "stock.laccdb"), {2});
    ASSERT_TRUE(office_users.ready());
    ASSERT_TRUE(stock_users.ready());

    const std::vector<std::string> three = {"office.mdb", "absent.mdb", "stock.accdb"};
    const std::string missing = lt::lines("ldbusers: cannot read 'absent.mdb': " +
                                          lt::reason_absent() +
                                          "Can't open the MDB file (error -13)\n");
    struct Case {
        std::string mode;
        std::string format;
        std::string out;
    };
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
                   lt::usage_json(1, 1) + "}\n")},
        {"--count", "table", lt::lines("2 office.mdb\n1 stock.accdb\n")},
        {"--count", "csv",
         "database,connected,in_use,exclusive,opens,users\r\noffice.mdb,2" + lt::usage_csv(2, 1) +
             "\r\nstock.accdb,1" + lt::usage_csv(1, 1) + "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + " " + c.format);
        std::vector<std::string> args = {c.mode, "--format", c.format};
        args.insert(args.end(), three.begin(), three.end());
        const lt::Result r = lt::run_ldbusers(args, office.folder);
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
        lt::write_file(lt::in_folder(folder, c.database),
                       lf::make_header_page(c.format, c.entries, c.version));
        lt::write_file(lt::in_folder(folder, c.lock_file),
                       lf::make_lock_file({{"PC-1", "Admin"}, {"PC-2", "Admin"}}));
        lt::Holder holder(lt::in_folder(folder, c.lock_file), c.held);
        ASSERT_TRUE(holder.ready());
        const lt::Result all = lt::run_ldbusers({"--format", "json", c.database}, folder);
        EXPECT_EQ(all.code, 0) << all.err;
        // The fixture's client keeps the lock file open, its locks held or not.
        const int readers = c.held.empty() ? 1 : 0; // the client with no lock held reads
        const std::string usage = lt::usage_json(static_cast<int>(c.held.size()), 1, readers);
        EXPECT_EQ(all.out, lt::lines(c.json.substr(0, c.json.size() - 1) + usage + "}\n"));
        // --suspect probes only the suspect entries' slots, and agrees.
        const lt::Result suspect =
            lt::run_ldbusers({"--suspect", "--format", "json", c.database}, folder);
        const auto row_start = all.out.find("\"rows\":[");
        ASSERT_NE(row_start, std::string::npos);
        std::string expected = all.out.substr(0, row_start) + "\"rows\":[";
        bool first = true;
        for (std::size_t at = all.out.find("{\"record\"", row_start); at != std::string::npos;
             at = all.out.find("{\"record\"", at + 1)) {
            const std::string row = all.out.substr(at, all.out.find('}', at) + 1 - at);
            if (row.find("\"suspect\":true") != std::string::npos) {
                expected += (first ? "" : ",") + row;
                first = false;
            }
        }
        // Where a test takes a lock (Windows) only the suspect entries'
        // locks are tested: in use as far as their locks show; where it
        // takes none (Linux) every lock is, and the users are all.
        int candidates_held = 0;
        for (const auto& e : c.entries)
            candidates_held += std::find(c.held.begin(), c.held.end(), e.slot) != c.held.end();
        const int users = lt::opens_counted() ? static_cast<int>(c.held.size()) : candidates_held;
        EXPECT_EQ(suspect.out,
                  expected + lt::lines("]" + lt::usage_json(users, 1, readers) + "}\n"));
    }
}
