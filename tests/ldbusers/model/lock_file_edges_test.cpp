// Lock files at the edges of what a file system allows, on real files:
// a database whose lock file's name would be longer than a file name may
// be, and a lock file deleted under the users that hold it. Linux.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include <nlohmann/json.hpp>

#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/support.h"
#include "tests/ldbusers/watch_process.h"

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;

// A 255-byte ".accdb" name is the longest a file may have; its lock file's
// name, ".laccdb", would be 256 bytes: nobody can have made it, so the
// database is in no use by a lock file, and that is an answer, not a
// failure. An exclusive open of it still makes it in use.
TEST(LockFileEdges, ADatabaseWhoseLockFileCannotBeNamedIsNotInUse) {
    const std::string folder = lt::scratch_folder("lock_name_too_long");
    const std::string name = std::string(255 - 6, 'n') + ".accdb";
    ASSERT_EQ(name.size(), 255u);
    const std::string db = lt::in_folder(folder, name);
    lt::write_file(db, lf::make_header_page(lf::DatabaseFormat::Newer));
    auto r = lt::run_ldbusers({"--count", db});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "0\n");
    r = lt::run_ldbusers({"--format=json", db});
    EXPECT_EQ(r.code, 0) << r.err;
    const auto j = nlohmann::json::parse(r.out, nullptr, false);
    EXPECT_TRUE(j.is_object()) << r.out;
    if (j.is_object()) {
        EXPECT_EQ(j["lock_file"], nullptr) << r.out;
        EXPECT_EQ(j["users"], 0) << r.out;
        if (geteuid() == 0)
            EXPECT_EQ(j["in_use"], false) << r.out;
    }
    r = lt::run_ldbusers({"-r", "--count", folder});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("cannot"), std::string::npos) << r.err;
    r = lt::run_ldbusers({"-r", "--format=prometheus", folder});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("ldbusers_unreadable_databases 0\n"), std::string::npos) << r.out;
    if (geteuid() != 0)
        return;
    // Kept to itself by a process of this machine: in use all the same.
    lt::Child alone(lt::holder_program(), {"alone", db});
    std::string line;
    ASSERT_TRUE(alone.next_line(line));
    ASSERT_EQ(line, "ready");
    r = lt::run_ldbusers({"--count", db});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "1\n");
    // -r finds it by that open, and it is read, not unreadable.
    r = lt::run_ldbusers({"-r", "--count", folder});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "1 " + db + "\n1 total\n");
    r = lt::run_ldbusers({"-r", "--format=prometheus", folder});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("ldbusers_unreadable_databases 0\n"), std::string::npos) << r.out;
}

namespace {

nlohmann::json json_of(const std::vector<std::string>& args) {
    return nlohmann::json::parse(lt::run_ldbusers(args).out, nullptr, false);
}

} // namespace

