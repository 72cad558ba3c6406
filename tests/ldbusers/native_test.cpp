// What only Linux shows: ldbusers tests locks without taking any, opens the
// files read-only, sees both kinds of POSIX lock, and shows its progress on
// a terminal.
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
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "ldbusers/command_line.h"
#include "ldbusers/encoding.h"
#include "ldbusers/exit_status.h"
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
        // %03d pads to three digits, so record 7 is "PC-007"; the CSV rows the tests expect rely
        // on this.
        std::snprintf(name, sizeof name, "PC-%03d", i);
        users.push_back({name, "Admin"});
    }
    lt::write_file(lt::in_folder(folder, "full.mdb"),
                   lf::make_header_page(lf::DatabaseFormat::Jet3));
    lt::write_file(lt::in_folder(folder, "full.ldb"), lf::make_lock_file(users));
    // The name is returned relative to the folder, because each run works in that folder and
    // ldbusers prints the database as it was named.
    return "full.mdb";
}

// A value of -1 in either field means the reply never came: the request could not be sent, or no
// line was read.
struct ChurnCount {
    long rounds = -1;
    long failures = -1;
};

// It sends "count" or "stop" to the churn child and reads one reply of four words; the first and
// third are labels and are skipped, the second is the rounds done and the fourth the rounds in
// which a lock could not be taken.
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

// Sixteen slots are held for the whole test, and a churn child keeps taking and releasing the
// other 239. Any lock ldbusers took, even for a moment, would make one of the child's rounds fail.
TEST(LdbusersNative, TakesNoLockWhileAClientKeepsTakingFreeSlots) {
    const std::string folder = lt::scratch_folder("no_lock");
    const std::string database = make_full(folder);
    const std::string lock_file = lt::in_folder(folder, "full.ldb");
    std::vector<int> held, free;
    // slot % 16 == 1 picks 1, 17, 33, and so on up to 241, which is 1 + 16 × 15, so 16 slots are
    // held and 239 are left to churn.
    for (int slot = 1; slot <= 255; ++slot)
        (slot % 16 == 1 ? held : free).push_back(slot);
    ASSERT_EQ(held.size(), 16u);
    lt::Holder holder(lock_file, held);
    ASSERT_TRUE(holder.ready());

    // The churn child is given the lock file and then every free slot, one argument each.
    std::vector<std::string> churn_args{"churn", lock_file};
    for (int slot : free)
        churn_args.push_back(std::to_string(slot));

    // First, that the loop sees a lock taken by someone: another client
    // holds one of its slots for a few of its rounds.
    {
        // The first child only shows that a failed lock is counted at all; without that check, a
        // zero below would prove nothing.
        lt::Child churn(lt::holder_program(), churn_args);
        std::string line;
        ASSERT_TRUE(churn.next_line(line));
        ASSERT_EQ(line, "ready");
        bool took = false;
        // Slot 2 belongs to the churn loop, so taking it can fail while the loop has it for a
        // moment; up to 1000 tries are made.
        for (int attempt = 0; attempt < 1000 && !took; ++attempt)
            took = holder.hold(2); // fails while the loop has it for a moment
        ASSERT_TRUE(took);
        // Slot 2 is held until the loop has done at least three more rounds, each of which must
        // meet it held. The waiting is bounded at 10000 requests, since a failed reply gives -1
        // and never reaches the target.
        const long start = churn_count(churn, "count").rounds;
        ChurnCount now;
        for (int i = 0; i < 10000 && now.rounds < start + 3; ++i)
            now = churn_count(churn, "count");
        ASSERT_TRUE(holder.release(2));
        EXPECT_GT(churn_count(churn, "stop").failures, 0);
    }

    // A fresh child, so its failure count starts from zero, with no failures left over from the
    // deliberate contention above.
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
            // The leading "\n" ties each expected row to the start of a line; the CSV rows end in
            // "\r\n".
            std::snprintf(row, sizeof row, "\nfull.mdb,%d,PC-%03d,Admin,yes,no\r\n", slot, slot);
            if (r.out.find(row) == std::string::npos)
                missing += " " + std::to_string(slot);
        }
        // A run is right only if it exits 0 and lists all 16 held slots; ADD_FAILURE reports each
        // wrong run and the test goes on.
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
    // Zero failures over all 100 runs is the evidence that ldbusers only tests locks and never
    // takes one.
    EXPECT_EQ(after.failures, 0);
}

