// The shipped units' commands under exactly the units' rights (unit_exec.sh:
// their capability bounding set, no new privileges, a read-only system, a
// private /tmp) give root's answer on a real Samba server: a client holding
// a lease on a lock file and no lock, a client holding a user lock, a
// database open exclusively. Samba's view (smbstatus reading Samba's state)
// and every process's open files are part of that answer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/samba/samba_server.h"

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;

namespace {

const std::string kMetrics = std::string(QUILLMOR_UNITS) + "/ldbusers-metrics.service";
const std::string kWatch = std::string(QUILLMOR_UNITS) + "/ldbusers-watch.service";

std::string text_of(const std::string& path) {
    std::ifstream file(path);
    std::stringstream s;
    s << file.rdbuf();
    return s.str();
}

// Where the server keeps its locks and smbstatus its messaging socket: what
// /run/samba is to Debian's smbd.
std::string samba_lock_directory(const lt::SambaServer& server) {
    return std::filesystem::path(server.config()).parent_path().string() + "/lock";
}

// The unit's command, with root's rights (`as_root`) or the unit's, on the
// share's folder with the server's configuration; `options` are the unit's
// options variable. The metrics file goes to `textfile`.
lt::Result run_unit(const std::string& unit, bool as_root, const std::string& textfile,
                    const lt::SambaServer& server, const std::string& options,
                    const std::string& program) {
    std::vector<std::string> args{QUILLMOR_UNIT_EXEC};
    if (as_root)
        args.push_back("--as-root");
    args.push_back("--map=/var/lib/prometheus/node-exporter=" + textfile);
    args.push_back("--map=/etc/default/ldbusers=/nonexistent/ldbusers");
    args.push_back("--map=/run/samba=" + samba_lock_directory(server));
    args.insert(args.end(), {unit, program, "LDBUSERS_FOLDERS=" + server.folder(),
                             "LDBUSERS_METRICS_OPTIONS=--samba-config=" + server.config() + " " + options,
                             "LDBUSERS_WATCH_OPTIONS=--samba-config=" + server.config() + " " + options});
    return lt::run("/bin/bash", args);
}

// The metrics without the time the run took, which differs run to run.
std::string without_duration(const std::string& metrics) {
    return std::regex_replace(metrics, std::regex("ldbusers_scrape_duration_seconds [0-9.e+-]+"),
                              "ldbusers_scrape_duration_seconds -");
}

} // namespace

