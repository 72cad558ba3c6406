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

// The one value every answer reads: in use, exclusive and the users, from
// the locks and the handles of one look, and nothing said of nobody where a
// source was not seen.
TEST(WhoIsIn, InUseExclusiveAndTheUsersFollowTheLocksAndTheHandles) {
    // `db` opens of the database by this machine's processes, or by one
    // Samba client sharing nothing; `readers` of the lock file; a Samba
    // client with the lock file open and no lock in Samba's table.
    auto handles = [](int db, bool samba_exclusive = false, int readers = 0, bool leased = false) {
        lu::OpenHandles h;
        h.database.count = db;
        if (samba_exclusive) {
            h.database.exclusive = true;
            h.database.samba_opens = {{41, "PC", true}};
        } else {
            h.database.local = db;
        }
        h.lock_file.count = readers + (leased ? 1 : 0);
        h.lock_file.local = readers;
        h.lock_file.readers = readers;
        if (leased)
            h.lock_file.samba_opens = {{42, "PC", false}};
        return std::optional<lu::OpenHandles>(h);
    };
    auto rows = [](int held) {
        std::vector<quillmor::lockfile::UserRow> out;
        for (int r = 1; r <= 2; ++r) {
            quillmor::lockfile::UserRow row;
            row.record = r;
            row.computer = "PC-" + std::to_string(r);
            row.connected = r <= held;
            out.push_back(row);
        }
        return out;
    };
    const std::optional<lu::OpenHandles> unknown;
    const std::vector<lu::BlindSpot> blind = {{lu::Blind::Processes, "3 processes"}};
    struct Case {
        const char* what;
        bool lock_file;
        int held;
        std::optional<lu::OpenHandles> handles;
        std::vector<lu::BlindSpot> unseen;
        std::optional<bool> exclusive_test;
        std::optional<bool> in_use;
        std::optional<bool> exclusive;
        int users;
        int readers;
    };
    const Case cases[] = {
        {"nobody, no lock file", false, 0, handles(0), {}, {}, false, false, 0, 0},
        // No share mode known (a process of this machine): it may share
        // everything, as a backup program's read does; in all the same.
        {"open alone, no lock file", false, 0, handles(1), {}, {}, true, std::nullopt, 1, 0},
        {"Samba: shares nothing", true, 0, handles(1, true), {}, {}, true, true, 1, 0},
        {"two users", true, 2, handles(2), {}, {}, true, false, 2, 0},
        {"a lease, no lock", true, 0, handles(1, false, 0, true), {}, {}, true, false, 1, 0},
        {"two readers of the lock file", true, 0, handles(0, false, 2), {}, {}, false, false, 0, 2},
        {"left behind", true, 0, handles(0), {}, {}, false, false, 0, 0},
        {"not root, a user", true, 1, unknown, blind, {}, true, std::nullopt, 1, 0},
        {"not root, nobody seen", true, 0, unknown, blind, {}, std::nullopt, std::nullopt, 0, 0},
        {"Windows: sharing violation", false, 0, unknown, {}, true, true, true, 1, 0},
        {"Windows: shared", false, 0, unknown, {}, false, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const lu::WhoIsIn who = lu::who_is_in(rows(c.held), c.lock_file, c.handles, c.unseen,
                                              c.exclusive_test);
        EXPECT_EQ(who.in_use(), c.in_use);
        EXPECT_EQ(who.exclusive, c.exclusive);
        EXPECT_EQ(who.count(), c.users);
        EXPECT_EQ(who.held(), c.held);
        EXPECT_EQ(who.readers, c.readers);
        EXPECT_EQ(who.unseen, c.unseen);
    }
}

TEST(Usage, WarnsOfAUserWhoseLockStaysOnItsMachine) {
    const lu::Usage lease{false, 1, 1, {"ACCOUNTS-PC"}};
    lu::WhoIsIn leased;
    leased.users = {{lu::KnownBy::SambaOpen, 0, "", "", "ACCOUNTS-PC", "", false}};
    EXPECT_EQ(lu::unseen_lock_warning("orders.mdb", lease, leased).value_or(""),
              "'orders.mdb': the lock file is open 1 time but no user lock is held: a client "
              "may keep its user lock on its own machine under an oplock or lease "
              "(ACCOUNTS-PC); on a Samba server add to the share: veto oplock files = "
              "/*.ldb/*.laccdb/");
    lu::WhoIsIn locking;
    locking.users = {{lu::KnownBy::Lock, 1, "PC-1", "Admin", "", "", false}};
    EXPECT_FALSE(lu::unseen_lock_warning("orders.mdb", lease, locking));
    EXPECT_FALSE(lu::unseen_lock_warning("orders.mdb", lu::Usage{{}, {}, {}, {}}, leased));
    EXPECT_EQ(lu::open_files_text(lease), "1 open of the database, 1 open of the lock file "
                                          "(ACCOUNTS-PC)");
    EXPECT_EQ(lu::open_files_text(lu::Usage{true, 0, 1, {}}),
              "an exclusive open of the database");
    EXPECT_EQ(lu::open_files_text(lu::Usage{false, 0, 0, {}}), "");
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
