// A client that holds a lease on the lock file (as Samba's kernel oplocks
// hold one for it) and never answers its break: the open waits the bound
// that the help text states, then the run fails and says so, long before
// the kernel would take the lease away itself (fs.lease-break-time).
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

#include "ldbusers/base/oplock_answer.h"
#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/support.h"

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;
namespace lu = quillmor::ldbusers;

namespace {

constexpr const char* kLeaseBreakTime = "/proc/sys/fs/lease-break-time";

int read_number(const char* path) {
    std::ifstream f(path);
    int n = -1;
    f >> n;
    return n;
}

// The kernel's lease-break-time made at least `seconds` for the test's
// time, as root, and put back after; nothing changes when it already is.
class LeaseBreakTime {
  public:
    explicit LeaseBreakTime(int seconds) : before_(read_number(kLeaseBreakTime)) {
        if (before_ >= seconds)
            return;
        if (geteuid() == 0 && std::ofstream(kLeaseBreakTime) << seconds)
            changed_ = true;
    }
    LeaseBreakTime(const LeaseBreakTime&) = delete;
    LeaseBreakTime& operator=(const LeaseBreakTime&) = delete;
    ~LeaseBreakTime() {
        if (changed_)
            std::ofstream(kLeaseBreakTime) << before_;
    }
    int now() const { return read_number(kLeaseBreakTime); }

  private:
    int before_;
    bool changed_ = false;
};

} // namespace

TEST(LeaseBreak, AClientThatNeverAnswersFailsTheRunAfterTheStatedBound) {
    if (read_number("/proc/sys/fs/leases-enable") != 1)
        GTEST_SKIP() << "leases are off here (fs.leases-enable)";
    // The kernel's own bound must lie well past ours, or it would end the
    // lease first and the run would succeed.
    const int needed = lu::kOplockAnswerSeconds + 20;
    const LeaseBreakTime kernel(needed);
    if (kernel.now() < needed)
        GTEST_SKIP() << "fs.lease-break-time is " << kernel.now() << " s, below " << needed
                     << " s, and only root may raise it";
    const std::string folder = lt::scratch_folder("lease_break");
    const std::string db = folder + "/orders.mdb", lock = folder + "/orders.ldb";
    lt::write_file(db, lf::make_header_page(lf::DatabaseFormat::Jet4));
    lt::write_file(lock, lf::make_lock_file({{"PC-1", "Admin"}}));
    lt::Child client(lt::holder_program(), {"lease", lock});
    std::string line;
    ASSERT_TRUE(client.next_line(line));
    ASSERT_EQ(line, "ready");

    const auto r = lt::run_ldbusers({"--connected", "--format=csv", db}, "", 60000);
    EXPECT_EQ(r.code, 2) << r.out << r.err;
    EXPECT_EQ(r.out, "database,record,computer,login,connected,suspect\r\n"); // and no row
    EXPECT_EQ(r.err, "ldbusers: cannot read the lock file '" + lock + "': " +
                         lu::oplock_unanswered(lock) + ": Can't open the LDB file (error -1)\n");
    EXPECT_EQ(lu::oplock_unanswered(lock), "the client holding an oplock on '" + lock +
                                               "' did not answer within " +
                                               std::to_string(lu::kOplockAnswerSeconds) + " s");
    // The bound once, not once for the reading and again for the reason.
    EXPECT_GE(r.seconds, lu::kOplockAnswerSeconds - 0.1);
    EXPECT_LT(r.seconds, lu::kOplockAnswerSeconds + 3.0);
}
