// The metrics exposition, read back by Prometheus's own checker (promtool
// check metrics, from Debian's prometheus package), and the file that
// --output writes beside its place and renames into it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>

#include "tests/ldbusers/system.h"
#include "ldbusers/formats/prometheus.h"
#include "tests/ldbusers/support.h"
#include "tests/ldbusers/tree_fixture.h"

extern char** environ;

namespace lu = quillmor::ldbusers;
namespace lt = quillmor::ldbusers_test;
namespace fs = std::filesystem;

namespace {

struct Checked {
    int code = -1;
    std::string out;
};

// promtool check metrics with `file` on its standard input.
Checked promtool_check(const std::string& file) {
    Checked c;
    const char* promtool = "/usr/bin/promtool";
    if (access(promtool, X_OK) != 0) {
        c.out = "promtool is not installed (scripts/deps.sh installs Debian's prometheus)";
        return c;
    }
    int out[2];
    if (pipe(out) != 0)
        return c;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, file.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(promtool), const_cast<char*>("check"), const_cast<char*>("metrics"), nullptr};
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, promtool, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        c.out.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        c.code = WEXITSTATUS(status);
    return c;
}

// The samples of an exposition: "name{labels}" -> value.
std::map<std::string, std::string> samples(const std::string& text) {
    std::map<std::string, std::string> out;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = text.substr(at, end - at);
        if (line.empty() || line[0] == '#')
            continue;
        const auto space = line.rfind(' ');
        out[line.substr(0, space)] = line.substr(space + 1);
    }
    return out;
}

} // namespace

