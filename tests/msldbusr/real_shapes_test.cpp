// The library on files of the shapes that real databases and their engine's
// lock files have: commit entries of every state at each format's place,
// lock files found under the format's name, 8-bit names and paths, empty
// lock files, records pinned at literal offsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "msldbusr/api.h"
#include "msldbusr/get_users.h"
#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/msldbusr/support.h"
#include "win/unique_handle.h"

namespace api = quillmor::msldbusr;
namespace lf = quillmor::lockfile;
namespace fx = quillmor::fixture;
using namespace quillmor::test;

namespace {

using Names = std::vector<std::string>;

// One database format under test: the fixture's format enum, the version byte written into the
// file, and the file name it is made under.
struct Format {
    const char* name;
    lf::DatabaseFormat format;
    std::uint8_t version;
    const char* file; // named as such databases are
};

// Jet3 and Jet4 files carry .mdb names; the four Newer versions carry .accdb names.
const Format kFormats[] = {
    {"v0", lf::DatabaseFormat::Jet3, 0, "v0.mdb"},
    {"v1", lf::DatabaseFormat::Jet4, 1, "v1.mdb"},
    {"v2", lf::DatabaseFormat::Newer, 2, "v2.accdb"},
    {"v3", lf::DatabaseFormat::Newer, 3, "v3.accdb"},
    {"v5", lf::DatabaseFormat::Newer, 5, "v5.accdb"},
    {"v6", lf::DatabaseFormat::Newer, 6, "v6.accdb"},
};

// A two-byte commit entry and whether option 4 should count the slot as suspect.
struct EntryCase {
    const char* name;
    lf::CommitBytes bytes;
    bool suspect_entry;
};

// Only 00 00 and 01 00 are suspect; the others, including 02 00, are left alone by option 4.
const EntryCase kEntries[] = {
    {"00 01", {0x00, 0x01}, false}, {"9c 01", {0x9C, 0x01}, false}, {"57 04", {0x57, 0x04}, false},
    {"6b 19", {0x6B, 0x19}, false}, {"00 00", {0x00, 0x00}, true},  {"01 00", {0x01, 0x00}, true},
    {"02 00", {0x02, 0x00}, false},
};

// Each test fails at once if the DLL or its entry point could not be loaded.
class RealShapes : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(library.loaded()); }
    Library library;
};

// Computer names that tell the case: "<entry>/<held or free>".
std::string case_name(const EntryCase& e, bool held) {
    // For example, the 00 00 entry in a free slot becomes "00 00 free".
    return std::string(e.name) + (held ? " held" : " free");
}

} // namespace

