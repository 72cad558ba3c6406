// Who has a database and its lock file open, counted from every process's
// descriptors (Linux, as root), and what ldbusers makes of it; the runner of
// other programs, bounded in time and size.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "ldbusers/model/open_handles.h"
#include "ldbusers/posix/program_output.h"
#include "ldbusers/posix/unique_fd_posix.h"
#include "ldbusers/model/in_use.h"
#include "ldbusers/linux/platform_linux.h"
#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/support.h"

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;
namespace lu = quillmor::ldbusers;
namespace fs = std::filesystem;

namespace {

std::optional<lu::OpenHandles> opens_of(const std::string& database, const std::string& lock) {
    return lu::processes_only_snapshot()->of(database, lock);
}

} // namespace

TEST(OpenHandles, CountsOtherProcessesDescriptorsByDeviceAndInode) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root sees every process's descriptors";
    const std::string folder = lt::scratch_folder("open_handles");
    const std::string db = lt::in_folder(folder, "orders.mdb");
    const std::string lock = lt::in_folder(folder, "orders.ldb");
    lt::write_file(db, lf::make_header_page(lf::DatabaseFormat::Jet4));
    lt::write_file(lock, lf::make_lock_file({{"PC-1", "Admin"}}));
    // Another name of the same lock file: it is the file that counts.
    const std::string link = lt::in_folder(folder, "other-name.ldb");
    fs::create_hard_link(lock, link);

    // This process's own descriptors are never counted.
    const lu::UniqueFd own(open(db.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(own);
    auto h = opens_of(db, lock);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->database, lu::FileOpens{});
    EXPECT_EQ(h->lock_file, lu::FileOpens{});
    EXPECT_FALSE(h->samba);

    {
        auto holder = std::make_unique<lt::Holder>(link, std::vector<int>{1});
        ASSERT_TRUE(holder->ready());
        lt::Child alone(lt::holder_program(), {"alone", db});
        std::string line;
        ASSERT_TRUE(alone.next_line(line) && line == "ready");
        h = opens_of(db, lock);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->database.count, 1);
        EXPECT_EQ(h->lock_file.count, 1);
        // Without a lock file the same open is one of the database alone.
        h = opens_of(db, "");
        ASSERT_TRUE(h);
        EXPECT_EQ(h->database.count, 1);
        EXPECT_EQ(h->lock_file.count, 0);
        holder.reset();
        h = opens_of(db, lock);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->lock_file.count, 0);
        EXPECT_EQ(h->database.count, 1);
    }
    h = opens_of(db, lock);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->database.count, 0);
}

TEST(Usage, InUseExclusiveAndOpensFollowTheLocksAndTheHandles) {
    auto handles = [](int db, int lock, bool exclusive = false,
                      std::vector<std::string> clients = {}) {
        lu::OpenHandles h;
        h.database.count = db;
        h.database.exclusive = exclusive;
        h.lock_file.count = lock;
        h.lock_file.clients = std::move(clients);
        return std::optional<lu::OpenHandles>(h);
    };
    const std::optional<lu::OpenHandles> unknown;
    struct Case {
        const char* what;
        bool lock_file;
        int connected;
        std::optional<lu::OpenHandles> handles;
        std::optional<bool> exclusive_test;
        lu::Usage usage;
    };
    const Case cases[] = {
        {"nobody, no lock file", false, 0, handles(0, 0), {}, {false, false, 0, 0, {}}},
        // No share mode known (a process of this machine): it may share
        // everything, as a backup program's read does.
        {"open alone, no lock file", false, 0, handles(1, 0), {}, {true, {}, 0, 1, {}}},
        {"Samba: shares nothing", true, 0, handles(1, 1, true), {}, {true, true, 1, 1, {}}},
        {"two users", true, 2, handles(2, 2), {}, {true, false, 2, 2, {}}},
        {"a lease, no lock", true, 0, handles(1, 1, false, {"PC"}), {}, {true, false, 1, 1, {"PC"}}},
        {"left behind", true, 0, handles(0, 0), {}, {false, false, 0, 0, {}}},
        {"not root, a user", true, 1, unknown, {}, {true, {}, {}, {}, {}}},
        {"not root, nobody", true, 0, unknown, {}, {false, {}, {}, {}, {}}},
        {"Windows: sharing violation", false, 0, unknown, true, {true, true, {}, {}, {}}},
        {"Windows: shared", false, 0, unknown, false, {false, false, {}, {}, {}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lu::usage_of(c.lock_file, c.connected, c.handles, c.exclusive_test), c.usage)
            << c.what;
}

TEST(Usage, WarnsOfALockFileOpenMoreOftenThanItsLocksAreHeld) {
    const lu::Usage lease{true, false, 1, 1, {"ACCOUNTS-PC"}};
    EXPECT_EQ(lu::unseen_lock_warning("orders.mdb", lease, 0).value_or(""),
              "'orders.mdb': the lock file is open 1 time but no user lock is held: a client "
              "may keep its user lock on its own machine under an oplock or lease "
              "(ACCOUNTS-PC); on a Samba server add to the share: veto oplock files = "
              "/*.ldb/*.laccdb/");
    EXPECT_FALSE(lu::unseen_lock_warning("orders.mdb", lease, 1));
    EXPECT_FALSE(lu::unseen_lock_warning("orders.mdb", lu::Usage{true, {}, {}, {}, {}}, 0));
    EXPECT_EQ(lu::open_files_text(lease), "1 open of the database, 1 open of the lock file "
                                          "(ACCOUNTS-PC)");
    EXPECT_EQ(lu::open_files_text(lu::Usage{true, true, 0, 1, {}}),
              "an exclusive open of the database");
    EXPECT_EQ(lu::open_files_text(lu::Usage{false, false, 0, 0, {}}), "");
}

TEST(RunProgram, GivesOutputAndStatusEndsALateOneAndBoundsTheOutput) {
    auto r = lu::run_program({"sh", "-c", "echo out; echo err >&2; exit 3"},
                             std::chrono::seconds(20));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 3);
    EXPECT_EQ(r->out, "out\n");
    EXPECT_EQ(r->err, "err\n");

    const auto start = std::chrono::steady_clock::now();
    r = lu::run_program({"sleep", "60"}, std::chrono::milliseconds(200));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));

    r = lu::run_program({"head", "-c", "100000", "/dev/zero"}, std::chrono::seconds(20), 1000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 0);
    EXPECT_EQ(r->out.size(), 1000u);

    EXPECT_FALSE(lu::run_program({"no-such-program-of-quillmor"}, std::chrono::seconds(5)));
}
