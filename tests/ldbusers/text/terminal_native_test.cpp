// What a terminal shows (Linux, on a pseudo-terminal): the table in the
// terminal's encoding, and --wait-empty's progress line.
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

TEST(LdbusersNative, TheTableIsInTheTerminalsEncoding) {
    const std::string folder = lt::scratch_folder("terminal");
    lt::write_file(lt::in_folder(folder, "db.mdb"),
                   lf::make_header_page(lf::DatabaseFormat::Jet3));
    lt::write_file(lt::in_folder(folder, "db.ldb"),
                   lf::make_lock_file({{"\xCF\xD0\xC8\xC5\xCC", "Admin"}, {"CAF\xC9", "Admin"}}));
    struct Case {
        std::string locale;
        std::string encoding;
        std::string table;
    };
    const Case cases[] = {
        {"C.UTF-8", "1251",
         "Record  Computer  Login  Connected  Suspect\n"
         "     1  ПРИЕМ     Admin  no         no\n"
         "     2  CAFЙ      Admin  no         no\n"},
        {"C.UTF-8", "1252",
         "Record  Computer  Login  Connected  Suspect\n"
         "     1  ÏÐÈÅÌ     Admin  no         no\n"
         "     2  CAFÉ      Admin  no         no\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale + " " + c.encoding);
        const lt::Result r = lt::run_ldbusers({"--encoding", c.encoding, "db.mdb"}, folder, 60000,
                                              {"LC_ALL=" + c.locale});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.table);
    }
    // Wide characters take two columns, a combining mark none.
    struct Aligned {
        std::vector<lf::FixtureUser> records;
        std::string encoding;
        std::string table;
    };
    const Aligned aligned[] = {
        {{{"\x8c\x6f\x97\x9d-PC", "\x8e\x52\x93\x63"}, {"\xb6\xc0\xb6\xc5", "Admin"}},
         "shift_jis",
         "Record  Computer  Login  Connected  Suspect\n"
         "     1  経理-PC   山田   no         no\n"
         "     2  ｶﾀｶﾅ      Admin  no         no\n"},
        {{{"PQ\xEC", "Admin"}, {"PC-1", "Admin"}},
         "1258",
         "Record  Computer  Login  Connected  Suspect\n"
         "     1  PQ\xCC\x81        Admin  no         no\n"
         "     2  PC-1      Admin  no         no\n"},
    };
    for (const Aligned& c : aligned) {
        SCOPED_TRACE(c.encoding);
        lt::write_file(lt::in_folder(folder, "db.ldb"), lf::make_lock_file(c.records));
        const lt::Result r =
            lt::run_ldbusers({"--encoding", c.encoding, "db.mdb"}, folder, 60000, {"LC_ALL=C.UTF-8"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.table);
    }
    // An ASCII terminal: each letter it lacks approximated or '?', and the
    // columns aligned on what it shows ("Щ" may become four letters).
    lt::write_file(lt::in_folder(folder, "db.ldb"),
                   lf::make_lock_file({{"\xD9\xD9\xD9", "Admin"}, {"CAF\xC9", "Admin"}}));
    const lt::Result ascii =
        lt::run_ldbusers({"--encoding", "1251", "db.mdb"}, folder, 60000, {"LC_ALL=C"});
    EXPECT_EQ(ascii.code, 0) << ascii.err;
    std::istringstream table(ascii.out);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(table, line))
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << ascii.out;
    const std::size_t login = lines[0].find("Login");
    for (const std::string& l : lines) {
        EXPECT_TRUE(std::all_of(l.begin(), l.end(), [](char c) { return (c & 0x80) == 0; })) << l;
    }
    for (std::size_t i = 1; i < 3; ++i)
        EXPECT_EQ(lines[i].substr(login - 2), "  Admin  no         no") << lines[i];
}

TEST(LdbusersNative, WaitEmptyShowsWhoIsStillInOnATerminal) {
    const std::string folder = lt::scratch_folder("progress");
    lt::write_file(lt::in_folder(folder, "db.mdb"),
                   lf::make_header_page(lf::DatabaseFormat::Jet3));
    lt::write_file(lt::in_folder(folder, "db.ldb"),
                   lf::make_lock_file({{"ACCOUNTS-PC", "Admin"}, {"WAREHOUSE-2", "Admin"}}));
    auto holder = std::make_unique<lt::Holder>(lt::in_folder(folder, "db.ldb"),
                                               std::vector<int>{1, 2});
    ASSERT_TRUE(holder->ready());

    // ldbusers with a terminal as its standard error.
    int terminal = -1, side = -1;
    ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, side, 2);
    posix_spawn_file_actions_addclose(&actions, terminal);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const std::string program = lt::ldbusers_program();
    // It looks again every interval: it ends within one of the last user
    // leaving, with a margin a loaded machine keeps, under one interval.
    constexpr double kInterval = 2.0;
    constexpr double kMargin = 0.9 * kInterval;
    const char* argv[] = {program.c_str(), "--wait-empty", "--interval", "2", "--timeout",
                          "120", "db.mdb", nullptr};
    extern char** environ;
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char**>(argv),
                          environ),
              0);
    posix_spawn_file_actions_destroy(&actions);
    close(side);

    using Clock = std::chrono::steady_clock;
    std::string seen;
    // Reads the terminal until `text` has shown, or the deadline.
    auto wait_for = [&](const std::string& text) {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (seen.find(text) == std::string::npos && Clock::now() < deadline) {
            pollfd fd{terminal, POLLIN, 0};
            if (poll(&fd, 1, 200) <= 0)
                continue;
            char buffer[512];
            const ssize_t n = read(terminal, buffer, sizeof buffer);
            if (n <= 0)
                break;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        return seen.find(text) != std::string::npos;
    };
    EXPECT_TRUE(wait_for("\rwaiting for ACCOUNTS-PC, WAREHOUSE-2; ")) << seen;
    EXPECT_TRUE(wait_for(" s left")) << seen;
    // The time left in whole seconds, as people read it.
    EXPECT_TRUE(std::regex_search(seen, std::regex("; [0-9]+ s left"))) << seen;
    ASSERT_TRUE(holder->release(1));
    EXPECT_TRUE(wait_for("\rwaiting for WAREHOUSE-2; ")) << seen;
    // With no lock held, the process still has the lock file open: a
    // reader of this machine, no user, and not waited for.
    ASSERT_TRUE(holder->release(2));
    const auto left = Clock::now();
    int status = 0;
    // Reading on keeps the terminal from filling up; the end shows as EOF/EIO.
    wait_for("\x01never");
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const double after = std::chrono::duration<double>(Clock::now() - left).count();
    close(terminal);
    holder.reset();
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LE(after, kInterval + kMargin);
    EXPECT_FALSE(std::regex_search(seen, std::regex("[0-9][.][0-9]+ s left"))) << seen;
    // The progress line is wiped before the end.
    const auto last = seen.rfind('\r');
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(seen.find_first_not_of(' ', seen.rfind('\r', last - 1) + 1), last) << seen;
}