TEST(Prometheus, TheCheckerAcceptsEveryGaugeAndEveryName) {
    // Names as text, as Windows gives them (UTF-8 once converted).
    lu::Scrape s;
    s.names_are_bytes = false;
    lu::DatabaseReport office;
    office.path = "/srv/office.mdb";
    for (const auto& [record, connected, suspect] :
         {std::tuple{1, true, false}, std::tuple{2, false, true}, std::tuple{3, true, false}}) {
        lu::UserRow r;
        r.record = record;
        r.computer = "PC-" + std::to_string(record);
        r.connected = connected;
        r.suspect = suspect;
        office.reading.rows.push_back(r);
    }
    office.usage.opens = 4;
    // Who is in: the 2 held locks and 2 clients whose locks stay on their
    // machines, with a reader of the lock file beside them.
    lu::OpenHandles seen;
    seen.lock_file.count = 4;
    seen.lock_file.samba_opens = {{41, "192.0.2.1", false}, {42, "192.0.2.2", false}};
    seen.lock_file.readers = 1;
    office.who = lu::who_is_in(office.reading.rows, true, seen, {});
    s.databases.push_back(lu::gauges_of(office, "/srv/office.mdb"));
    // Names a label must escape, and bytes that are not UTF-8; in use with
    // nobody recorded (open exclusively), the open handles not known.
    lu::DatabaseReport alone;
    alone.usage.exclusive = true;
    alone.lock_file_present = false;
    alone.who = lu::who_is_in({}, false, std::nullopt, {}, true);
    s.databases.push_back(lu::gauges_of(alone, "/srv/Ventes \xc3\xa9t\xc3\xa9/a \"quoted\" \\ name\n.mdb"));
    s.databases.push_back(lu::gauges_of(alone, "/srv/caf\xe9.mdb"));
    s.databases.push_back(lu::DatabaseGauges{"/srv/idle.mdb", false, 0, 0, 0, std::nullopt});
    // Nobody seen by a blind look: no in-use sample, and why.
    lu::DatabaseReport blind;
    blind.who = lu::who_is_in({}, true, std::nullopt, {{lu::Blind::Processes, "2 processes"}});
    s.databases.push_back(lu::gauges_of(blind, "/srv/blind.mdb"));
    s.seconds = 0.0123;
    s.unreadable_folders = 2;
    s.unreadable_databases = 1;
    const std::string text = lu::exposition(s);

    const std::string file = lt::scratch_folder("prometheus_checker") + "/ldbusers.prom";
    ASSERT_EQ(lu::write_replacing(file, text), "");
    const Checked c = promtool_check(file);
    ASSERT_GE(c.code, 0) << c.out;
    EXPECT_EQ(c.out, "") << text;
    EXPECT_EQ(c.code, 0) << text;

    const auto got = samples(text);
    const std::map<std::string, std::string> expected = {
        {R"(ldbusers_in_use{database="/srv/office.mdb"})", "1"},
        {R"(ldbusers_recorded_users{database="/srv/office.mdb"})", "3"},
        {R"(ldbusers_connected_users{database="/srv/office.mdb"})", "2"},
        {R"(ldbusers_suspect_users{database="/srv/office.mdb"})", "1"},
        {R"(ldbusers_open_handles{database="/srv/office.mdb"})", "4"},
        // Who is in: the 2 held locks and the 2 opens of the lock file they
        // do not explain; an exclusive open is one user.
        {R"(ldbusers_users{database="/srv/office.mdb"})", "4"},
        {R"(ldbusers_users{database="/srv/Ventes été/a \"quoted\" \\ name\n.mdb"})", "1"},
        {"ldbusers_users{database=\"/srv/caf\xEF\xBF\xBD.mdb\"}", "1"},
        {R"(ldbusers_users{database="/srv/idle.mdb"})", "0"},
        {R"(ldbusers_in_use{database="/srv/Ventes été/a \"quoted\" \\ name\n.mdb"})", "1"},
        {R"(ldbusers_recorded_users{database="/srv/Ventes été/a \"quoted\" \\ name\n.mdb"})", "0"},
        {R"(ldbusers_connected_users{database="/srv/Ventes été/a \"quoted\" \\ name\n.mdb"})", "0"},
        {R"(ldbusers_suspect_users{database="/srv/Ventes été/a \"quoted\" \\ name\n.mdb"})", "0"},
        {"ldbusers_in_use{database=\"/srv/caf\xEF\xBF\xBD.mdb\"}", "1"},
        {"ldbusers_recorded_users{database=\"/srv/caf\xEF\xBF\xBD.mdb\"}", "0"},
        {"ldbusers_connected_users{database=\"/srv/caf\xEF\xBF\xBD.mdb\"}", "0"},
        {"ldbusers_suspect_users{database=\"/srv/caf\xEF\xBF\xBD.mdb\"}", "0"},
        {R"(ldbusers_in_use{database="/srv/idle.mdb"})", "0"},
        {R"(ldbusers_recorded_users{database="/srv/idle.mdb"})", "0"},
        {R"(ldbusers_connected_users{database="/srv/idle.mdb"})", "0"},
        {R"(ldbusers_suspect_users{database="/srv/idle.mdb"})", "0"},
        {R"(ldbusers_readers{database="/srv/office.mdb"})", "1"},
        {R"(ldbusers_readers{database="/srv/Ventes été/a \"quoted\" \\ name\n.mdb"})", "0"},
        {"ldbusers_readers{database=\"/srv/caf\xEF\xBF\xBD.mdb\"}", "0"},
        {R"(ldbusers_readers{database="/srv/idle.mdb"})", "0"},
        {R"(ldbusers_readers{database="/srv/blind.mdb"})", "0"},
        {R"(ldbusers_recorded_users{database="/srv/blind.mdb"})", "0"},
        {R"(ldbusers_connected_users{database="/srv/blind.mdb"})", "0"},
        {R"(ldbusers_suspect_users{database="/srv/blind.mdb"})", "0"},
        {R"(ldbusers_users{database="/srv/blind.mdb"})", "0"},
        {R"(ldbusers_unseen{database="/srv/blind.mdb",reason="processes"})", "1"},
        {"ldbusers_unreadable_folders", "2"},
        {"ldbusers_unreadable_databases", "1"},
        {"ldbusers_scrape_duration_seconds", "0.0123"},
    };
    EXPECT_EQ(got, expected) << text;
}

