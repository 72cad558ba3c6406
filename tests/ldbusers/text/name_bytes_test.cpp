// File names that are not UTF-8, as older Windows clients make them on a
// Linux share: csv, json and the metrics write each the same reversible
// way, so that no two files share a row's name or a label and every output
// stays valid for a strict UTF-8 reader; the table gives the bytes to the
// terminal as they are.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ldbusers/text/name_escape.h"
#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/support.h"

extern char** environ;

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;
namespace lu = quillmor::ldbusers;

namespace {

// Whether `s` is UTF-8 as a strict reader takes it (RFC 3629: no overlong
// form, no surrogate, nothing past U+10FFFF).
bool strict_utf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3
                                   : c >= 0xF0 && c <= 0xF4   ? 4
                                                              : 0;
        if (n == 0 || i + n > s.size())
            return false;
        std::uint32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
        for (std::size_t k = 1; k < n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80)
                return false;
            cp = cp << 6 | (b & 0x3F);
        }
        if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n;
    }
    return true;
}

// A folder of databases whose names differ only in a byte that is not
// UTF-8, or in a backslash written as the escape of such a byte; each with
// a lock file, so that -r lists it.
std::string odd_names_folder() {
    const std::string folder = lt::scratch_folder("name_bytes");
    for (const std::string& stem : {std::string("lat\xe9in"), std::string("lat\xe8in"),
                                    std::string("lat\\xE9in"), std::string("caf\xc3\xa9")}) {
        lt::write_file(folder + "/" + stem + ".mdb", lf::make_header_page(lf::DatabaseFormat::Jet4));
        lt::write_file(folder + "/" + stem + ".ldb", lf::make_lock_file({{"PC-1", "Admin"}}));
    }
    return folder;
}

// The names as every output gives them, in the walk's order (by the lock
// files' names, as bytes).
const std::vector<std::string> kWritten = {"./caf\xc3\xa9.mdb", "./lat\\\\xE9in.mdb",
                                           "./lat\\xE8in.mdb", "./lat\\xE9in.mdb"};

} // namespace

TEST(NameBytes, EachByteThatIsNotUtf8IsEscapedAndABackslashDoubled) {
    struct Case {
        std::string bytes;
        std::string written;
    };
    const Case cases[] = {
        {"orders.mdb", "orders.mdb"},
        {"lat\xe9in.mdb", "lat\\xE9in.mdb"},
        {"lat\xe8in.mdb", "lat\\xE8in.mdb"},
        {"caf\xc3\xa9.mdb", "caf\xc3\xa9.mdb"},            // UTF-8 is kept
        {"a\\b.mdb", "a\\\\b.mdb"},                         // a backslash doubled
        {"lat\\xE9in.mdb", "lat\\\\xE9in.mdb"},             // so this stays apart from the byte
        {"\xc3", "\\xC3"},                                  // a sequence cut short
        {"\xc3(", "\\xC3("},
        {"\xe2\x82", "\\xE2\\x82"},
        {"\xc0\xaf", "\\xC0\\xAF"},                         // an overlong '/'
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},                // a surrogate
        {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},       // past U+10FFFF
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},           // U+1F600 is kept
        {"\xff\xfe", "\\xFF\\xFE"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(lu::escaped_name(c.bytes), c.written);
        EXPECT_TRUE(strict_utf8(lu::escaped_name(c.bytes)));
        EXPECT_EQ(lu::unescaped_name(c.written), c.bytes);
    }
    // Text that no name escapes to is not read back.
    for (const std::string bad : {"a\\b", "\\x", "\\xe9", "\\xG0", "\\xC3\\xA9", "\xe9", "end\\"})
        EXPECT_EQ(lu::unescaped_name(bad), std::nullopt) << bad;
}

TEST(NameBytes, CsvAndJsonNameEachFileApartInValidUtf8) {
    const std::string folder = odd_names_folder();
    const auto csv = lt::run_ldbusers({"-r", "--count", "--format=csv", "."}, folder);
    EXPECT_EQ(csv.code, 0) << csv.err;
    EXPECT_TRUE(strict_utf8(csv.out)) << csv.out;
    std::string expected = "database,connected,in_use,exclusive,opens,users\r\n";
    for (const std::string& name : kWritten)
        expected += name + ",0" + lt::usage_csv(0, 0) + "\r\n";
    EXPECT_EQ(csv.out, expected);

    const auto json = lt::run_ldbusers({"-r", "--format=json", "."}, folder);
    EXPECT_EQ(json.code, 0) << json.err;
    EXPECT_TRUE(strict_utf8(json.out)) << json.out;
    std::vector<std::string> paths;
    std::size_t at = 0;
    while (at < json.out.size()) {
        const auto end = json.out.find('\n', at);
        // nlohmann's parser refuses text that is not UTF-8.
        const auto j = nlohmann::json::parse(json.out.substr(at, end - at));
        paths.push_back(j["path"]);
        EXPECT_EQ(j["lock_file"].get<std::string>().substr(0, paths.back().size() - 4),
                  paths.back().substr(0, paths.back().size() - 4));
        at = end + 1;
    }
    EXPECT_EQ(paths, kWritten);
    // Each written name gives back the file's bytes.
    for (const std::string& p : paths) {
        const auto bytes = lu::unescaped_name(p);
        ASSERT_TRUE(bytes) << p;
        EXPECT_EQ(access((folder + "/" + *bytes).c_str(), R_OK), 0) << p;
    }
}

TEST(NameBytes, EveryFileHasALabelOfItsOwnThatPromtoolAccepts) {
    const std::string folder = odd_names_folder();
    const std::string file = lt::scratch_folder("name_bytes_metrics") + "/ldbusers.prom";
    const auto r = lt::run_ldbusers({"-r", "--format=prometheus", "--output=" + file, "."}, folder);
    EXPECT_EQ(r.code, 0) << r.err;
    const auto bytes = lt::read_file(file);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_TRUE(strict_utf8(text));
    // The label's own escaping doubles each backslash once more.
    for (const std::string& label :
         {std::string("./caf\xc3\xa9.mdb"), std::string("./lat\\\\\\\\xE9in.mdb"),
          std::string("./lat\\\\xE8in.mdb"), std::string("./lat\\\\xE9in.mdb")})
        EXPECT_NE(text.find("ldbusers_recorded_users{database=\"" + label + "\"} 1\n"),
                  std::string::npos)
            << label << "\n" << text;
    const char* promtool = "/usr/bin/promtool";
    if (access(promtool, X_OK) != 0)
        GTEST_SKIP() << "promtool is not installed (scripts/deps.sh installs Debian's prometheus)";
    // promtool reads the metrics on its standard input.
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t a;
    posix_spawn_file_actions_init(&a);
    posix_spawn_file_actions_addopen(&a, 0, file.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&a, out[1], 1);
    posix_spawn_file_actions_adddup2(&a, out[1], 2);
    char* argv[] = {const_cast<char*>(promtool), const_cast<char*>("check"),
                    const_cast<char*>("metrics"), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, promtool, &a, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&a);
    close(out[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
    EXPECT_EQ(said, "");
}

TEST(NameBytes, TheTableGivesTheTerminalTheBytesAsTheyAre) {
    const std::string folder = odd_names_folder();
    const auto r = lt::run_ldbusers({"-r", "--count", "."}, folder, 60000, {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "0 ./caf\xc3\xa9.mdb\n"
                     "0 ./lat\\xE9in.mdb\n"
                     "0 ./lat\xe8in.mdb\n"
                     "0 ./lat\xe9in.mdb\n"
                     "0 total\n");
}
