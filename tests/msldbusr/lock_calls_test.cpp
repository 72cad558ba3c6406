// How many locks one query takes: one byte per slot it must know about, each
// freed again at once unless someone else holds it, and none where the
// option needs no probe.
#include <gtest/gtest.h>

#include "msldbusr/get_users.h"
#include "tests/msldbusr/support.h"

namespace lf = quillmor::lockfile;
namespace fx = quillmor::fixture;
using namespace quillmor::test;

TEST(LockCalls, OneProbePerNeededSlotEachReleasedAtOnce) {
    const std::string folder = scratch_folder("lock_calls");
    struct Case {
        lf::DatabaseFormat format;
        std::int32_t option;
        int records, connected;
        std::vector<int> writing; // slots whose entry is 00 00
        int locks, unlocks;
    };
    using F = lf::DatabaseFormat;
    const Case cases[] = {
        {F::Jet3, 1, 255, 16, {}, 0, 0},
        {F::Jet3, 2, 255, 16, {}, 255, 239},
        {F::Jet3, 8, 255, 0, {}, 255, 255},
        {F::Jet3, 8, 255, 255, {}, 255, 0},
        {F::Jet3, 2, 3, 1, {}, 3, 2},
        {F::Jet3, 4, 255, 16, {5, 20, 200}, 3, 2}, // only the suspect slots; slot 5 is connected
        {F::Jet4, 4, 255, 16, {5, 20, 200}, 3, 2},
        {F::Newer, 4, 255, 16, {}, 0, 0},
        {F::Newer, 2, 10, 10, {}, 10, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "row " << n + 1 << ": option " << c.option << ", " << c.records
                     << " records, " << c.connected << " connected");
        fx::FixturePlan plan;
        plan.format = c.format;
        for (int slot : c.writing)
            plan.entries.push_back({slot, lf::kCommitInProgressEntry});
        for (int i = 1; i <= c.records; ++i)
            plan.users.push_back({"PC-" + std::to_string(i), ""});
        const std::string database = make_database(
            folder, "db" + std::to_string(++n) + (c.format == F::Newer ? ".accdb" : ".mdb"), plan);
        fx::UserLockHolder holder(lock_path_of(database));
        for (int slot = 1; slot <= c.connected; ++slot)
            ASSERT_TRUE(holder.hold(slot));

        ResultArray users;
        quillmor::msldbusr::QueryStats stats;
        EXPECT_GE(
            quillmor::msldbusr::get_users(users.address(), database.c_str(), c.option, &stats), 0);
        EXPECT_EQ(stats.lock_calls, c.locks);
        EXPECT_EQ(stats.unlock_calls, c.unlocks);
    }
}