TEST(LdbusersNative, SeesOpenFileDescriptionLocksToo) {
    // Samba holds its Windows clients' byte-range locks as OFD locks.
    const std::string folder = lt::scratch_folder("ofd");
    const std::string database = make_full(folder);
    // The third argument asks the holder program to take slots 7 and 200 as open file description
    // locks, not as the default kind.
    lt::Holder holder(lt::in_folder(folder, "full.ldb"), {7, 200}, "hold-ofd");
    ASSERT_TRUE(holder.ready());
    const lt::Result r = lt::run_ldbusers({"--connected", "--format", "csv", database}, folder);
    EXPECT_EQ(r.code, 0);
    // --connected lists only the records whose slots are held, under a CSV header, with "\r\n"
    // line ends.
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
        // Write permission is removed for everyone, so for an account that mode bits bind, opening
        // either file for writing would fail.
        fs::permissions(paths[i], fs::perms::owner_read | fs::perms::group_read |
                                      fs::perms::others_read);
        before[i] = {lt::read_file(paths[i]), fs::last_write_time(paths[i])};
    }
    // Every reading mode must succeed on the read-only files.
    for (const char* mode : {"--all", "--connected", "--suspect", "--count"}) {
        SCOPED_TRACE(mode);
        const lt::Result r = lt::run_ldbusers({mode, database}, folder);
        EXPECT_EQ(r.code, 0) << r.err;
    }
    // Only slot 3 is held, so the count is 1.
    EXPECT_EQ(lt::run_ldbusers({"--count", database}, folder).out, "1\n");
    for (int i = 0; i < 2; ++i) {
        // Both the bytes and the modification times must be unchanged after all five runs.
        EXPECT_EQ(lt::read_file(paths[i]), before[i].bytes);
        EXPECT_EQ(fs::last_write_time(paths[i]), before[i].written);
    }
}

// Each case must end in exit status 2 with an error that names which file could not be read: the
// database itself, or the lock file beside a real database.
TEST(LdbusersNative, AFifoIsNoDatabaseAndNoLockFile) {
    const std::string folder = lt::scratch_folder("fifo");
    ASSERT_EQ(mkfifo(lt::in_folder(folder, "pipe.mdb").c_str(), 0600), 0);
    lt::write_file(lt::in_folder(folder, "db.mdb"),
                   lf::make_header_page(lf::DatabaseFormat::Jet3));
    ASSERT_EQ(mkfifo(lt::in_folder(folder, "db.ldb").c_str(), 0600), 0);
    const lt::Result db = lt::run_ldbusers({"pipe.mdb"}, folder, 20000);
    EXPECT_EQ(db.code, 2);
    EXPECT_EQ(db.err, "ldbusers: cannot read 'pipe.mdb': Can't open the MDB file (error -13)\n");
    const lt::Result ldb = lt::run_ldbusers({"db.mdb"}, folder, 20000);
    EXPECT_EQ(ldb.code, 2);
    EXPECT_EQ(ldb.err,
              "ldbusers: cannot read the lock file 'db.ldb': Can't open the LDB file (error -1)\n");
}

