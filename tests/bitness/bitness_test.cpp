// A 32-bit client and a 64-bit one share a database: the fixture tool of the
// other Windows build holds the sample's user locks from its own process,
// and this build's msldbusr.dll must see exactly those as connected, and see
// one go when its user leaves.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/msldbusr/support.h"
#include "tests/support/win_driver.h"

namespace {

namespace qt = quillmor::testing;
using quillmor::test::FixtureProcess;
using quillmor::test::Library;
using quillmor::test::ResultArray;

constexpr int kConnected = 2;
constexpr int kCountOnly = 8;
constexpr int kBits = sizeof(void*) * 8;

TEST(AcrossBitness, TheLibrarySeesUserLocksHeldByTheOtherBuildsProcess) {
    const std::string other = qt::WinePath(QUILLMOR_OTHER_LDBFIXTURE);
    if (!qt::PathExists(other))
        GTEST_SKIP() << "the " QUILLMOR_OTHER_BUILD " tree is not built (scripts/build.sh "
                     << QUILLMOR_OTHER_BUILD << "): no " << other;
    if (const char* why = std::getenv("QUILLMOR_NO_32BIT"); why && kBits == 64)
        GTEST_SKIP() << "this machine runs no 32-bit programs, so no i686 fixture tool: " << why;
    Library library;
    ASSERT_TRUE(library.loaded());

    const std::string database = quillmor::test::scratch_folder("shared") + "\\orders.mdb";
    FixtureProcess fixture(other, "sample \"" + database + "\"");
    ASSERT_TRUE(fixture.started()) << other;
    std::string line;
    ASSERT_TRUE(fixture.next_line(line, 20000) && line == "ready") << line;

    SCOPED_TRACE(std::to_string(kBits) + "-bit library, " QUILLMOR_OTHER_BUILD " fixture tool");
    {
        ResultArray users;
        ASSERT_EQ(library(users.address(), database.c_str(), kConnected), 2);
        EXPECT_EQ(users.names(), (std::vector<std::string>{"ACCOUNTS-PC", "WAREHOUSE-2"}));
        EXPECT_EQ(library(users.address(), database.c_str(), kCountOnly), 2);
    }

    ASSERT_TRUE(fixture.command("release 1", "released 1"));
    ResultArray users;
    ASSERT_EQ(library(users.address(), database.c_str(), kConnected), 1);
    EXPECT_EQ(users.names(), std::vector<std::string>{"WAREHOUSE-2"});
    EXPECT_EQ(fixture.stop(), 0);
}

} // namespace
