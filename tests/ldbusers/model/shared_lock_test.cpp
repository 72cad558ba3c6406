// A client whose user lock is a shared one (as some clients take it, and as
// Samba may hold it) is connected: ldbusers' test must conflict with every
// lock on the byte, shared or not, and so asks about an exclusive one.
#include <gtest/gtest.h>

#include <string>

#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/support.h"

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;

TEST(SharedLock, AUserHoldingASharedLockOnItsByteIsConnected) {
    const std::string folder = lt::scratch_folder("shared_lock");
    lt::write_file(folder + "/orders.mdb", lf::make_header_page(lf::DatabaseFormat::Jet4));
    lt::write_file(folder + "/orders.ldb",
                   lf::make_lock_file({{"PC-1", "Admin"}, {"PC-2", "Admin"}, {"PC-3", "Admin"}}));
    for (const char* verb : {"hold-shared", "hold"}) {
        SCOPED_TRACE(verb);
        lt::Holder holder(folder + "/orders.ldb", {2}, verb);
        ASSERT_TRUE(holder.ready());
        const auto r = lt::run_ldbusers({"--connected", "--format=csv", "orders.mdb"}, folder);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "database,record,computer,login,connected,suspect\r\n"
                         "orders.mdb,2,PC-2,Admin,yes,no\r\n");
        const auto count = lt::run_ldbusers({"--count", "orders.mdb"}, folder);
        EXPECT_EQ(count.out, "1\n");
    }
}
