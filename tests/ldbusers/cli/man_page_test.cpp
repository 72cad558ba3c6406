// The man page that the build makes holds every option, code page and exit
// status of --help.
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

// The man page says what --help says: every option, every code page name and
// every exit status with its meaning, and the project's version.
TEST(LdbusersNative, TheManPageHasEveryOptionCodePageAndExitStatusOfTheHelp) {
    std::ifstream file(QUILLMOR_LDBUSERS_MAN_PAGE);
    ASSERT_TRUE(file) << QUILLMOR_LDBUSERS_MAN_PAGE;
    std::string page, line;
    std::getline(file, line);
    EXPECT_NE(line.find("\"ldbusers (Quillmor) " QUILLMOR_VERSION "\""), std::string::npos) << line;
    // Its text without roff's requests and font changes, blanks collapsed.
    while (std::getline(file, line)) {
        if (line.starts_with(".") || line.starts_with("'"))
            continue;
        page += " " + line;
    }
    page = std::regex_replace(page, std::regex(R"(\\f[BIRP]|\\[,/&])"), "");
    page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
    page = std::regex_replace(page, std::regex(R"(\s+)"), " ");
    EXPECT_EQ(page.find('\\'), std::string::npos) << "a roff escape the test does not know";
    const auto collapsed = [](std::string_view text) {
        return std::regex_replace(std::string(text), std::regex(R"(\s+)"), " ");
    };
    for (const auto& o : quillmor::ldbusers::option_help())
        EXPECT_NE(page.find(" " + std::string(o.option) + " "), std::string::npos) << o.option;
    EXPECT_NE(page.find(collapsed(quillmor::ldbusers::code_page_list())), std::string::npos)
        << quillmor::ldbusers::code_page_list();
    for (const auto& s : quillmor::ldbusers::kExitStatuses) {
        const std::string entry = std::to_string(quillmor::ldbusers::exit_code(s.status)) + " " +
                                  collapsed(s.meaning);
        EXPECT_NE(page.find(" " + entry), std::string::npos) << entry;
        EXPECT_NE(quillmor::ldbusers::help_text().find(std::to_string(
                      quillmor::ldbusers::exit_code(s.status)) + "  " + std::string(s.meaning.substr(0, 10))),
                  std::string::npos)
            << entry;
    }
}
