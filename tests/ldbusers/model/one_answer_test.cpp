// Every answer of one look reads one value (who is in, with its blind
// spots): --count gives the same number in the table, csv and json and as
// the metrics' users; the watch's in-use is the metrics' in-use at the same
// moment; and a look without the rights to see every process's open files
// says so in each answer and never answers "nobody". Linux, as root (the
// blind look is made by dropping root's capabilities).
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/support.h"
#include "tests/ldbusers/watch_process.h"

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;

namespace {

// `name`.mdb and its lock file of two records in `folder`; the lock file's path.
std::string database(const std::string& folder, const std::string& name) {
    lt::write_file(folder + "/" + name + ".mdb", lf::make_header_page(lf::DatabaseFormat::Jet4));
    const std::string lock = folder + "/" + name + ".ldb";
    lt::write_file(lock, lf::make_lock_file({{"PC-1", "Admin"}, {"PC-2", "Admin"}}));
    return lock;
}

// The value of each sample of `metric` in a Prometheus text, by database.
std::map<std::string, std::string> samples(const std::string& text, const std::string& metric) {
    std::map<std::string, std::string> out;
    const std::string start = metric + "{database=\"";
    for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
        if (at > 0 && text[at - 1] != '\n')
            continue;
        const auto name = at + start.size();
        const auto close = text.find("\"}", name);
        const auto end = text.find('\n', close);
        out[text.substr(name, close - name)] = text.substr(close + 3, end - close - 3);
    }
    return out;
}

} // namespace

// Two processes reading the lock file and one client holding its lock: one
// user, whatever the format; the readers apart.
TEST(OneAnswer, CountIsOneNumberInEveryFormat) {
    if (!lt::opens_counted())
        GTEST_SKIP() << "only root sees every process's descriptors";
    const std::string folder = lt::scratch_folder("one_answer_count");
    const std::string lock = database(folder, "orders");
    auto reader = std::make_unique<lt::Holder>(lock, std::vector<int>{});
    auto other_reader = std::make_unique<lt::Holder>(lock, std::vector<int>{});
    ASSERT_TRUE(reader->ready() && other_reader->ready());
    for (const int users : {0, 1}) {
        SCOPED_TRACE(users);
        std::unique_ptr<lt::Holder> client;
        if (users) {
            client = std::make_unique<lt::Holder>(lock, std::vector<int>{2});
            ASSERT_TRUE(client->ready());
        }
        const std::string n = std::to_string(users);
        auto r = lt::run_ldbusers({"--count", "orders.mdb"}, folder);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, n + "\n");
        // No client whose lock stays on its machine: no advice.
        EXPECT_EQ(r.err, "");
        r = lt::run_ldbusers({"--count", "--format=csv", "orders.mdb"}, folder);
        EXPECT_EQ(r.out, "database,connected,in_use,exclusive,opens,users\r\norders.mdb," + n +
                             (users ? ",yes,no," : ",no,no,") + std::to_string(2 + users) + "," + n +
                             "\r\n");
        r = lt::run_ldbusers({"--count", "--format=json", "orders.mdb"}, folder);
        const auto j = nlohmann::json::parse(r.out, nullptr, false);
        EXPECT_EQ(j["users"], users) << r.out;
        EXPECT_EQ(j["connected"], users) << r.out;
        EXPECT_EQ(j["in_use"], users > 0) << r.out;
        EXPECT_EQ(j["readers"], 2) << r.out;
        r = lt::run_ldbusers({"--format=prometheus", "orders.mdb"}, folder);
        EXPECT_EQ(samples(r.out, "ldbusers_users")["orders.mdb"], n) << r.out;
        EXPECT_EQ(samples(r.out, "ldbusers_in_use")["orders.mdb"], users ? "1" : "0") << r.out;
        EXPECT_EQ(samples(r.out, "ldbusers_readers")["orders.mdb"], "2") << r.out;
        r = lt::run_ldbusers({"-r", "--count", "."}, folder);
        EXPECT_EQ(r.out, n + " ./orders.mdb\n" + n + " total\n");
        // And --wait-empty waits for that user alone.
        r = lt::run_ldbusers({"--wait-empty", "--timeout=0.3", "--interval=0.1", "orders.mdb"}, folder);
        EXPECT_EQ(r.code, users ? 3 : 0) << r.err;
    }
}