TEST(PackagingUnitRights, TheUnitsRightsGiveRootsAnswerOnARealSambaServer) {
    SKIP_WITHOUT_SAMBA();
    if (geteuid() != 0)
        GTEST_SKIP() << "the units run as root";
    // Out of /tmp, which the units see empty (PrivateTmp), in a short path
    // (smbd's sockets are named by their paths): the shares, the metrics'
    // folder and the program, which a unit runs from /usr/bin, while this
    // tree may lie under /tmp.
    const std::string shares = "/run/quillmor-unit-rights-" + std::to_string(getpid());
    std::filesystem::create_directories(shares);
    setenv("TMPDIR", shares.c_str(), 1);
    struct Removed {
        std::string path;
        ~Removed() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } removed{shares};
    const std::string program = shares + "/ldbusers";
    std::filesystem::copy_file(lt::ldbusers_program(), program);
    std::filesystem::permissions(program, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                              std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                              std::filesystem::perms::others_exec);
    lt::SambaServer server("unit_rights");
    ASSERT_EQ(server.failure(), "");
    const auto users = lf::make_lock_file({{"PC-1", "Admin"}, {"PC-2", "Admin"}, {"PC-3", "Admin"}});
    for (const char* db : {"orders", "ledger"}) {
        lt::write_file(server.file(std::string(db) + ".mdb"), lf::make_header_page(lf::DatabaseFormat::Jet4));
        lt::write_file(server.file(std::string(db) + ".ldb"), users);
    }
    lt::write_file(server.file("alone.mdb"), lf::make_header_page(lf::DatabaseFormat::Jet4));
    // A folder of another account's, which only that account may read.
    const std::string kept = server.file("kept");
    std::filesystem::create_directories(kept);
    lt::write_file(kept + "/stock.mdb", lf::make_header_page(lf::DatabaseFormat::Jet4));
    lt::write_file(kept + "/stock.ldb", users);
    for (const std::string& path : {kept, kept + "/stock.mdb", kept + "/stock.ldb"})
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0) << path;
    std::filesystem::permissions(kept, std::filesystem::perms::owner_all);
    lt::SmbClient leased(server), locker(server), alone(server);
    ASSERT_TRUE(leased.ready() && locker.ready() && alone.ready());
    // A client alone under a lease keeps its lock to itself: only its open shows.
    ASSERT_EQ(leased.ask("open l orders.ldb rw rwd lease-rwh"), "opened l lease-rwh");
    ASSERT_EQ(locker.ask("open k ledger.ldb rw rwd none"), "opened k none");
    ASSERT_EQ(locker.ask("lock k 2 exclusive"), "locked k 2");
    ASSERT_EQ(alone.ask("open x alone.mdb rw - none"), "opened x none");

    const std::string textfile = shares + "/unit_rights_textfile";
    std::filesystem::create_directories(textfile);
    // The metrics unit's own command, and with --count and --format=json
    // (the users, the opens and the clients of each database).
    for (const std::string& options : std::vector<std::string>{"", "--count --format=json --output=" + textfile + "/count.json"}) {
        SCOPED_TRACE(options);
        const std::string file = textfile + (options.empty() ? "/ldbusers.prom" : "/count.json");
        const lt::Result root = run_unit(kMetrics, true, textfile, server, options, program);
        const std::string root_answer = text_of(file);
        std::filesystem::remove(file);
        const lt::Result unit = run_unit(kMetrics, false, textfile, server, options, program);
        const std::string unit_answer = text_of(file);
        EXPECT_EQ(root.code, 0) << root.err;
        EXPECT_NE(root.err.find("unit_exec: result=success"), std::string::npos) << root.err;
        // Root sees each of the three: the lease's open and its client, the
        // held lock, the exclusive open.
        if (options.empty()) {
            EXPECT_NE(root_answer.find("ldbusers_open_handles{database=\"" + server.file("orders.mdb") + "\"} 1"),
                      std::string::npos) << root_answer;
            EXPECT_NE(root_answer.find("ldbusers_connected_users{database=\"" + server.file("ledger.mdb") + "\"} 1"),
                      std::string::npos) << root_answer;
            EXPECT_NE(root_answer.find("ldbusers_in_use{database=\"" + server.file("alone.mdb") + "\"} 1"),
                      std::string::npos) << root_answer;
            EXPECT_NE(root_answer.find("ldbusers_recorded_users{database=\"" + kept + "/stock.mdb\"} 3"),
                      std::string::npos) << root_answer;
        } else {
            EXPECT_NE(root_answer.find(R"("in_use":true,"exclusive":false,"opens":1,"users":1,"clients":["127.0.0.1"])"),
                      std::string::npos) << root_answer;
            EXPECT_NE(root_answer.find(R"("exclusive":true)"), std::string::npos) << root_answer;
        }
        EXPECT_EQ(without_duration(unit_answer), without_duration(root_answer));
        EXPECT_EQ(unit.err, root.err);
        EXPECT_EQ(unit.code, root.code);
    }

    // Every system call of the metrics unit's command, smbstatus's among
    // them, is one the unit's filter lets through.
    if (lt::run("/bin/sh", {"-c", "command -v strace"}).code == 0) {
        const std::string trace = textfile + "/trace", traced = textfile + "/traced-ldbusers";
        {
            std::ofstream wrapper(traced);
            // LeakSanitizer, in the tree's build, cannot run under ptrace.
            wrapper << "#!/bin/sh\nASAN_OPTIONS=detect_leaks=0 exec strace -f -qq -o " << trace << " " << program << " \"$@\"\n";
        }
        std::filesystem::permissions(traced, std::filesystem::perms::owner_all);
        const lt::Result run = run_unit(kMetrics, true, textfile, server, "", traced);
        EXPECT_NE(run.err.find("unit_exec: result=success"), std::string::npos) << run.err;
        const lt::Result checked = lt::run("/bin/bash", {QUILLMOR_SYSCALLS, kMetrics, trace});
        EXPECT_EQ(checked.code, 0) << checked.out << checked.err;
    } else {
        ADD_FAILURE() << "no strace (scripts/deps.sh installs it)";
    }

    // The watch's first look, under each: the same events (their times aside).
    const auto first_look = [&](bool as_root) {
        std::vector<std::string> args{QUILLMOR_UNIT_EXEC};
        if (as_root)
            args.push_back("--as-root");
        args.insert(args.end(), {"--map=/etc/default/ldbusers=/nonexistent/ldbusers",
                                 "--map=/run/samba=" + samba_lock_directory(server), kWatch,
                                 program, "LDBUSERS_FOLDERS=" + server.folder(),
                                 "LDBUSERS_WATCH_OPTIONS=--samba-config=" + server.config()});
        // In a session of its own, ended with all it started when the test
        // closes its input: the whole session, as timeout(1) puts the
        // unit's command in a process group of its own.
        std::vector<std::string> wrapped{
            "-c", "setsid \"$@\" & pid=$!; read -r _; pkill -TERM -s \"$pid\"; wait", "_", "/bin/bash"};
        wrapped.insert(wrapped.end(), args.begin(), args.end());
        lt::Child watch("/bin/bash", wrapped);
        std::set<std::string> events;
        std::string line;
        // orders.mdb in use with its open's user, ledger.mdb in use with its
        // user: four events.
        while (events.size() < 4 && watch.next_line(line, 30000))
            events.insert(std::regex_replace(line, std::regex(R"("time":"[^"]*",)"), ""));
        return events;
    };
    const auto root_events = first_look(true);
    const auto unit_events = first_look(false);
    EXPECT_EQ(root_events.size(), 4u);
    EXPECT_EQ(unit_events, root_events);
}
