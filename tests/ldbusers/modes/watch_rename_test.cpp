// --watch on Linux learns at once of a lock file renamed into a watched
// folder from elsewhere (as a client that writes it beside and moves it in,
// or an administrator's mv): in-use well inside a long --interval, for a
// named database and under -r.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/support.h"

namespace fs = std::filesystem;
namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;
using Clock = std::chrono::steady_clock;

namespace {

// Waits for the event `kind` about `database`; the seconds it took, or -1.
double wait_for(lt::Child& watch, const std::string& kind, const std::string& database,
                int timeout_ms) {
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(timeout_ms);
    std::string line;
    while (Clock::now() < deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (!watch.next_line(line, static_cast<int>(std::max<long long>(left, 1))))
            return -1;
        const auto e = nlohmann::json::parse(line, nullptr, false);
        if (!e.is_discarded() && e["event"] == kind && e["database"] == database)
            return std::chrono::duration<double>(Clock::now() - start).count();
    }
    return -1;
}

} // namespace

TEST(WatchRename, ALockFileRenamedIntoAWatchedFolderIsInUseAtOnce) {
    struct Case {
        const char* name;
        bool recursive;
    };
    for (const Case c : {Case{"watch_rename_named", false}, Case{"watch_rename_tree", true}}) {
        SCOPED_TRACE(c.name);
        const std::string folder = lt::scratch_folder(c.name);
        fs::create_directories(folder + "/share/accounts");
        fs::create_directories(folder + "/elsewhere");
        const std::string db = folder + "/share/accounts/ledger.mdb";
        lt::write_file(db, lf::make_header_page(lf::DatabaseFormat::Jet4));
        // An hour between looks: only the folder's notification can tell.
        lt::Child watch(lt::ldbusers_program(),
                        c.recursive ? std::vector<std::string>{"--watch", "--interval=3600",
                                                               "--format=json", "-r",
                                                               folder + "/share"}
                                    : std::vector<std::string>{"--watch", "--interval=3600",
                                                               "--format=json", db});
        ASSERT_TRUE(watch.started());
        // A client holds its user lock on the lock file, wherever the file
        // lies. The watch is in place once it has told its first state: the
        // lock file moved in and out again tells both.
        const std::string away = folder + "/elsewhere/ledger.ldb";
        const std::string in = folder + "/share/accounts/ledger.ldb";
        lt::write_file(away, lf::make_lock_file({{"PC-1", "Admin"}}));
        lt::Holder client(away, {1});
        ASSERT_TRUE(client.ready());
        fs::rename(away, in);
        ASSERT_GE(wait_for(watch, "in-use", db, 20000), 0);
        fs::rename(in, away);
        ASSERT_GE(wait_for(watch, "not-in-use", db, 20000), 0);

        fs::rename(away, in);
        const double took = wait_for(watch, "in-use", db, 20000);
        EXPECT_GE(took, 0);
        EXPECT_LT(took, 5.0);
    }
}
