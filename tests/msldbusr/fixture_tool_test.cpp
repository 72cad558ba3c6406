// ldbfixture.exe as the run command and people use it.
#include <gtest/gtest.h>

#include "support.h"

using namespace quillmor::test;

namespace {
using Names = std::vector<std::string>;
}

TEST(FixtureTool, SampleDatabaseGivesEveryOptionSomethingReal) {
    Library library;
    ASSERT_TRUE(library.loaded());
    const std::string database = scratch_folder("sample") + "\\sample.mdb";
    FixtureProcess sample("sample \"" + database + "\"");
    std::string line;
    ASSERT_TRUE(sample.next_line(line));
    ASSERT_EQ(line, "ready");

    struct Case {
        std::int32_t option;
        std::int32_t count;
        Names names;
    };
    const Case cases[] = {
        {1, 3, {"ACCOUNTS-PC", "FRONTDESK", "WAREHOUSE-2"}},
        {2, 2, {"ACCOUNTS-PC", "WAREHOUSE-2"}},
        {4, 1, {"FRONTDESK"}},
    };
    ResultArray users;
    for (const auto& c : cases) {
        EXPECT_EQ(library(users.address(), database.c_str(), c.option), c.count)
            << "option " << c.option;
        EXPECT_EQ(users.names(), c.names) << "option " << c.option;
    }
    EXPECT_EQ(library(users.address(), database.c_str(), 8), 2);
    EXPECT_EQ(sample.stop(), 0);
    EXPECT_EQ(library(users.address(), database.c_str(), 8), 0) << "the locks went with the tool";
}

TEST(FixtureTool, RefusesBadCommandLines) {
    const std::string folder = scratch_folder("badargs");
    struct Case {
        const char* what;
        std::string arguments;
        int exit_code;
    };
    const Case cases[] = {
        {"no command", "", 2},
        {"unknown command", "copy a.mdb", 2},
        {"unknown format", "make \"" + folder + "\\a.mdb\" --format jet9 --user A", 2},
        {"slot 0", "make \"" + folder + "\\a.mdb\" --user A --connected 0", 2},
        {"slot without a user", "make \"" + folder + "\\a.mdb\" --user A --connected 2", 2},
        {"name over 32 bytes", "make \"" + folder + "\\a.mdb\" --user " + std::string(33, 'N'), 2},
        {"folder that does not exist", "make \"" + folder + "\\no\\a.mdb\" --user A", 1},
        {"made without holding", "make \"" + folder + "\\a.mdb\" --user A --connected 1 --commit 1",
         0},
    };
    for (const auto& c : cases) {
        FixtureProcess tool(c.arguments);
        ASSERT_TRUE(tool.started()) << c.what;
        EXPECT_EQ(tool.stop(), c.exit_code) << c.what;
    }
}
