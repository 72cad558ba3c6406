// How Linux tests the user locks: without taking any while a client keeps
// taking free slots, seeing open-file-description locks too, on files opened
// read-only and left as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "ldbusers/cli/help_text.h"
#include "ldbusers/text/encoding.h"
#include "ldbusers/base/exit_status.h"
#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/support.h"

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;
namespace fs = std::filesystem;

namespace {

// 255 records, PC-001 to PC-255, in a 2 KB-page database.
std::string make_full(const std::string& folder) {
    std::vector<lf::FixtureUser> users;
    for (int i = 1; i <= 255; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "PC-%03d", i);
        users.push_back({name, "Admin"});
    }
    lt::write_file(lt::in_folder(folder, "full.mdb"),
                   lf::make_header_page(lf::DatabaseFormat::Jet3));
    lt::write_file(lt::in_folder(folder, "full.ldb"), lf::make_lock_file(users));
    return "full.mdb";
}

struct ChurnCount {
    long rounds = -1;
    long failures = -1;
};

ChurnCount churn_count(lt::Child& churn, const std::string& request) {
    ChurnCount c;
    std::string line;
    if (!churn.send(request) || !churn.next_line(line))
        return c;
    std::istringstream words(line);
    std::string r, f;
    words >> r >> c.rounds >> f >> c.failures;
    return c;
}

} // namespace

TEST(LdbusersNative, TakesNoLockWhileAClientKeepsTakingFreeSlots) {
    const std::string folder = lt::scratch_folder("no_lock");
    const std::string database = make_full(folder);
    const std::string lock_file = lt::in_folder(folder, "full.ldb");
    std::vector<int> held, free;
    for (int slot = 1; slot <= 255; ++slot)
        (slot % 16 == 1 ? held : free).push_back(slot);
    ASSERT_EQ(held.size(), 16u);
    lt::Holder holder(lock_file, held);
    ASSERT_TRUE(holder.ready());

    std::vector<std::string> churn_args{"churn", lock_file};
    for (int slot : free)
        churn_args.push_back(std::to_string(slot));

    // First, that the loop sees a lock taken by someone: another client
    // holds one of its slots for a few of its rounds.
    {
        lt::Child churn(lt::holder_program(), churn_args);
        std::string line;
        ASSERT_TRUE(churn.next_line(line));
        ASSERT_EQ(line, "ready");
        bool took = false;
        for (int attempt = 0; attempt < 1000 && !took; ++attempt)
            took = holder.hold(2); // fails while the loop has it for a moment
        ASSERT_TRUE(took);
        const long start = churn_count(churn, "count").rounds;
        ChurnCount now;
        for (int i = 0; i < 10000 && now.rounds < start + 3; ++i)
            now = churn_count(churn, "count");
        ASSERT_TRUE(holder.release(2));
        EXPECT_GT(churn_count(churn, "stop").failures, 0);
    }

    lt::Child churn(lt::holder_program(), churn_args);
    std::string line;
    ASSERT_TRUE(churn.next_line(line));
    ASSERT_EQ(line, "ready");
    const ChurnCount before = churn_count(churn, "count");
    constexpr int kRuns = 100;
    int right = 0;
    for (int i = 0; i < kRuns; ++i) {
        const lt::Result r = lt::run_ldbusers({"--connected", "--format", "csv", database}, folder);
        // Every held slot is listed. A slot of the loop may be too, when the
        // test found it in the loop's hands: a client connecting.
        std::string missing;
        for (int slot : held) {
            char row[64];
            std::snprintf(row, sizeof row, "\nfull.mdb,%d,PC-%03d,Admin,yes,no\r\n", slot, slot);
            if (r.out.find(row) == std::string::npos)
                missing += " " + std::to_string(slot);
        }
        const bool ok = r.code == 0 && missing.empty();
        right += ok;
        if (!ok)
            ADD_FAILURE() << "run " << i << ": exit " << r.code << ", missing" << missing << "\n"
                          << r.err << r.out;
    }
    const ChurnCount after = churn_count(churn, "stop");
    EXPECT_EQ(right, kRuns);
    // The loop went on beside the probes, and never found a slot taken.
    EXPECT_GT(after.rounds, before.rounds + kRuns);
    EXPECT_EQ(after.failures, 0);
}

TEST(LdbusersNative, SeesOpenFileDescriptionLocksToo) {
    // Samba holds its Windows clients' byte-range locks as OFD locks.
    const std::string folder = lt::scratch_folder("ofd");
    const std::string database = make_full(folder);
    lt::Holder holder(lt::in_folder(folder, "full.ldb"), {7, 200}, "hold-ofd");
    ASSERT_TRUE(holder.ready());
    const lt::Result r = lt::run_ldbusers({"--connected", "--format", "csv", database}, folder);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "database,record,computer,login,connected,suspect\r\n"
                     "full.mdb,7,PC-007,Admin,yes,no\r\n"
                     "full.mdb,200,PC-200,Admin,yes,no\r\n");
}

TEST(LdbusersNative, ReadsReadOnlyFilesAndChangesNothing) {
    const std::string folder = lt::scratch_folder("read_only");
    const std::string database = make_full(folder);
    lt::Holder holder(lt::in_folder(folder, "full.ldb"), {3});
    ASSERT_TRUE(holder.ready());
    const std::string paths[] = {lt::in_folder(folder, "full.mdb"),
                                 lt::in_folder(folder, "full.ldb")};
    struct Before {
        std::vector<std::uint8_t> bytes;
        fs::file_time_type written;
    } before[2];
    for (int i = 0; i < 2; ++i) {
        fs::permissions(paths[i], fs::perms::owner_read | fs::perms::group_read |
                                      fs::perms::others_read);
        before[i] = {lt::read_file(paths[i]), fs::last_write_time(paths[i])};
    }
    for (const char* mode : {"--all", "--connected", "--suspect", "--count"}) {
        SCOPED_TRACE(mode);
        const lt::Result r = lt::run_ldbusers({mode, database}, folder);
        EXPECT_EQ(r.code, 0) << r.err;
    }
    EXPECT_EQ(lt::run_ldbusers({"--count", database}, folder).out, "1\n");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(lt::read_file(paths[i]), before[i].bytes);
        EXPECT_EQ(fs::last_write_time(paths[i]), before[i].written);
    }
}
