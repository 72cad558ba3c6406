// ldbfixture.exe as the run command and people use it.
#include <gtest/gtest.h>

#include "tests/msldbusr/support.h"

#include <utility>

using namespace quillmor::test;

namespace {
using Names = std::vector<std::string>;
}

// Starts the tool's sample command, waits for "ready", then checks that options 1, 2, 4 and 8 each
// get a non-empty answer and that the connections end with the process.
TEST(FixtureTool, SampleDatabaseGivesEveryOptionSomethingReal) {
    Library library;
    ASSERT_TRUE(library.loaded());
    // The path is quoted so it stays one argument on the tool's command line.
    const std::string database = scratch_folder("sample") + "\\sample.mdb";
    FixtureProcess sample("sample \"" + database + "\"");
    std::string line;
    // Reading "ready" first means the files exist and the tool holds its locks before any query.
    ASSERT_TRUE(sample.next_line(line));
    ASSERT_EQ(line, "ready");

    struct Case {
        std::int32_t option;
        std::int32_t count;
        Names names;
    };
    // Option 1 lists every record, 2 the connected ones and 4 the one reported as left corrupting;
    // two of three records connected is why option 8 below answers 2.
    const Case cases[] = {
        {1, 3, {"ACCOUNTS-PC", "FRONTDESK", "WAREHOUSE-2"}},
        {2, 2, {"ACCOUNTS-PC", "WAREHOUSE-2"}},
        {4, 1, {"FRONTDESK"}},
    };
    // One array is reused for every call, so each answer must also replace the names the previous
    // option left.
    ResultArray users;
    for (const auto& c : cases) {
        EXPECT_EQ(library(users.address(), database.c_str(), c.option), c.count)
            << "option " << c.option;
        EXPECT_EQ(users.names(), c.names) << "option " << c.option;
    }
    EXPECT_EQ(library(users.address(), database.c_str(), 8), 2);
    // stop() gives the tool's exit code; 0 is a normal end.
    EXPECT_EQ(sample.stop(), 0);
    // Once the process is gone its byte locks are gone too, so the count drops to 0 although the
    // records stay.
    EXPECT_EQ(library(users.address(), database.c_str(), 8), 0) << "the locks went with the tool";
}

// Each bad command line must end the tool without hanging: 2 for arguments the parser rejects, 1
// for a file it cannot create, and 0 for the one valid line.
TEST(FixtureTool, RefusesBadCommandLines) {
    const std::string folder = scratch_folder("badargs");
    struct Case {
        const char* what;
        std::string arguments;
        int exit_code;
    };
    // "made without holding" has no --hold, so the tool writes the files and exits 0; the 33-byte
    // name and version 256 sit one past their limits.
    const Case cases[] = {
        {"no command", "", 2},
        {"unknown command", "copy a.mdb", 2},
        {"unknown format", "make \"" + folder + "\\a.mdb\" --format jet9 --user A", 2},
        {"slot 0", "make \"" + folder + "\\a.mdb\" --user A --connected 0", 2},
        {"slot without a user", "make \"" + folder + "\\a.mdb\" --user A --connected 2", 2},
        {"name over 32 bytes", "make \"" + folder + "\\a.mdb\" --user " + std::string(33, 'N'), 2},
        {"folder that does not exist", "make \"" + folder + "\\no\\a.mdb\" --user A", 1},
        {"made without holding", "make \"" + folder + "\\a.mdb\" --user A --connected 1 --commit 1",
         0},
        {"version over 255", "make \"" + folder + "\\a.mdb\" --version 256 --user A", 2},
        {"entry of one byte", "make \"" + folder + "\\a.mdb\" --user A --entry 1=00", 2},
        {"entry not hex", "make \"" + folder + "\\a.mdb\" --user A --entry 1=00zz", 2},
        {"unknown padding", "make \"" + folder + "\\a.mdb\" --user A --pad-computer dots", 2},
        {"bad escape", "make \"" + folder + "\\a.mdb\" --user A\\q", 2},
        {"count 0", "make \"" + folder + "\\a.mdb\" --user A*0", 2},
        {"connected without a lock file",
         "make \"" + folder + "\\a.mdb\" --user A --no-lock-file --connected 1", 2},
    };
    for (const auto& c : cases) {
        FixtureProcess tool(c.arguments);
        // Checking started() first reports a failed launch as such, not as a wrong exit code.
        ASSERT_TRUE(tool.started()) << c.what;
        EXPECT_EQ(tool.stop(), c.exit_code) << c.what;
    }
}