// Formats x entry states x user lock held or not, on real files: one
// database per format, one record per (state, held) pair in its slot.
TEST_F(RealShapes, OptionFourOnEveryFormatEntryStateAndLock) {
    // Every format below is written into this one folder, each under its own file name.
    const std::string folder = scratch_folder("option4_table");
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        fx::FixturePlan plan;
        plan.format = f.format;
        plan.version = f.version;
        std::vector<int> held;
        Names expected;
        int suspect_entries = 0;
        for (const EntryCase& e : kEntries) {
            for (bool h : {false, true}) {
                // Slots are numbered 1 upward in loop order, so entry i takes slot 2i+1 when free
                // and 2i+2 when held. The 00 00 entry therefore lands in slots 9 and 10, and 01 00
                // in slots 11 and 12.
                const int slot = static_cast<int>(plan.users.size()) + 1;
                // The engine's paddings of the format, and the same login throughout.
                plan.users.push_back(
                    {case_name(e, h), "Admin",
                     f.format == lf::DatabaseFormat::Jet3 ? lf::Padding::Blanks
                                                          : lf::Padding::ZeroThenBlanks,
                     f.format == lf::DatabaseFormat::Jet3 ? lf::Padding::Zeros
                                                          : lf::Padding::ZeroThenBlanks});
                // Every slot gets an explicit entry.
                plan.entries.push_back({slot, e.bytes});
                if (h)
                    held.push_back(slot);
                // Two suspect entries times held and free gives 4. The two free ones are the
                // expected answer, listed in slot order.
                suspect_entries += e.suspect_entry;
                if (e.suspect_entry && !h)
                    expected.push_back(case_name(e, h));
            }
        }
        const std::string database = make_database(folder, f.file, plan);
        // The entries lie where real files keep them, whatever our constants say.
        const auto bytes = file_bytes(database);
        // Entries are two bytes per slot, indexed from slot 0 at base, so slot 9 starts at base +
        // 18. Jet3 files are 2048 bytes with base 0x600, the others 4096 bytes with base 0xE00.
        const std::size_t base = f.format == lf::DatabaseFormat::Jet3 ? 0x600 : 0xE00;
        ASSERT_EQ(bytes.size(), f.format == lf::DatabaseFormat::Jet3 ? 2048u : 4096u);
        EXPECT_EQ(bytes[base + 2 * 9], 0x00); // slot 9: 00 00 free
        EXPECT_EQ(bytes[base + 2 * 9 + 1], 0x00);
        EXPECT_EQ(bytes[base + 2 * 11], 0x01); // slot 11: 01 00 free
        EXPECT_EQ(bytes[base + 2 * 11 + 1], 0x00);

        // The holder keeps slots 2, 4, …, 14 locked until the end of this loop pass.
        fx::UserLockHolder holder(lock_path_of(database));
        for (int slot : held)
            ASSERT_TRUE(holder.hold(slot));
        ResultArray users;
        // Each query leaves its answer in the same array, so names() reads the last call's result.
        EXPECT_EQ(library(users.address(), database.c_str(), 4), 2);
        EXPECT_EQ(users.names(), expected);

        // Only the suspect entries' slots are probed, each released if free.
        quillmor::msldbusr::QueryStats stats;
        EXPECT_EQ(quillmor::msldbusr::get_users(users.address(), database.c_str(), 4, &stats), 2);
        // One lock attempt for each of the 4 suspect slots. Only the 2 free ones succeed and are
        // unlocked again.
        EXPECT_EQ(stats.lock_calls, suspect_entries);
        EXPECT_EQ(stats.unlock_calls, suspect_entries / 2);

        // Option 2 counts the 7 held slots, and option 1 all 14 records, whatever their entries.
        EXPECT_EQ(library(users.address(), database.c_str(), 2), static_cast<int>(held.size()));
        EXPECT_EQ(library(users.address(), database.c_str(), 1),
                  static_cast<int>(plan.users.size()));
    }
}

TEST_F(RealShapes, DatabasesWhoseUsersAllLeftNormallyAnswerZeroUnderOptionFour) {
    // As in real files: every unused entry 00 01, the used ones counters, the
    // same computer and login in many records, some users in now.
    const std::string folder = scratch_folder("all_neutral");
    for (const Format& f : kFormats) {
        SCOPED_TRACE(f.name);
        fx::FixturePlan plan;
        plan.format = f.format;
        plan.version = f.version;
        // 35 records with the same computer and login. Entries are written only where slot % 4 is
        // nonzero, 27 of them, each a used counter.
        for (int slot = 1; slot <= 35; ++slot) {
            plan.users.push_back({"OFFICE-PC", "admin", lf::Padding::Blanks, lf::Padding::Zeros});
            if (slot % 4)
                plan.entries.push_back({slot, lf::used_counter(slot)});
        }
        plan.users.push_back({"LAPTOP", "Admin"});
        const std::string database = make_database(folder, f.file, plan);
        fx::UserLockHolder holder(lock_path_of(database));
        // Slot 3 has a counter and slot 36 has no entry: both are held, yet neither is suspect.
        ASSERT_TRUE(holder.hold(3) && holder.hold(36));

        ResultArray users;
        quillmor::msldbusr::QueryStats stats;
        EXPECT_EQ(quillmor::msldbusr::get_users(users.address(), database.c_str(), 4, &stats), 0);
        EXPECT_EQ(stats.lock_calls, 0) << "no suspect entry, no probe";
        EXPECT_EQ(library(users.address(), database.c_str(), 4), 0);
        // Option 8 counts the 2 held slots even though option 4 finds none.
        EXPECT_EQ(library(users.address(), database.c_str(), 8), 2);
        EXPECT_EQ(library(users.address(), database.c_str(), 1), 36);
        const Names names = users.names();
        // Records are reported one per slot, without merging equal names.
        EXPECT_EQ(std::count(names.begin(), names.end(), "OFFICE-PC"), 35) << "duplicates kept";
    }
}

