// A database open with no lock file: in use and open exclusively, natively
// (its open counted) and under Wine (its sharing violation).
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

// A database open alone has no lock file (the engine makes one for every
// shared open): in use and exclusive in every mode, and --wait-empty waits
// for it. Natively the open is counted; on Windows its sharing violation
// tells it.
TEST(Ldbusers, ADatabaseOpenAloneIsInUseExclusively) {
    const std::string folder = lt::scratch_folder("alone");
    lt::write_file(lt::in_folder(folder, "alone.mdb"),
                   lf::make_header_page(lf::DatabaseFormat::Jet4));
    {
        lt::Child alone(lt::holder_program(), {"alone", lt::in_folder(folder, "alone.mdb")});
        std::string line;
        ASSERT_TRUE(alone.next_line(line));
        ASSERT_EQ(lt::lines(line + "\n"), lt::lines("ready\n"));
        // Natively the open is seen but not its share mode (Linux has
        // none): in use, exclusive not known, the one who holds it a user;
        // on Windows the sharing violation tells an exclusive open, a user.
        const bool native = lt::opens_counted();
        const std::string opens = native ? "0" : "null";
        auto r = lt::run_ldbusers({"--format=json", "alone.mdb"}, folder);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, lt::lines(R"({"path":"alone.mdb","format":null,"lock_file":null,"rows":[],)"
                                   R"("in_use":true,"exclusive":)" +
                                   std::string(native ? "null" : "true") + R"(,"opens":)" + opens +
                                   R"(,"users":1,"open_users":[{"name":null,"record":null,"computer":null,)"
                                   R"("login":null,"host":null,"address":null,"known_by":"open","exclusive":)" +
                                   std::string(native ? "false" : "true") + "}]}\n"));
        r = lt::run_ldbusers({"--count", "alone.mdb"}, folder);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, lt::lines("1\n"));
        const std::string open =
            native ? "1 open of the database" : "an exclusive open of the database";
        r = lt::run_ldbusers({"alone.mdb"}, folder);
        EXPECT_EQ(r.out, lt::lines("Record  Computer  Login  Connected  Suspect\n"
                                   "In use: " + open + "\n"));
        r = lt::run_ldbusers({"--wait-empty", "--timeout=0.5", "--interval=0.1", "alone.mdb"},
                             folder);
        EXPECT_EQ(r.code, 3);
        EXPECT_EQ(r.err, lt::lines("ldbusers: timed out after 0.5 s; still open: " + open + "\n"));
        EXPECT_EQ(alone.finish(), 0);
    }
    // Closed, nobody uses it: not in use, and that is an answer.
    const auto r = lt::run_ldbusers({"--format=json", "alone.mdb"}, folder);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, lt::lines(R"({"path":"alone.mdb","format":null,"lock_file":null,"rows":[],)"
                               R"("in_use":false,"exclusive":false,"opens":)" +
                               std::string(lt::opens_counted() ? "0" : "null") +
                               R"(,"users":0})" "\n"));
    EXPECT_EQ(lt::run_ldbusers({"--wait-empty", "alone.mdb"}, folder).code, 0);
}