// The same lock-file bytes are read under two code pages and printed in UTF-8, as LC_ALL sets it;
// the Computer column widens to fit the longest name shown.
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
        // --encoding names the lock file's code page, and LC_ALL the terminal's character set.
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
    // In these cases the Computer cells take different numbers of bytes but the same display
    // columns, so Login lines up only if padding counts what the terminal shows, not bytes or code
    // points.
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
        // Only the lock file is rewritten for each case; db.mdb stays as it is.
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
    // Login's position is taken from the heading, and from two places before it every line must
    // read the same, so the Computer column ends in the same place on every line however its names
    // were approximated.
    const std::size_t login = lines[0].find("Login");
    for (const std::string& l : lines) {
        // Every byte must be below 0x80, which is plain ASCII for the C locale.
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
    // openpty gives a pair: the child writes its standard error to side, while the test reads what
    // it shows from terminal.
    ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input and output go to /dev/null, so only standard error is a terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, side, 2);
    // The child must not keep the test's end of the pair open.
    posix_spawn_file_actions_addclose(&actions, terminal);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const std::string program = lt::ldbusers_program();
    const char* argv[] = {program.c_str(), "--wait-empty", "--interval", "0.5", "--timeout",
                          "120", "db.mdb", nullptr};
    extern char** environ;
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, const_cast<char**>(argv),
                          environ),
              0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its copy of side, so that once the child exits, reading terminal ends
    // instead of waiting forever.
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
    // Each progress line begins with "\r", so the terminal redraws it in place; it names the
    // computers still holding locks.
    EXPECT_TRUE(wait_for("\rwaiting for ACCOUNTS-PC, WAREHOUSE-2; ")) << seen;
    EXPECT_TRUE(wait_for(" s left")) << seen;
    // The time left in whole seconds, as people read it.
    EXPECT_TRUE(std::regex_search(seen, std::regex("; [0-9]+ s left"))) << seen;
    ASSERT_TRUE(holder->release(1));
    // With slot 1 released, only the second computer is still named.
    EXPECT_TRUE(wait_for("\rwaiting for WAREHOUSE-2; ")) << seen;
    ASSERT_TRUE(holder->release(2));
    // With no lock held, the client still has the lock file open; as root
    // that is seen, and waited for.
    if (lt::opens_counted())
        EXPECT_TRUE(wait_for("\rwaiting for 1 open of the lock file; ")) << seen;
    // Destroying the holder closes the lock file, the last thing ldbusers was waiting for.
    holder.reset();
    const auto left = Clock::now();
    int status = 0;
    // Reading on keeps the terminal from filling up; the end shows as EOF/EIO.
    wait_for("\x01never");
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    const double after = std::chrono::duration<double>(Clock::now() - left).count();
    close(terminal);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The end must come within one 0.5 s interval plus a second of margin after the last close.
    EXPECT_LE(after, 0.5 + 1.0);
    // The time left is never shown with a fraction, for example "119 s left", not "119.5 s left".
    EXPECT_FALSE(std::regex_search(seen, std::regex("[0-9][.][0-9]+ s left"))) << seen;
    // The progress line is wiped before the end.
    const auto last = seen.rfind('\r');
    ASSERT_NE(last, std::string::npos);
    // Between the last two "\r" there must be only spaces, so the final write blanks the line and
    // leaves the cursor at its start.
    EXPECT_EQ(seen.find_first_not_of(' ', seen.rfind('\r', last - 1) + 1), last) << seen;
}

// The man page says what --help says: every option, every code page name and
// every exit status with its meaning, and the project's version.
TEST(LdbusersNative, TheManPageHasEveryOptionCodePageAndExitStatusOfTheHelp) {
    // The path comes from a macro that the build defines.
    std::ifstream file(QUILLMOR_LDBUSERS_MAN_PAGE);
    ASSERT_TRUE(file) << QUILLMOR_LDBUSERS_MAN_PAGE;
    std::string page, line;
    // The first line carries the page's title: the program, the project and its version, in
    // quotes.
    std::getline(file, line);
    EXPECT_NE(line.find("\"ldbusers (Quillmor) " QUILLMOR_VERSION "\""), std::string::npos) << line;
    // Its text without roff's requests and font changes, blanks collapsed.
    while (std::getline(file, line)) {
        // Lines that start with "." or "'" are roff requests, not text, and are dropped.
        if (line.starts_with(".") || line.starts_with("'"))
            continue;
        page += " " + line;
    }
    // Font changes and the zero-width escapes are removed, and "\-" becomes "-", so the text can
    // be searched as plain words.
    page = std::regex_replace(page, std::regex(R"(\\f[BIRP]|\\[,/&])"), "");
    page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
    page = std::regex_replace(page, std::regex(R"(\s+)"), " ");
    // Any backslash left over is an escape these replacements do not know, and it could hide text
    // the searches below expect to find.
    EXPECT_EQ(page.find('\\'), std::string::npos) << "a roff escape the test does not know";
    // The help texts are collapsed the same way, so that line breaks on either side do not cause a
    // mismatch.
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
        // On the page, each exit status is its code followed by its full meaning.
        EXPECT_NE(page.find(" " + entry), std::string::npos) << entry;
        // In the help text, the code is followed by two spaces and the first 10 characters of the
        // meaning; substr takes the whole meaning if it is shorter than that.
        EXPECT_NE(quillmor::ldbusers::help_text().find(std::to_string(
                      quillmor::ldbusers::exit_code(s.status)) + "  " + std::string(s.meaning.substr(0, 10))),
                  std::string::npos)
            << entry;
    }
}