// A lock file deleted on the server (an administrator's clean-up) while a
// user holds its lock: the user is still in, seen through the descriptor
// that holds the file, under the lock file's path; a second client's new
// lock file at that path holds its own user beside it, in every run alike.
TEST(LockFileEdges, ALockFileDeletedUnderItsUserStillHoldsThatUser) {
    if (geteuid() != 0)
        GTEST_SKIP() << "only root sees every process's descriptors";
    const std::string folder = lt::scratch_folder("lock_file_deleted");
    const std::string db = lt::in_folder(folder, "orders.mdb"), lock = lt::in_folder(folder, "orders.ldb");
    lt::write_database(db, lf::make_header_page(lf::DatabaseFormat::Jet4), {{"PC-1", "Admin"}, {"PC-2", "Clerk"}});
    lt::Holder first(lock, {2});
    ASSERT_TRUE(first.ready());
    lt::WatchProcess watch({lt::ldbusers_program(), "--watch", "--format=json", "--interval=0.2", db});
    ASSERT_TRUE(watch.started());
    std::string line;
    ASSERT_TRUE(watch.line(line));
    EXPECT_EQ(nlohmann::json::parse(line, nullptr, false)["event"], "in-use") << line;
    ASSERT_TRUE(watch.line(line));
    EXPECT_EQ(nlohmann::json::parse(line, nullptr, false)["computer"], "PC-2") << line;

    ASSERT_EQ(unlink(lock.c_str()), 0);
    auto r = lt::run_ldbusers({"--count", db});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "1\n");
    r = lt::run_ldbusers({"--connected", "--format=csv", db});
    EXPECT_EQ(r.out, "database,record,computer,login,connected,suspect\r\n" + db + ",2,PC-2,Clerk,yes,no\r\n");
    auto j = json_of({"--format=json", db});
    EXPECT_EQ(j["lock_file"], lock) << j;
    EXPECT_EQ(j["lock_file_deleted"], true) << j;
    EXPECT_EQ(j["in_use"], true) << j;
    EXPECT_EQ(j["users"], 1) << j;
    EXPECT_EQ(j["opens"], 1) << j;
    // The watch saw nobody leave: the next event is the user's next lock,
    // taken on the deleted file.
    ASSERT_TRUE(first.hold(1));
    ASSERT_TRUE(watch.line(line));
    auto e = nlohmann::json::parse(line, nullptr, false);
    EXPECT_EQ(e["event"], "connected") << line;
    EXPECT_EQ(e["computer"], "PC-1") << line;
    ASSERT_TRUE(first.release(1));
    ASSERT_TRUE(watch.line(line));
    e = nlohmann::json::parse(line, nullptr, false);
    EXPECT_EQ(e["event"], "disconnected") << line;
    EXPECT_EQ(e["computer"], "PC-1") << line;

    // A second client makes a new lock file of that name and takes its own
    // lock in it (an open-file-description lock, as Samba takes one). The
    // watch sees it come, and PC-2, still holding the deleted file, stay.
    lt::write_file(lock, lf::make_lock_file({{"PC-3", "Admin"}}));
    lt::Holder second(lock, {1}, "hold-ofd");
    ASSERT_TRUE(second.ready());
    ASSERT_TRUE(watch.line(line));
    e = nlohmann::json::parse(line, nullptr, false);
    EXPECT_EQ(e["event"], "connected") << line;
    EXPECT_EQ(e["record"], 1) << line;
    EXPECT_EQ(e["computer"], "PC-3") << line;
    for (int run = 0; run < 5; ++run) {
        SCOPED_TRACE(run);
        r = lt::run_ldbusers({"--count", db});
        EXPECT_EQ(r.out, "2\n");
        j = json_of({"--count", "--format=json", db});
        EXPECT_EQ(j["connected"], 2) << j;
        EXPECT_EQ(j["users"], 2) << j;
        EXPECT_EQ(j["in_use"], true) << j;
    }
    j = json_of({"--format=json", db});
    EXPECT_EQ(j["lock_file"], lock) << j;
    EXPECT_FALSE(j.contains("lock_file_deleted")) << j;
    EXPECT_EQ(j["rows"].size(), 1u) << j;
    EXPECT_EQ(j["deleted_lock_file_rows"],
              nlohmann::json::parse(R"([{"record":2,"computer":"PC-2","login":"Clerk","connected":true,"suspect":false}])"))
        << j;
    r = lt::run_ldbusers({"--connected", db});
    EXPECT_EQ(r.out, "Record  Computer  Login  Connected  Suspect\n"
                     "     1  PC-3      Admin  yes        no\n"
                     "Held in a deleted lock file: 2 PC-2 (Clerk)\n");
    // PC-2 leaves the deleted file: its one event, and nothing else.
    ASSERT_TRUE(first.release(2));
    ASSERT_TRUE(watch.line(line));
    e = nlohmann::json::parse(line, nullptr, false);
    EXPECT_EQ(e["event"], "disconnected") << line;
    EXPECT_EQ(e["record"], 2) << line;
    EXPECT_EQ(e["computer"], "PC-2") << line;
    EXPECT_EQ(watch.stop(), 0);
    EXPECT_EQ(watch.rest(), "");
}