// A label gives a name as its platform names files: where names are bytes
// (Linux) as csv and json give it (name_escape.h), so that no two names
// share a label, then escaped as a label; where they are text (Windows), a
// byte that is not UTF-8 becomes U+FFFD.
TEST(Prometheus, ALabelEscapesANameAsItsPlatformNamesFiles) {
    struct Case {
        std::string_view name;
        bool bytes;
        std::string_view label;
    };
    for (const Case& c : {Case{"/srv/caf\xe9.mdb", true, "/srv/caf\\\\xE9.mdb"},
                          Case{"/srv/a\\b \"q\"\n.mdb", true, "/srv/a\\\\\\\\b \\\"q\\\"\\n.mdb"},
                          Case{"/srv/Ventes \xc3\xa9t\xc3\xa9.mdb", true, "/srv/Ventes \xc3\xa9t\xc3\xa9.mdb"},
                          Case{"/srv/caf\xe9.mdb", false, "/srv/caf\xEF\xBF\xBD.mdb"},
                          Case{"/srv/a\\b.mdb", false, "/srv/a\\\\b.mdb"}})
        EXPECT_EQ(lu::label_value(c.name, c.bytes), c.label) << c.name << (c.bytes ? " as bytes" : " as text");
    // The exposition's labels are made so, and the checker takes them.
    lu::Scrape s;
    s.names_are_bytes = true;
    s.databases.push_back(lu::DatabaseGauges{"/srv/caf\xe9.mdb", true, 0, 0, 0, std::nullopt});
    s.databases.push_back(lu::DatabaseGauges{"/srv/caf\xc3\xa9.mdb", false, 0, 0, 0, std::nullopt});
    const std::string text = lu::exposition(s);
    EXPECT_NE(text.find("ldbusers_in_use{database=\"/srv/caf\\\\xE9.mdb\"} 1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ldbusers_in_use{database=\"/srv/caf\xc3\xa9.mdb\"} 0\n"), std::string::npos) << text;
    const std::string file = lt::scratch_folder("prometheus_bytes") + "/ldbusers.prom";
    ASSERT_EQ(lu::write_replacing(file, text), "");
    const Checked c = promtool_check(file);
    EXPECT_EQ(c.code, 0) << c.out << text;
}

TEST(Prometheus, TheCheckerCatchesABrokenExposition) {
    // The checker is no yes-man: a sample without its family's TYPE line
    // before it, and a value that is no number, fail it.
    const std::string file = lt::scratch_folder("prometheus_broken") + "/broken.prom";
    lt::write_file(file, std::vector<std::uint8_t>{'x', '{', 'a', '=', '"', '1', '"', '}', ' ', 'n', 'o', '\n'});
    const Checked c = promtool_check(file);
    EXPECT_GT(c.code, 0) << c.out;
    EXPECT_NE(c.out.find("error while linting"), std::string::npos) << c.out;
}

TEST(Prometheus, LdbusersWritesTheMetricsFileThatPromtoolReads) {
    const std::string tree = lt::make_tree("prometheus_native");
    lt::Holder holder(tree + "/orders.ldb", {1});
    ASSERT_TRUE(holder.ready());
    const std::string file = lt::scratch_folder("prometheus_native_out") + "/ldbusers.prom";
    const auto r = lt::run_ldbusers({"-r", "--format=prometheus", "--output=" + file, "."}, tree);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const auto bytes = lt::read_file(file);
    const std::string text(bytes.begin(), bytes.end());
    for (const char* sample : {"ldbusers_in_use{database=\"./orders.mdb\"} 1\n",
                               "ldbusers_connected_users{database=\"./orders.mdb\"} 1\n",
                               "ldbusers_recorded_users{database=\"./orders.mdb\"} 1\n",
                               "ldbusers_connected_users{database=\"./reports/summary.mde\"} 0\n",
                               "ldbusers_connected_users{database=\"./Sales Dept/Ventes \\\\xE9t\\\\xE9/Caisse 2019.mdb\"} 0\n",
                               "ldbusers_unreadable_folders 0\n"})
        EXPECT_NE(text.find(sample), std::string::npos) << sample << " in\n" << text;
    const Checked check = promtool_check(file);
    EXPECT_EQ(check.code, 0) << check.out;
    EXPECT_EQ(check.out, "");
}

TEST(OutputFile, ReplacesTheFileWholeAndLeavesNothingBeside) {
    const std::string folder = lt::scratch_folder("output_file");
    const std::string file = folder + "/metrics.prom";
    ASSERT_EQ(lu::write_replacing(file, "first\n"), "");
    const ino_t first = fs::exists(file) ? [&] { struct stat st{}; stat(file.c_str(), &st); return st.st_ino; }() : 0;
    ASSERT_EQ(lu::write_replacing(file, "second\n"), "");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    // A new file took the old one's place: a reader that has the old one
    // open keeps reading it whole.
    EXPECT_NE(st.st_ino, first);
    EXPECT_EQ((st.st_mode & 0777), 0666u & ~[] { const mode_t m = umask(0); umask(m); return m; }());
    const auto bytes = lt::read_file(file);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "second\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    EXPECT_EQ(lu::write_replacing(folder + "/no such folder/metrics.prom", "x"), "No such file or directory");
}