TEST_F(RealShapes, LockFileUnderTheExtensionsNameOrElseTheFormatsName) {
    const std::string folder = scratch_folder("naming");
    struct Case {
        const char* what;
        const char* database;
        std::uint8_t version;
        // Each listed lock file holds one record, with the computer name paired to it.
        std::vector<std::pair<const char*, const char*>> lock_files; // file, its one computer
        const char* folder_named; // a folder in a lock file's place
        // Expected result of option 1: a record count, or one of the library's error codes.
        std::int32_t option1;
        Names names;
        const char* held_in; // the lock file whose slot 1 a client holds
    };
    const Case cases[] = {
        {"extension's name present",
         "a.accdb",
         2,
         {{"a.laccdb", "BY-EXT"}},
         nullptr,
         1,
         {"BY-EXT"},
         "a.laccdb"},
        {"version 1 named .accdb, its lock file .ldb",
         "b.accdb",
         1,
         {{"b.ldb", "BY-FORMAT"}},
         nullptr,
         1,
         {"BY-FORMAT"},
         "b.ldb"},
        {"version 2 named .mdb, its lock file .laccdb",
         "c.mdb",
         2,
         {{"c.laccdb", "BY-FORMAT"}},
         nullptr,
         1,
         {"BY-FORMAT"},
         "c.laccdb"},
        {"version 6 without an extension",
         "d",
         6,
         {{"d.laccdb", "BY-FORMAT"}},
         nullptr,
         1,
         {"BY-FORMAT"},
         "d.laccdb"},
        {"both present: the extension's name",
         "e.accdb",
         1,
         {{"e.laccdb", "BY-EXT"}, {"e.ldb", "BY-FORMAT"}},
         nullptr,
         1,
         {"BY-EXT"},
         "e.laccdb"},
        {"neither", "f.accdb", 1, {}, nullptr, api::kLockFileAbsent, {}, nullptr},
        {"ordinary .mdb without its .ldb",
         "g.mdb",
         0,
         {},
         nullptr,
         api::kLockFileAbsent,
         {},
         nullptr},
        {"extension's name a folder: not passed over",
         "h.accdb",
         1,
         {{"h.ldb", "BY-FORMAT"}},
         "h.laccdb",
         api::kCantOpenLockFile,
         {},
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fx::FixturePlan plan;
        plan.version = c.version;
        plan.format = lf::format_of_version(c.version);
        // No lock file is made for the database, so only the files written below exist beside it.
        plan.no_lock_file = true;
        const std::string database = make_database(folder, c.database, plan);
        for (const auto& [file, computer] : c.lock_files)
            ASSERT_TRUE(
                write_file_bytes(folder + "\\" + file, lf::make_lock_file({{computer, "Admin"}})));
        if (c.folder_named) {
            // A directory in the extension's place must yield kCantOpenLockFile rather than
            // falling back to the .ldb beside it.
            ASSERT_TRUE(CreateDirectoryA((folder + "\\" + c.folder_named).c_str(), nullptr));
        }

        ResultArray users;
        EXPECT_EQ(library(users.address(), database.c_str(), 1), c.option1);
        // Names are compared only for a positive answer, since error answers leave nothing to
        // read.
        if (c.option1 > 0) {
            EXPECT_EQ(users.names(), c.names);
        }
        if (!c.held_in)
            continue;
        // User locks are probed on the lock file found.
        fx::UserLockHolder holder(folder + "\\" + c.held_in);
        // Holding slot 1 in the chosen file must show in options 2 and 8. A probe of any other
        // file would find it free.
        ASSERT_TRUE(holder.hold(1));
        EXPECT_EQ(library(users.address(), database.c_str(), 2), 1);
        EXPECT_EQ(library(users.address(), database.c_str(), 8), 1);
    }
}

TEST_F(RealShapes, EightBitNamesAndPathsByteForByte) {
    // Windows-1251 computer and login names, and a folder and a database
    // whose names hold blanks and letters outside ASCII.
    const std::string root = scratch_folder("cp1251");
    const std::string folder = root + "\\\xC4\xE0\xED\xED\xFB\xE5 \xEA\xEB\xE8\xE5\xED\xF2\xEE\xE2";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const Names computers = {
        "\xC1\xD3\xD5\xC3\xC0\xCB\xD2\xC5\xD0\xC8\xDF-\xCF\xCA", // БУХГАЛТЕРИЯ-ПК
        "\xD1\xCA\xCB\xC0\xC4 \xB9"
        "2",                     // СКЛАД №2
        "\xA8\xEB\xEA\xE0",      // Ёлка
        std::string(32, '\xFF'), // 32 bytes, no zero
    };
    // One Jet3 file and one Newer file. plan.version is left at the fixture's default.
    for (const Format& f : {kFormats[0], kFormats[2]}) {
        SCOPED_TRACE(f.name);
        fx::FixturePlan plan;
        plan.format = f.format;
        for (const auto& c : computers)
            plan.users.push_back(
                {c, "\xC0\xE4\xEC\xE8\xED", lf::Padding::ZeroThenBlanks, lf::Padding::Zeros});
        // Slot 2 is suspect and stays unheld, so option 4 returns only the second name.
        plan.entries = {{2, lf::kCorruptedPageEntry}};
        const std::string file = std::string("\xE1\xE0\xE7\xE0 2016 (\xEA\xEE\xEF\xE8\xFF)") +
                                 (f.format == lf::DatabaseFormat::Jet3 ? ".mdb" : ".accdb");
        const std::string database = make_database(folder, file, plan);
        // The lock file lies under the same bytes, only its extension changed.
        const std::string ldb = lock_path_of(database);
        ASSERT_EQ(ldb.substr(0, ldb.rfind('.')), database.substr(0, database.rfind('.')));
        // Four records of 64 bytes each.
        ASSERT_EQ(file_bytes(ldb).size(), 4u * 64u);

        fx::UserLockHolder holder(ldb);
        ASSERT_TRUE(holder.hold(1) && holder.hold(4));
        ResultArray users;
        ASSERT_EQ(library(users.address(), database.c_str(), 1), 4);
        EXPECT_EQ(users.names(), computers);
        for (LONG i = 1; i <= 4; ++i)
            EXPECT_EQ(users.byte_length(i), computers[static_cast<std::size_t>(i - 1)].size()) << i;
        ASSERT_EQ(library(users.address(), database.c_str(), 2), 2);
        EXPECT_EQ(users.names(), (Names{computers[0], computers[3]}));
        ASSERT_EQ(library(users.address(), database.c_str(), 4), 1);
        EXPECT_EQ(users.names(), (Names{computers[1]}));
    }
}

TEST_F(RealShapes, EmptyLockFileAnswersZeroUnderEveryOption) {
    const std::string folder = scratch_folder("empty_ldb");
    // v0, v1 and v6: one format of each of the three file sizes used here.
    for (const Format& f : {kFormats[0], kFormats[1], kFormats[5]}) {
        fx::FixturePlan plan;
        plan.format = f.format;
        plan.version = f.version;
        // The plan has no users, so its lock file is empty; the slot 1 entry points at a record
        // that does not exist.
        plan.entries = {{1, lf::kCommitInProgressEntry}};
        const std::string database = make_database(folder, f.file, plan);
        ASSERT_TRUE(file_bytes(lock_path_of(database)).empty());
        ResultArray users;
        // The array pointer is kept so the test can confirm no call replaced or resized it.
        SAFEARRAY* before = users.get();
        for (std::int32_t option : {1, 2, 4, 8})
            EXPECT_EQ(library(users.address(), database.c_str(), option), 0)
                << f.name << " option " << option;
        EXPECT_EQ(users.get(), before);
        // The array starts with one element at lower bound 1, so its upper bound stays 1.
        EXPECT_EQ(users.upper(), 1) << "an answer of 0 leaves the array as it was";
    }
}

TEST_F(RealShapes, RecordsAndUserLocksAtLiteralOffsets) {
    // A lock file written by hand: names at 0, 32, 64 and 96, the last of
    // 255 records at 16,256, 16,320 bytes in all; and the user lock of
    // record 255 taken at its literal offset, 0x100000FF.
    const std::string folder = scratch_folder("literal");
    fx::FixturePlan plan;
    const std::string database = make_database(folder, "db.mdb", plan);
    const std::string ldb = folder + "\\db.ldb";
    std::vector<std::uint8_t> bytes = lf::literal_layout_lock_file();
    ASSERT_TRUE(write_file_bytes(ldb, bytes));

    ResultArray users;
    // Three records come back from 255 slots, so slots without a name are not reported.
    ASSERT_EQ(library(users.address(), database.c_str(), 1), 3);
    EXPECT_EQ(users.names(), (Names{"FIRST-PC", "SECOND-PC", "LAST-PC"}));

    {
        // A second handle stands in for a client; the scope closes it once the lock is released.
        const quillmor::win::UniqueFile client(
            CreateFileA(ldb.c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(client);
        OVERLAPPED at{};
        at.Offset = 0x100000FF;
        // A one-byte exclusive lock that fails rather than waits; its high offset word is 0.
        ASSERT_TRUE(LockFileEx(client.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0,
                               1, 0, &at));
        ASSERT_EQ(library(users.address(), database.c_str(), 2), 1);
        EXPECT_EQ(users.names(), (Names{"LAST-PC"}));
        UnlockFileEx(client.get(), 0, 1, 0, &at);
    }

    // The file is now 16,321 bytes, one past 255 whole 64-byte records.
    bytes.push_back('X'); // byte 16,320
    ASSERT_TRUE(write_file_bytes(ldb, bytes));
    EXPECT_EQ(library(users.address(), database.c_str(), 1), api::kLockFileCorrupt);
}

// ldbfixture in a process of its own holds the user locks, as clients on
// other computers do; the suspect user is reported exactly while its lock is free.
TEST_F(RealShapes, SuspectUserOfAnotherProcessReportedOnlyWhileItsLockIsFree) {
    const std::string folder = scratch_folder("suspect_process");
    for (const Format& f : {kFormats[0], kFormats[1], kFormats[3], kFormats[5]}) {
        SCOPED_TRACE(f.name);
        const std::string database = folder + "\\" + f.file;
        // The child writes the database, locks the user slots of records 1 to 4 and keeps them
        // until told otherwise. Records 1 and 4 have used entries, 2 a commit entry and 3 a
        // corrupted-page entry.
        FixtureProcess client(
            "make \"" + database + "\" --version " + std::to_string(f.version) +
            " --user NEUTRAL:Admin --user COMMITTING:Admin --user CORRUPTING:Admin"
            " --user USED:Admin --used 1,4 --commit 2 --corrupted 3"
            " --connected 1,2,3,4 --hold");
        std::string line;
        ASSERT_TRUE(client.next_line(line));
        ASSERT_EQ(line, "ready");
        ResultArray users;
        EXPECT_EQ(library(users.address(), database.c_str(), 4), 0)
            << "all in: commits going on now";

        // Releasing slot 2 makes its commit entry suspect and free, so it is reported.
        ASSERT_TRUE(client.command("release 2", "released 2"));
        ASSERT_EQ(library(users.address(), database.c_str(), 4), 1);
        EXPECT_EQ(users.names(), (Names{"COMMITTING"}));

        ASSERT_TRUE(client.command("release 3", "released 3"));
        // Slot 1 is free now too, but its used entry keeps it out of option 4.
        ASSERT_TRUE(client.command("release 1", "released 1"));
        ASSERT_EQ(library(users.address(), database.c_str(), 4), 2);
        EXPECT_EQ(users.names(), (Names{"COMMITTING", "CORRUPTING"}));

        ASSERT_TRUE(client.command("hold 2", "held 2"));
        ASSERT_EQ(library(users.address(), database.c_str(), 4), 1);
        EXPECT_EQ(users.names(), (Names{"CORRUPTING"}));

        // The child's exit drops its remaining locks, so both suspect slots are free again.
        ASSERT_EQ(client.stop(), 0);
        ASSERT_EQ(library(users.address(), database.c_str(), 4), 2);
        EXPECT_EQ(users.names(), (Names{"COMMITTING", "CORRUPTING"}));
    }
}
