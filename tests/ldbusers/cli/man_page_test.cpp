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
#include <iterator>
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

// Blanks collapsed: a text as it reads, however it is wrapped.
std::string collapsed(std::string_view text) {
    return std::regex_replace(std::string(text), std::regex(R"(\s+)"), " ");
}

// The text of the man page that the build makes, without roff's requests
// and font changes, blanks collapsed; its first line apart.
std::string man_page_text(std::string* first_line = nullptr) {
    std::ifstream file(QUILLMOR_LDBUSERS_MAN_PAGE);
    std::string page, line;
    std::getline(file, line);
    if (first_line)
        *first_line = line;
    while (std::getline(file, line)) {
        if (line.starts_with(".") || line.starts_with("'"))
            continue;
        page += " " + line;
    }
    page = std::regex_replace(page, std::regex(R"(\\f[BIRP]|\\[,/&])"), "");
    page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
    return collapsed(page);
}

} // namespace

// The man page says what --help says: every option, every code page name and
// every exit status with its meaning, and the project's version.
TEST(LdbusersNative, TheManPageHasEveryOptionCodePageAndExitStatusOfTheHelp) {
    ASSERT_TRUE(std::ifstream(QUILLMOR_LDBUSERS_MAN_PAGE)) << QUILLMOR_LDBUSERS_MAN_PAGE;
    std::string line;
    const std::string page = man_page_text(&line);
    EXPECT_NE(line.find("\"ldbusers (Quillmor) " QUILLMOR_VERSION "\""), std::string::npos) << line;
    EXPECT_EQ(page.find('\\'), std::string::npos) << "a roff escape the test does not know";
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

// What an open of a database with no lock file means (a backup program's
// shared read makes none) is said in one wording by --help, the man page
// and the server's guide.
TEST(LdbusersNative, HelpManPageAndServerGuideSayOneThingOfAnOpenWithoutLockFile) {
    const std::string said = collapsed(quillmor::ldbusers::kOpenWithoutLockFile);
    EXPECT_NE(collapsed(quillmor::ldbusers::help_text()).find(said), std::string::npos)
        << quillmor::ldbusers::help_text();
    EXPECT_NE(man_page_text().find(said), std::string::npos) << said;
    std::ifstream guide(QUILLMOR_LDBUSERS_SERVER_GUIDE);
    ASSERT_TRUE(guide) << QUILLMOR_LDBUSERS_SERVER_GUIDE;
    const std::string text((std::istreambuf_iterator<char>(guide)), std::istreambuf_iterator<char>());
    EXPECT_NE(collapsed(text).find(said), std::string::npos) << said;
}
