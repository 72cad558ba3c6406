// --wait-empty as a script meets it: it ends within an interval of the last
// user's leaving, times out saying who is in, and ends at once when nobody
// is; natively and under Wine.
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

// What one run of the program that starts, looks once and ends takes on
// this machine now, in seconds: the slower of two runs of --count. A waiting
// run that sees the last user gone does as much again after its interval,
// however loaded the machine or slow the 32-bit build under qemu-user.
double one_look(const Office& office) {
    double slowest = 0;
    for (int i = 0; i < 2; ++i)
        slowest = std::max(slowest, lt::run_ldbusers({"--count", office.database}, office.folder).seconds);
    return slowest;
}

} // namespace

TEST(Ldbusers, WaitEmptyEndsWithinOneIntervalAfterTheLastUserLeaves) {
    const Office office = make_office("wait_empty");
    auto holder = std::make_unique<lt::Holder>(lt::in_folder(office.folder, office.lock_file),
                                               std::vector<int>{1, 3});
    ASSERT_TRUE(holder->ready());
    constexpr double kInterval = 1.0;
    const double look = one_look(office);
    using Clock = std::chrono::steady_clock;
    lt::Result waited;
    Clock::time_point ended;
    std::atomic<bool> finished{false};
    std::thread waiter([&] {
        waited = lt::run_ldbusers({"--wait-empty", "--interval", "1", "--timeout", "60",
                                   office.database},
                                  office.folder, 90000);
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
    EXPECT_GE(ended, left);
    EXPECT_EQ(waited.code, 0) << waited.err;
    EXPECT_EQ(waited.out, "");
    EXPECT_EQ(waited.err, ""); // no terminal: no progress line
    const double after = std::chrono::duration<double>(ended - left).count();
    // One interval, and a look's worth twice for a loaded machine.
    EXPECT_LE(after, kInterval + 2 * look + 0.5);
}

TEST(Ldbusers, WaitEmptyTimesOutWithThreeAndSaysWhoIsIn) {
    const Office office = make_office("wait_timeout");
    lt::Holder holder(lt::in_folder(office.folder, office.lock_file), {3, 1});
    ASSERT_TRUE(holder.ready());
    const double look = one_look(office);
    const lt::Result r = lt::run_ldbusers(
        {"--wait-empty", "--timeout", "2", "--interval", "0.5", office.database}, office.folder);
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              lt::lines("ldbusers: timed out after 2 s; still connected: ACCOUNTS-PC, WAREHOUSE-2\n"));
    EXPECT_GE(r.seconds, 2.0);
    EXPECT_LE(r.seconds, 2.0 + 0.5 + 2 * look + 0.5);
}

TEST(Ldbusers, WaitEmptyWhenNobodyOrNoLockFileIsAtOnce) {
    const Office office = make_office("wait_nobody");
    lt::write_file(lt::in_folder(office.folder, "alone.mdb"),
                   lf::make_header_page(lf::DatabaseFormat::Jet3));
    // The office's users have all left; alone.mdb's last user deleted its lock file.
    for (const char* database : {"office.mdb", "alone.mdb"}) {
        SCOPED_TRACE(database);
        const lt::Result r = lt::run_ldbusers({"--wait-empty", "--interval", "30", database},
                                              office.folder);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_LT(r.seconds, 15.0);
    }
    const lt::Result absent = lt::run_ldbusers({"--wait-empty", "absent.mdb"}, office.folder);
    EXPECT_EQ(absent.code, 2);
    EXPECT_EQ(absent.err, lt::lines("ldbusers: cannot read 'absent.mdb': " + lt::reason_absent() +
                                    "Can't open the MDB file (error -13)\n"));
}
