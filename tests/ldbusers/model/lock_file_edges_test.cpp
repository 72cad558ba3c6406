// Lock files at the edges of what a file system allows, on real files:
// a database whose lock file's name would be longer than a file name may
// be, and a lock file deleted under the users that hold it. Linux.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include <nlohmann/json.hpp>

#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/support.h"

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
    EXPECT_EQ(j["lock_file"], nullptr) << r.out;
    EXPECT_EQ(j["users"], 0) << r.out;
    if (geteuid() == 0)
        EXPECT_EQ(j["in_use"], false) << r.out;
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
}