// One tree, one moment: the databases the watch's first look puts in use
// are those whose ldbusers_in_use is 1, and no other.
TEST(OneAnswer, TheWatchsInUseIsTheMetricsInUse) {
    if (!lt::opens_counted())
        GTEST_SKIP() << "only root sees every process's descriptors";
    const std::string folder = lt::scratch_folder("one_answer_watch");
    // orders: a user; archive: its lock file left behind, read by a backup;
    // ledger: held open with no lock file (it keeps the database to itself);
    // notes: a lock file nobody has open.
    const std::string orders = database(folder, "orders");
    const std::string archive = database(folder, "archive");
    database(folder, "notes");
    lt::write_file(folder + "/ledger.mdb", lf::make_header_page(lf::DatabaseFormat::Jet4));
    lt::Holder user(orders, {1});
    lt::Holder backup(archive, {});
    lt::Child alone(lt::holder_program(), {"alone", folder + "/ledger.mdb"});
    std::string line;
    ASSERT_TRUE(user.ready() && backup.ready() && alone.next_line(line) && line == "ready");

    const auto metrics = lt::run_ldbusers({"-r", "--format=prometheus", "."}, folder);
    ASSERT_EQ(metrics.code, 0) << metrics.err;
    std::set<std::string> in_use_by_metrics;
    for (const auto& [db, value] : samples(metrics.out, "ldbusers_in_use"))
        if (value == "1")
            in_use_by_metrics.insert(db);
    EXPECT_EQ(in_use_by_metrics, (std::set<std::string>{"./ledger.mdb", "./orders.mdb"}));

    lt::WatchProcess watch({lt::ldbusers_program(), "--watch", "-r", "--format=json", "--interval=3600", "."},
                           folder);
    ASSERT_TRUE(watch.started());
    // The first look's events are written at once: once its first line is
    // read, the rest follow it.
    ASSERT_TRUE(watch.line(line)) << watch.errors();
    std::vector<std::string> lines{line};
    while (watch.line(line, 500))
        lines.push_back(line);
    EXPECT_EQ(watch.stop(), 0);
    std::set<std::string> in_use_by_watch;
    for (const std::string& l : lines) {
        const auto e = nlohmann::json::parse(l, nullptr, false);
        if (e["event"] == "in-use")
            in_use_by_watch.insert(e["database"]);
    }
    EXPECT_EQ(in_use_by_watch, in_use_by_metrics);
}

// With CAP_DAC_READ_SEARCH alone (as a hardened unit might run it) the
// processes' open files are listed but cannot be looked at: every answer
// says so, nobody seen is not "nobody", and --count exits 8; with root's
// capabilities the same answers see it all.
TEST(OneAnswer, ALookWithoutTheRightsToSeeOpenFilesSaysItIsBlind) {
    if (geteuid() != 0)
        GTEST_SKIP() << "drops root's capabilities to make a blind look";
    const std::string folder = lt::scratch_folder("one_answer_blind");
    database(folder, "orders");
    lt::write_file(folder + "/ledger.mdb", lf::make_header_page(lf::DatabaseFormat::Jet4));
    lt::Child alone(lt::holder_program(), {"alone", folder + "/ledger.mdb"});
    std::string line;
    ASSERT_TRUE(alone.next_line(line) && line == "ready");
    const auto with = [&](bool blind, std::vector<std::string> args) {
        if (blind) {
            args.insert(args.begin(), {"/usr/bin/setpriv", "--bounding-set=-all,+dac_read_search",
                                       "--inh-caps=-all", lt::ldbusers_program()});
            return lt::run(args[0], std::vector<std::string>(args.begin() + 1, args.end()), folder);
        }
        return lt::run_ldbusers(args, folder);
    };
    for (const bool blind : {false, true}) {
        SCOPED_TRACE(blind ? "CAP_DAC_READ_SEARCH alone" : "root");
        auto r = with(blind, {"-r", "--format=json", "."});
        EXPECT_EQ(r.code, 0) << r.err;
        std::map<std::string, nlohmann::json> by_path;
        for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
            const auto j = nlohmann::json::parse(r.out.substr(at, end - at), nullptr, false);
            by_path[j["path"]] = j;
        }
        const auto orders = by_path["./orders.mdb"];
        if (blind) {
            EXPECT_EQ(orders["unseen"], nlohmann::json::array({"processes"})) << r.out;
            EXPECT_EQ(orders["in_use"], nullptr) << r.out;
            EXPECT_EQ(orders["opens"], nullptr) << r.out;
            EXPECT_NE(r.err.find("cannot see who has the files open"), std::string::npos) << r.err;
        } else {
            EXPECT_FALSE(orders.contains("unseen")) << r.out;
            EXPECT_EQ(orders["in_use"], false) << r.out;
            // The database held open with no lock file is found and in use.
            EXPECT_EQ(by_path["./ledger.mdb"]["in_use"], true) << r.out;
            EXPECT_EQ(r.err, "");
        }
        r = with(blind, {"--count", "orders.mdb"});
        EXPECT_EQ(r.out, "0\n");
        EXPECT_EQ(r.code, blind ? 8 : 0) << r.err;
        r = with(blind, {"--wait-empty", "--timeout=5", "orders.mdb"});
        EXPECT_EQ(r.code, blind ? 8 : 0) << r.err;
        r = with(blind, {"--format=prometheus", "orders.mdb"});
        EXPECT_EQ(r.out.find("ldbusers_unseen{database=\"orders.mdb\",reason=\"processes\"} 1\n") !=
                      std::string::npos,
                  blind)
            << r.out;
    }
}

