// msldbusr.dll as the program meets it: loaded with LoadLibraryA, called
// through GetProcAddress, on real files with real user locks held by another
// handle or another process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "msldbusr/api.h"
#include "tests/msldbusr/support.h"

namespace api = quillmor::msldbusr;
namespace lf = quillmor::lockfile;
namespace fx = quillmor::fixture;
using namespace quillmor::test;

namespace {

using Names = std::vector<std::string>;

// Four computers have been in; ACCOUNTS (1) and WAREHOUSE (3) are in now.
// FRONTDESK (2) left in the middle of a commit; WAREHOUSE is committing now.
fx::FixturePlan office(lf::DatabaseFormat format = lf::DatabaseFormat::Jet3) {
    // Four records in slots 1 to 4, commit-in-progress entries on slots 2 and 3; holding slots 1
    // and 3 is left to the caller, so the plan alone has nobody connected.
    fx::FixturePlan plan;
    plan.format = format;
    plan.users = {{"ACCOUNTS", "Admin"},
                  {"FRONTDESK", "Admin"},
                  {"WAREHOUSE", "Admin"},
                  {"LAPTOP-7", "Admin"}};
    plan.entries = {{2, lf::kCommitInProgressEntry}, {3, lf::kCommitInProgressEntry}};
    return plan;
}

// The same office as tool flags, plus --connected 1,3 and --hold so the tool keeps slots 1 and 3
// locked and stays running until stopped.
const char kOfficeArgs[] =
    "--format jet3 --user ACCOUNTS:Admin --user FRONTDESK:Admin --user WAREHOUSE:Admin "
    "--user LAPTOP-7:Admin --commit 2,3 --connected 1,3 --hold";

class LibraryTest : public testing::Test {
  protected:
    // A fatal assertion in SetUp keeps the test body from running, so no test calls through a
    // library that failed to load.
    void SetUp() override {
        ASSERT_TRUE(library.loaded()) << "msldbusr.dll or its entry point not found";
    }
    Library library;
};

// Who holds the office's user locks: a handle of this process, or the
// fixture tool in a process of its own.
enum class Holder { OtherHandle, OtherProcess };

// Each parameterized test runs once per Holder, so the answers are shown not to depend on whose
// handle holds the locks.
class EveryOption : public LibraryTest, public testing::WithParamInterface<Holder> {};

} // namespace