TEST(FixtureTool, WritesTheShapesOfRealFiles) {
    const std::string folder = scratch_folder("shapes");
    const std::string database = folder + "\\renamed base.accdb";
    // A version-1 database named .accdb, its lock file named by the format;
    // 8-bit names given as \xHH; the paddings of the 2 KB-page engine.
    FixtureProcess tool("make \"" + database + "\" --version 1 --lock-file \"" + folder +
                        "\\renamed base.ldb\" --user \"\\xC1\\xD3\\xD5-PC:Admin*3\" --user LAST "
                        "--pad-computer blank --pad-security zero-blank --corrupted 1 --commit 2 "
                        "--used 3 --entry 4=6b19");
    ASSERT_EQ(tool.stop(), 0);
    // The lock file goes only to the --lock-file path; nothing is found at the .laccdb name beside
    // the database.
    EXPECT_TRUE(file_bytes(folder + "\\renamed base.laccdb").empty());

    const auto db = file_bytes(database);
    ASSERT_EQ(db.size(), 4096u);
    // --version 1 is stored in the byte at offset 0x14; this file is 4096 bytes, while the jet3
    // one below has 2048.
    EXPECT_EQ(db[0x14], 1);
    EXPECT_EQ(std::string(db.begin() + 4, db.begin() + 19), "Standard Jet DB");
    const auto entry = [&](int n) {
        // The entry table starts at 0xE00, two bytes per slot: entry 4 is at 0xE08 and 0xE09.
        const auto at = 0xE00 + 2 * static_cast<std::size_t>(n);
        return std::pair<int, int>(db[at], db[at + 1]);
    };
    // Untouched entries read 00 01; --corrupted 1 wrote 01 00, --commit 2 wrote 00 00, and --entry
    // 4=6b19 its two bytes.
    EXPECT_EQ(entry(0), (std::pair<int, int>(0x00, 0x01)));
    EXPECT_EQ(entry(1), (std::pair<int, int>(0x01, 0x00)));
    EXPECT_EQ(entry(2), (std::pair<int, int>(0x00, 0x00)));
    EXPECT_NE(entry(3).second, 0);
    EXPECT_NE(entry(3), (std::pair<int, int>(0x00, 0x01)));
    EXPECT_EQ(entry(4), (std::pair<int, int>(0x6B, 0x19)));
    // Entries 5 to 255 keep the default, so no flag spilled into other slots.
    for (int n = 5; n <= 255; ++n)
        EXPECT_EQ(entry(n), (std::pair<int, int>(0x00, 0x01))) << "entry " << n;

    const auto ldb = file_bytes(folder + "\\renamed base.ldb");
    // Three records from *3 plus LAST, 64 bytes each.
    ASSERT_EQ(ldb.size(), 4u * 64u);
    const auto text = [&](std::size_t from, std::size_t to) {
        return std::string(ldb.begin() + static_cast<std::ptrdiff_t>(from),
                           ldb.begin() + static_cast<std::ptrdiff_t>(to));
    };
    // Each record holds the computer name in bytes 0 to 31 and the security name in 32 to 63.
    for (std::size_t r = 0; r < 3; ++r) {
        const std::size_t at = r * 64;
        // Each \xHH escape arrives as one byte, so the name takes 6 bytes.
        EXPECT_EQ(text(at, at + 6), "\xC1\xD3\xD5-PC");
        EXPECT_EQ(ldb[at + 6], ' ') << "blank padding, no zero";
        EXPECT_EQ(ldb[at + 31], ' ');
        EXPECT_EQ(text(at + 32, at + 37), "Admin");
        // zero-blank puts one zero after "Admin" at 37, then spaces to 63.
        EXPECT_EQ(ldb[at + 37], 0x00) << "a zero, then blanks";
        EXPECT_EQ(ldb[at + 38], ' ');
        EXPECT_EQ(ldb[at + 63], ' ');
    }
    // LAST, with no ':' or '*', makes a single fourth record at offset 192.
    EXPECT_EQ(std::string(ldb.begin() + 192, ldb.begin() + 196), "LAST");

    Library library;
    ASSERT_TRUE(library.loaded());
    ResultArray users;
    EXPECT_EQ(library(users.address(), database.c_str(), 1), 4);
    EXPECT_EQ(users.names(), (std::vector<std::string>{"\xC1\xD3\xD5-PC", "\xC1\xD3\xD5-PC",
                                                       "\xC1\xD3\xD5-PC", "LAST"}));
    // Option 4 answers 2: entry 1 marked corrupted, and entry 2 mid-commit with nobody holding its
    // slot, since the tool did not hold.
    EXPECT_EQ(library(users.address(), database.c_str(), 4), 2);

    // No users: a lock file of 0 bytes; --no-lock-file: none.
    FixtureProcess empty("make \"" + folder + "\\empty.mdb\" --format jet3");
    ASSERT_EQ(empty.stop(), 0);
    EXPECT_EQ(file_bytes(folder + "\\empty.mdb").size(), 2048u);
    // With no users the lock file exists but is empty, and option 1 lists nothing.
    EXPECT_TRUE(file_bytes(folder + "\\empty.ldb").empty());
    EXPECT_EQ(library(users.address(), (folder + "\\empty.mdb").c_str(), 1), 0);
    FixtureProcess none("make \"" + folder + "\\none.mdb\" --format ace --no-lock-file");
    ASSERT_EQ(none.stop(), 0);
    // With no lock file at all the library returns the error -14, not an empty answer.
    EXPECT_EQ(library(users.address(), (folder + "\\none.mdb").c_str(), 1), -14);
}