// A client that has taken its user lock before its record is written is a
// user at once: counted, and told by the watch once, as the record it
// writes, with no user known by an open alone on the way.
TEST(OneAnswer, AHeldLockWhoseRecordIsNotWrittenYetIsAUser) {
    if (!lt::opens_counted())
        GTEST_SKIP() << "only root sees every process's descriptors";
    const std::string folder = lt::scratch_folder("one_answer_arrival");
    const std::string lock = database(folder, "orders");
    lt::WatchProcess watch({lt::ldbusers_program(), "--watch", "--format=json", "--interval=0.2", "orders.mdb"},
                           folder);
    ASSERT_TRUE(watch.started());
    lt::Holder client(lock, {1, 3});
    ASSERT_TRUE(client.ready());
    auto r = lt::run_ldbusers({"--count", "orders.mdb"}, folder);
    EXPECT_EQ(r.out, "2\n");
    r = lt::run_ldbusers({"--count", "--format=json", "orders.mdb"}, folder);
    const auto j = nlohmann::json::parse(r.out, nullptr, false);
    EXPECT_EQ(j["users"], 2) << r.out;
    EXPECT_EQ(j["connected"], 2) << r.out;
    EXPECT_FALSE(j.contains("readers")) << r.out;
    // The third record is written: its user is told as it, once.
    lt::write_file(lock, lf::make_lock_file({{"PC-1", "Admin"}, {"PC-2", "Admin"}, {"PC-3", "Clerk"}}));
    std::vector<nlohmann::json> events;
    std::string line;
    while (events.size() < 3 && watch.line(line))
        events.push_back(nlohmann::json::parse(line, nullptr, false));
    ASSERT_EQ(events.size(), 3u) << watch.errors();
    EXPECT_EQ(events[0]["event"], "in-use");
    EXPECT_EQ(events[1]["event"], "connected");
    EXPECT_EQ(events[1]["record"], 1);
    EXPECT_EQ(events[2]["event"], "connected");
    EXPECT_EQ(events[2]["record"], 3);
    EXPECT_EQ(events[2]["computer"], "PC-3");
    while (watch.line(line, 600))
        events.push_back(nlohmann::json::parse(line, nullptr, false));
    EXPECT_EQ(events.size(), 3u) << events.back();
    for (const auto& e : events)
        EXPECT_FALSE(e.contains("known_by")) << e;
    EXPECT_EQ(watch.stop(), 0);
}

// Samba serves names in any letter case: a client of Inventory.mdb makes
// INVENTORY.ldb. With no lock file of the exact name beside it, that one is
// read, its users counted and -r pairs them without a warning; a twin of
// the exact name beside it is the lock file, and the other is no one's.
TEST(OneAnswer, ALockFileNamedInOtherLettersIsItsDatabasesWithNoExactTwin) {
    const std::string folder = lt::scratch_folder("one_answer_case");
    lt::write_file(folder + "/Inventory.mdb", lf::make_header_page(lf::DatabaseFormat::Jet4));
    const std::string upper = folder + "/INVENTORY.ldb";
    lt::write_file(upper, lf::make_lock_file({{"PC-1", "Admin"}, {"PC-2", "Admin"}}));
    lt::Holder two(upper, {1, 2});
    ASSERT_TRUE(two.ready());
    auto r = lt::run_ldbusers({"--count", "Inventory.mdb"}, folder);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "2\n");
    r = lt::run_ldbusers({"--count", "--format=json", "Inventory.mdb"}, folder);
    EXPECT_EQ(nlohmann::json::parse(r.out, nullptr, false)["lock_file"], "INVENTORY.ldb") << r.out;
    r = lt::run_ldbusers({"-r", "--count", "."}, folder);
    EXPECT_EQ(r.out, "2 ./Inventory.mdb\n2 total\n");
    EXPECT_EQ(r.err, "");
    // The exact name beside it: that is the lock file, nobody in it.
    lt::write_file(folder + "/Inventory.ldb", lf::make_lock_file({{"PC-3", "Admin"}}));
    r = lt::run_ldbusers({"--count", "Inventory.mdb"}, folder);
    EXPECT_EQ(r.out, "0\n");
    r = lt::run_ldbusers({"-r", "--count", "."}, folder);
    EXPECT_EQ(r.out, "0 ./Inventory.mdb\n0 total\n");
    EXPECT_EQ(r.err, "ldbusers: lock file without its database: './INVENTORY.ldb'\n");
}