TEST_P(EveryOption, AnswersFromTheSameDatabase) {
    const std::string folder =
        scratch_folder(GetParam() == Holder::OtherHandle ? "every_handle" : "every_process");
    // Only one of the two is set; both live until the test ends, so the locks stay taken through
    // every query.
    std::unique_ptr<fx::UserLockHolder> handle;
    std::unique_ptr<FixtureProcess> process;
    std::string database = folder + "\\office.mdb";
    if (GetParam() == Holder::OtherHandle) {
        database = make_database(folder, "office.mdb", office());
        handle = std::make_unique<fx::UserLockHolder>(lock_path_of(database));
        ASSERT_TRUE(handle->hold(1) && handle->hold(3));
    } else {
        process = std::make_unique<FixtureProcess>("make \"" + database + "\" " + kOfficeArgs);
        ASSERT_TRUE(process->started());
        std::string line;
        // Waiting for "ready" ensures the tool has written the files and taken its locks before
        // the first query.
        ASSERT_TRUE(process->next_line(line));
        ASSERT_EQ(line, "ready");
    }

    struct Case {
        std::int32_t option;
        std::int32_t expected;
        Names names;
    };
    // Option 4 gives only FRONTDESK: slot 2 has its commit bytes set and no holder, while
    // WAREHOUSE's commit belongs to a held slot.
    const Case cases[] = {
        {1, 4, {"ACCOUNTS", "FRONTDESK", "WAREHOUSE", "LAPTOP-7"}},
        {2, 2, {"ACCOUNTS", "WAREHOUSE"}},
        {4, 1, {"FRONTDESK"}},
    };
    ResultArray users;
    for (const auto& c : cases) {
        EXPECT_EQ(library(users.address(), database.c_str(), c.option), c.expected)
            << "option " << c.option;
        // Every answer comes back with lower bound 1, whatever the option.
        EXPECT_EQ(users.lower(), 1) << "option " << c.option;
        EXPECT_EQ(users.names(), c.names) << "option " << c.option;
    }

    // Option 8 counts the connected and leaves the array as it was.
    SAFEARRAY* before = users.get();
    EXPECT_EQ(library(users.address(), database.c_str(), 8), 2);
    EXPECT_EQ(users.get(), before);
    // The names are still the FRONTDESK left by the option 4 call.
    EXPECT_EQ(users.names(), (Names{"FRONTDESK"}));

    if (process) {
        EXPECT_EQ(process->stop(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Holders, EveryOption,
                         testing::Values(Holder::OtherHandle, Holder::OtherProcess),
                         [](const testing::TestParamInfo<Holder>& p) {
                             return p.param == Holder::OtherHandle ? "OtherHandle" : "OtherProcess";
                         });

TEST_F(LibraryTest, UserWhoDisconnectsBetweenTwoCallsIsGoneFromTheSecond) {
    const std::string database = scratch_folder("disconnect") + "\\office.mdb";
    // One tool process plays every client and takes commands, so slots can be released and taken
    // between calls.
    FixtureProcess client("make \"" + database + "\" " + kOfficeArgs);
    std::string line;
    ASSERT_TRUE(client.next_line(line));
    ASSERT_EQ(line, "ready");

    ResultArray users;
    EXPECT_EQ(library(users.address(), database.c_str(), 2), 2);
    EXPECT_EQ(users.names(), (Names{"ACCOUNTS", "WAREHOUSE"}));

    // WAREHOUSE leaves with its commit bytes still set: now it corrupts.
    ASSERT_TRUE(client.command("release 3", "released 3"));
    // Slot 3 now counts as corrupting: options 2 and 8 drop to 1, and option 4 adds WAREHOUSE
    // after FRONTDESK, in slot order.
    EXPECT_EQ(library(users.address(), database.c_str(), 2), 1);
    EXPECT_EQ(users.names(), (Names{"ACCOUNTS"}));
    EXPECT_EQ(library(users.address(), database.c_str(), 8), 1);
    EXPECT_EQ(library(users.address(), database.c_str(), 4), 2);
    EXPECT_EQ(users.names(), (Names{"FRONTDESK", "WAREHOUSE"}));

    // LAPTOP-7 comes in.
    ASSERT_TRUE(client.command("hold 4", "held 4"));
    EXPECT_EQ(library(users.address(), database.c_str(), 2), 2);
    EXPECT_EQ(users.names(), (Names{"ACCOUNTS", "LAPTOP-7"}));

    // Everybody leaves; the records stay.
    ASSERT_EQ(client.stop(), 0);
    // Nobody is connected now, yet option 1 still finds four records because the lock file keeps
    // them.
    EXPECT_EQ(library(users.address(), database.c_str(), 8), 0);
    EXPECT_EQ(library(users.address(), database.c_str(), 1), 4);
}

TEST_F(LibraryTest, ArrayOfAPreviousCallIsReusedLargerThenSmaller) {
    const std::string folder = scratch_folder("reuse");
    // Six records in all: one of 8-bit bytes and one 32 bytes long, the widest name the tool
    // accepts.
    auto many = office();
    many.users.push_back({"CAF\xC9-\xE9t\xE9", ""}); // 8-bit ANSI bytes
    many.users.push_back({std::string(32, 'Z'), ""});
    const std::string big = make_database(folder, "big.mdb", many);
    fx::FixturePlan two;
    two.users = {{"ONE", ""}, {"TWO", ""}};
    const std::string small = make_database(folder, "small.mdb", two);

    ResultArray users;
    // The pointer is kept to show the same SAFEARRAY survives growing to 6, shrinking to 2 and
    // growing back.
    SAFEARRAY* same = users.get();
    ASSERT_EQ(library(users.address(), big.c_str(), 1), 6);
    EXPECT_EQ(users.lower(), 1);
    EXPECT_EQ(users.upper(), 6);
    EXPECT_EQ(users.names(), (Names{"ACCOUNTS", "FRONTDESK", "WAREHOUSE", "LAPTOP-7",
                                    "CAF\xC9-\xE9t\xE9", std::string(32, 'Z')}));
    // Byte strings: a byte per character, not 16-bit text.
    EXPECT_EQ(users.byte_length(1), 8u);
    EXPECT_EQ(users.byte_length(6), 32u);

    ASSERT_EQ(library(users.address(), small.c_str(), 1), 2);
    // The upper bound falls to 2 so no stale names from the larger answer remain visible.
    EXPECT_EQ(users.upper(), 2) << "the array shrinks to the answer";
    EXPECT_EQ(users.names(), (Names{"ONE", "TWO"}));

    ASSERT_EQ(library(users.address(), big.c_str(), 1), 6);
    EXPECT_EQ(users.upper(), 6);
    EXPECT_EQ(users.names()[5], std::string(32, 'Z'));
    EXPECT_EQ(users.get(), same) << "resized in place";

    // No entries: the array keeps what the last answer left.
    EXPECT_EQ(library(users.address(), small.c_str(), 2), 0);
    EXPECT_EQ(users.upper(), 6);
}

TEST_F(LibraryTest, ArrayOfAnotherShapeIsMadeOverWithLowerBoundOne) {
    const std::string database = make_database(scratch_folder("shape"), "office.mdb", office());
    // Five BSTR elements from index 0: the right type but the wrong lower bound, so the library
    // remakes it with bounds 1 to 4.
    SAFEARRAYBOUND from_zero{5, 0};
    ResultArray zero_based(SafeArrayCreate(VT_BSTR, 1, &from_zero));
    ASSERT_EQ(library(zero_based.address(), database.c_str(), 1), 4);
    EXPECT_EQ(zero_based.lower(), 1);
    EXPECT_EQ(zero_based.upper(), 4);

    // A null array pointer, as on a program's first call, is replaced by a new array.
    ResultArray none(nullptr);
    ASSERT_EQ(library(none.address(), database.c_str(), 1), 4);
    ASSERT_NE(none.get(), nullptr) << "a null array is replaced by a new one";
    EXPECT_EQ(none.names(), (Names{"ACCOUNTS", "FRONTDESK", "WAREHOUSE", "LAPTOP-7"}));
}

// The same office, slots 1 and 3 held, in each format: one corrupting record, two connected and
// four in all each time.
TEST_F(LibraryTest, OptionFourReadsTheCommitAreaOfEveryFormat) {
    const std::string folder = scratch_folder("formats");
    struct Case {
        lf::DatabaseFormat format;
        const char* file;
        std::int32_t corrupting;
    };
    const Case cases[] = {
        {lf::DatabaseFormat::Jet3, "old.mdb", 1},
        {lf::DatabaseFormat::Jet4, "jet4.mdb", 1},
        {lf::DatabaseFormat::Newer, "new.accdb", 1},
    };
    for (const auto& c : cases) {
        const std::string database = make_database(folder, c.file, office(c.format));
        // A fresh holder per pass, gone at its end, so one database's locks never reach the next.
        fx::UserLockHolder holder(lock_path_of(database));
        ASSERT_TRUE(holder.hold(1) && holder.hold(3)) << c.file;
        ResultArray users;
        EXPECT_EQ(library(users.address(), database.c_str(), 4), c.corrupting) << c.file;
        EXPECT_EQ(library(users.address(), database.c_str(), 2), 2) << c.file;
        EXPECT_EQ(library(users.address(), database.c_str(), 1), 4) << c.file;
    }
}

namespace {

// Program is a plain one-element, 1-based BSTR array; NullAddress passes no SAFEARRAY** at all;
// the rest spoil the type, shape or resizability.
enum class ArrayArg { Program, NullAddress, Locked, FixedSize, OfIntegers, TwoDimensional };

struct ErrorCase {
    const char* what;
    std::int32_t expected;
    // Makes the situation in `folder`; returns the database path to pass and
    // anything that must stay alive during the call.
    std::function<std::string(const std::string& folder, std::shared_ptr<void>& keep)> setup;
    ArrayArg array = ArrayArg::Program;
    std::int32_t option = 1;
    bool null_database = false;
};

// Setup for cases that spoil only the arguments: the plain office database, nothing kept.
std::string office_at(const std::string& folder, std::shared_ptr<void>&) {
    return make_database(folder, "db.mdb", office());
}

// CREATE_ALWAYS truncates, so an empty vector leaves a 0-byte file without calling WriteFile.
void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD n = 0;
    if (!bytes.empty())
        WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(f);
}

std::shared_ptr<void> keep_handle(HANDLE h) {
    // The deleter skips INVALID_HANDLE_VALUE, so a failed CreateFileA can be kept without closing
    // a bad handle.
    return std::shared_ptr<void>(h, [](HANDLE x) {
        if (x != INVALID_HANDLE_VALUE)
            CloseHandle(x);
    });
}

SAFEARRAY* array_for(ArrayArg kind) {
    SAFEARRAYBOUND one{1, 1};
    switch (kind) {
    case ArrayArg::OfIntegers:
        return SafeArrayCreate(VT_I4, 1, &one);
    case ArrayArg::TwoDimensional: {
        SAFEARRAYBOUND two[2] = {{1, 1}, {1, 1}};
        return SafeArrayCreate(VT_BSTR, 2, two);
    }
    default: {
        SAFEARRAY* a = SafeArrayCreate(VT_BSTR, 1, &one);
        // A locked array cannot be resized, and office() needs four slots, so the library must
        // grow it and fails; FADF_FIXEDSIZE below does the same.
        if (kind == ArrayArg::Locked)
            SafeArrayLock(a);
        if (kind == ArrayArg::FixedSize)
            a->fFeatures |= FADF_FIXEDSIZE;
        return a;
    }
    }
}

} // namespace

TEST_F(LibraryTest, EachErrorCodeWhereItsTextSays) {
    const ErrorCase cases[] = {
        {"lock file absent", api::kLockFileAbsent,
         [](const std::string& f, std::shared_ptr<void>& k) {
             const auto db = office_at(f, k);
             DeleteFileA(lock_path_of(db).c_str());
             return db;
         }},
        {"database absent", api::kCantOpenDatabase,
         [](const std::string& f, std::shared_ptr<void>&) { return f + "\\missing.mdb"; }},
        {"database is a folder", api::kCantOpenDatabase,
         [](const std::string& f, std::shared_ptr<void>&) {
             CreateDirectoryA((f + "\\folder.mdb").c_str(), nullptr);
             return f + "\\folder.mdb";
         }},
        {"database held by a client that shares nothing", api::kCantOpenDatabase,
         [](const std::string& f, std::shared_ptr<void>& k) {
             const auto db = office_at(f, k);
             // Share mode 0 holds the file exclusively, so any open by the library fails while
             // keep holds the handle.
             k = keep_handle(CreateFileA(db.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                         OPEN_EXISTING, 0, nullptr));
             return db;
         }},
        {"database empty", api::kCantReadDatabase,
         [](const std::string& f, std::shared_ptr<void>& k) {
             const auto db = office_at(f, k);
             write_bytes(db, {});
             return db;
         }},
        {"database is text", api::kCantReadDatabase,
         [](const std::string& f, std::shared_ptr<void>& k) {
             const auto db = office_at(f, k);
             // 4096 bytes of 'a' give a file of full size but no header the library accepts.
             write_bytes(db, std::vector<std::uint8_t>(4096, 'a'));
             return db;
         }},
        {"header page cut short", api::kCantReadDatabase,
         [](const std::string& f, std::shared_ptr<void>& k) {
             const auto db = office_at(f, k);
             auto page = lf::make_header_page(lf::DatabaseFormat::Jet3, {});
             page.resize(1500);
             write_bytes(db, page);
             return db;
         }},
        {"lock file is a folder", api::kCantOpenLockFile,
         [](const std::string& f, std::shared_ptr<void>& k) {
             const auto db = office_at(f, k);
             DeleteFileA(lock_path_of(db).c_str());
             CreateDirectoryA(lock_path_of(db).c_str(), nullptr);
             return db;
         }},
        {"lock file held by a client that shares nothing", api::kCantOpenLockFile,
         [](const std::string& f, std::shared_ptr<void>& k) {
             const auto db = office_at(f, k);
             k = keep_handle(CreateFileA(lock_path_of(db).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                         nullptr, OPEN_EXISTING, 0, nullptr));
             return db;
         }},
        {"lock file one byte over 255 records", api::kLockFileCorrupt,
         [](const std::string& f, std::shared_ptr<void>& k) {
             const auto db = office_at(f, k);
             // 255 records of 64 bytes make 16320 bytes; 16321 is one byte past the largest lock
             // file accepted.
             write_bytes(lock_path_of(db), std::vector<std::uint8_t>(16321, 'A'));
             return db;
         }},
        {"control character in a name", api::kLockFileCorrupt,
         [](const std::string& f, std::shared_ptr<void>& k) {
             const auto db = office_at(f, k);
             // The literal is split after \x07 because the hex escape would otherwise take the D
             // into its value.
             auto bytes = lf::make_lock_file({{"GOOD", ""},
                                              {"BA\x07"
                                               "D",
                                               ""}});
             write_bytes(lock_path_of(db), bytes);
             return db;
         }},
        {"null array address", api::kBadArrayArgument, office_at, ArrayArg::NullAddress},
        {"null array address, option 8", api::kBadArrayArgument, office_at, ArrayArg::NullAddress,
         8},
        {"array of integers", api::kBadArrayArgument, office_at, ArrayArg::OfIntegers},
        {"two-dimensional array", api::kBadArrayArgument, office_at, ArrayArg::TwoDimensional, 2},
        {"null database path", api::kBadDatabaseArgument, office_at, ArrayArg::Program, 1, true},
        {"empty database path", api::kBadDatabaseArgument,
         [](const std::string&, std::shared_ptr<void>&) { return std::string(); }},
        {"database path names a folder's end", api::kBadDatabaseArgument,
         [](const std::string& f, std::shared_ptr<void>&) { return f + "\\"; }},
        {"option 0", api::kBadOptionArgument, office_at, ArrayArg::Program, 0},
        {"option 3", api::kBadOptionArgument, office_at, ArrayArg::Program, 3},
        {"option 16", api::kBadOptionArgument, office_at, ArrayArg::Program, 16},
        {"option -1", api::kBadOptionArgument, office_at, ArrayArg::Program, -1},
        {"locked array that must grow", api::kCantRedimArray, office_at, ArrayArg::Locked},
        {"fixed-size array that must grow", api::kCantRedimArray, office_at, ArrayArg::FixedSize},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own folder, error1, error2 and so on, so no case meets another's
        // files or held handles.
        const std::string folder = scratch_folder("error" + std::to_string(++n));
        std::shared_ptr<void> keep;
        const std::string database = c.setup(folder, keep);
        // For NullAddress both the array and its address are null; otherwise a local pointer's
        // address is passed so the library may replace the array.
        SAFEARRAY* array = c.array == ArrayArg::NullAddress ? nullptr : array_for(c.array);
        SAFEARRAY** address = c.array == ArrayArg::NullAddress ? nullptr : &array;
        EXPECT_EQ(library(address, c.null_database ? nullptr : database.c_str(), c.option),
                  c.expected)
            << c.what;
        // SafeArrayDestroy refuses a locked array, so the lock and the fixed-size flag are undone
        // first.
        if (array) {
            if (c.array == ArrayArg::Locked)
                SafeArrayUnlock(array);
            if (c.array == ArrayArg::FixedSize)
                array->fFeatures = static_cast<USHORT>(array->fFeatures & ~FADF_FIXEDSIZE);
            SafeArrayDestroy(array);
        }
    }
}

TEST_F(LibraryTest, LeavesNothingHeldAndNobodyDisturbed) {
    const std::string database =
        make_database(scratch_folder("undisturbed"), "office.mdb", office());
    const std::string ldb = lock_path_of(database);
    // A client with the database open for writing, sharing no delete, and
    // the lock file open with the right to delete it when it leaves.
    auto client_db = keep_handle(CreateFileA(database.c_str(), GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, 0, nullptr));
    // With DELETE access held here, any later open of the lock file by the library succeeds only
    // if it shares delete too.
    auto client_ldb =
        keep_handle(CreateFileA(ldb.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
    ASSERT_NE(client_ldb.get(), INVALID_HANDLE_VALUE);
    fx::UserLockHolder client(ldb);
    ASSERT_TRUE(client.hold(1) && client.hold(3));

    ResultArray users;
    // A positive count from every option shows none of them failed on a sharing conflict.
    for (std::int32_t option : {1, 2, 4, 8})
        EXPECT_GT(library(users.address(), database.c_str(), option), 0);

    // The client's locks are still its own; every other slot is free.
    fx::UserLockHolder other(ldb);
    for (int slot = 1; slot <= 255; ++slot) {
        const bool expect_free = slot != 1 && slot != 3;
        EXPECT_EQ(other.hold(slot), expect_free) << "slot " << slot;
    }
    // All client handles and locks go first, so a failed exclusive open below can only come from a
    // handle the library left.
    other = fx::UserLockHolder();
    client = fx::UserLockHolder();
    client_db.reset();
    client_ldb.reset();

    // No handle of the library is left open: both files open exclusively, and
    // the last client can delete the lock file.
    for (const std::string& path : {database, ldb}) {
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << path;
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    // The lock file can be deleted as the last client would, and the next query then reports it
    // absent.
    EXPECT_TRUE(DeleteFileA(ldb.c_str()));
    EXPECT_EQ(library(users.address(), database.c_str(), 1), api::kLockFileAbsent);
}

// Races the library's probes against a client that keeps taking and dropping free slots, so
// neither side may see a wrong result.
TEST_F(LibraryTest, ConcurrentClientNeverFailsToTakeAFreeSlotBecauseOfAProbe) {
    const std::string database =
        make_database(scratch_folder("concurrent"), "office.mdb", office());
    fx::UserLockHolder present(lock_path_of(database));
    ASSERT_TRUE(present.hold(1) && present.hold(3));

    // done stops the comer thread; cycles and failures are its counts, read by the main thread.
    std::atomic<bool> done{false};
    std::atomic<int> cycles{0};
    std::atomic<int> failures{0};
    std::thread comer([&] {
        // A client that comes and goes on the free slots 2 and 4, waiting for
        // its lock as a client does when the byte is busy for a moment.
        fx::UserLockHolder own(lock_path_of(database));
        int slot = 2;
        while (!done) {
            if (!own.hold_waiting(slot) || !own.release(slot))
                ++failures;
            ++cycles;
            slot = slot == 2 ? 4 : 2;
        }
    });

    ResultArray users;
    int queries = 0;
    int wrong = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Runs until the deadline, or sooner once both sides have done 300 rounds.
    while (std::chrono::steady_clock::now() < deadline && (queries < 300 || cycles < 300)) {
        const std::int32_t n = library(users.address(), database.c_str(), 2);
        ++queries;
        // ACCOUNTS and WAREHOUSE are always in. The comer is in one slot at a
        // time, but the slots are probed one after the other, so it may be
        // seen in both.
        if (n < 2 || n > 4) {
            ADD_FAILURE() << "answer " << n;
            ++wrong;
            continue;
        }
        // ACCOUNTS must come first because slot 1 is first in slot order.
        const Names names = users.names();
        if (names.front() != "ACCOUNTS" ||
            std::find(names.begin(), names.end(), "WAREHOUSE") == names.end())
            ++wrong;
    }
    done = true;
    comer.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(cycles.load(), 0);
    EXPECT_GT(queries, 0);
    // Nothing left held by the probes: both free slots can be taken at once.
    fx::UserLockHolder after(lock_path_of(database));
    // Both free slots taken at once show that no lock from a probe or from the comer is left.
    EXPECT_TRUE(after.hold(2) && after.hold(4));
}
