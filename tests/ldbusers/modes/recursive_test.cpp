// ldbusers over a whole tree (--recursive) and over time (--watch), as a
// user runs it, on a generated tree of real files with real user locks held
// by a client in another process. The same cases run natively and as
// Windows programs under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#ifdef _WIN32
#include "win/text.h"
#endif

#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/support.h"
#include "tests/ldbusers/tree_fixture.h"

namespace lt = quillmor::ldbusers_test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The tree under a folder "tree" of a scratch folder; gives the scratch
// folder, where ldbusers runs.
std::string tree_in(const std::string& name) {
    const std::string root = lt::make_tree(name + "_tree");
    const std::string at = lt::scratch_folder(name);
    fs::rename(root, lt::in_folder(at, "tree"));
    return at;
}

// "tree/a/b.mdb" with the platform's separator.
std::string shown(std::string path) {
    std::replace(path.begin(), path.end(), '/', lt::kSep);
    return path;
}

// A path as csv and json give it: file names are in the system's code page
// on Windows; bytes on Linux, written with "\xHH" for a byte that is not
// UTF-8 and a backslash doubled (the tree's 8-bit names are single Latin-1
// bytes, none of them part of a UTF-8 sequence).
std::string csv_database(const std::string& path) {
#ifdef _WIN32
    return quillmor::win::Narrow(CP_UTF8, quillmor::win::Widen(CP_ACP, path));
#else
    std::string out;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (byte >= 0x80) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
#endif
}

std::string utf8_path(const std::string& path) {
    using Json = nlohmann::json;
    return Json::parse(Json(csv_database(path)).dump(-1, ' ', false, Json::error_handler_t::replace))
        .get<std::string>();
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The databases of the tree, in walk order, as ldbusers names them.
std::vector<std::string> tree_databases() {
    std::vector<std::string> out;
    for (const std::string& f : lt::kTreeFinds)
        if (f.rfind("database ", 0) == 0)
            out.push_back(shown("tree/" + f.substr(9, f.find(" | ") - 9)));
    return out;
}

// The warnings of a walk of the tree: its lock files without a database.
std::vector<std::string> tree_warnings() {
    std::vector<std::string> out;
    for (const std::string& f : lt::kTreeFinds)
        if (f.rfind("alone ", 0) == 0)
            out.push_back("ldbusers: lock file without its database: '" + shown("tree/" + f.substr(6)) + "'");
    return out;
}

} // namespace

TEST(Recursive, OneAnswerForEveryDatabaseInUseUnderTheFolder) {
    const std::string at = tree_in("recursive_answers");
    lt::Holder holder(lt::in_folder(at, shown("tree/archive/2019/converted.laccdb")), {1});
    ASSERT_TRUE(holder.ready());
    const std::vector<std::string> databases = tree_databases();

    // csv: the database on every row.
    const lt::Result csv = lt::run_ldbusers({"-r", "--format=csv", "tree"}, at);
    EXPECT_EQ(csv.code, 0) << csv.err;
    EXPECT_EQ(split_lines(csv.err), tree_warnings());
    const auto rows = split_lines(csv.out);
    ASSERT_EQ(rows.size(), databases.size() + 1) << csv.out;
    for (std::size_t i = 0; i < databases.size(); ++i) {
        const bool held = databases[i] == shown("tree/archive/2019/converted.mdb");
        EXPECT_EQ(rows[i + 1], csv_database(databases[i]) + ",1,ACCOUNTS-PC,Admin," +
                                   (held ? "yes" : "no") + ",no");
    }

    // json: one object per database, one a line.
    const lt::Result json = lt::run_ldbusers({"--recursive", "--format=json", "tree"}, at);
    EXPECT_EQ(json.code, 0) << json.err;
    const auto objects = split_lines(json.out);
    ASSERT_EQ(objects.size(), databases.size()) << json.out;
    for (std::size_t i = 0; i < databases.size(); ++i) {
        const auto j = nlohmann::json::parse(objects[i]);
        EXPECT_EQ(j["path"], utf8_path(databases[i]));
        EXPECT_EQ(j["rows"].size(), 1u);
    }

    // --count: one line per database and the total.
    const lt::Result count = lt::run_ldbusers({"-r", "--count", "tree"}, at);
    EXPECT_EQ(count.code, 0) << count.err;
    const auto lines = split_lines(count.out);
    ASSERT_EQ(lines.size(), databases.size() + 1) << count.out;
    for (std::size_t i = 0; i < databases.size(); ++i) {
        const bool held = databases[i] == shown("tree/archive/2019/converted.mdb");
        EXPECT_EQ(lines[i].substr(0, 2), held ? "1 " : "0 ") << lines[i];
    }
    EXPECT_EQ(lines.back(), "1 total");

    // Several folders, each walked in turn; a folder holding no database
    // in use is an answer of none.
    fs::create_directories(lt::in_folder(at, "empty"));
    const lt::Result two = lt::run_ldbusers({"-r", "--count", "empty", shown("tree/archive")}, at);
    EXPECT_EQ(two.code, 0) << two.err;
    std::string expected;
    for (const std::string& d : databases)
        if (d.rfind(shown("tree/archive/"), 0) == 0)
            expected += (d == shown("tree/archive/2019/converted.mdb") ? "1 " : "0 ") + d + "\n";
    EXPECT_EQ(two.out, lt::lines(expected + "1 total\n"));
    // The table names each database above its rows, even one alone.
    const lt::Result table = lt::run_ldbusers({"-r", shown("tree/archive/2019")}, at);
    EXPECT_EQ(table.code, 0) << table.err;
    EXPECT_EQ(table.out, lt::lines(shown("tree/archive/2019/converted.mdb") +
                                   ":\n"
                                   "Record  Computer     Login  Connected  Suspect\n"
                                   "     1  ACCOUNTS-PC  Admin  yes        no\n"));
    const lt::Result none = lt::run_ldbusers({"-r", "--count", "empty"}, at);
    EXPECT_EQ(none.code, 0) << none.err;
    EXPECT_EQ(none.out, lt::lines("0 total\n"));
}

TEST(Recursive, ADatabaseHeldOpenWithoutALockFileIsInUseAndExclusive) {
    namespace lf = quillmor::lockfile;
    const std::string at = lt::scratch_folder("recursive_exclusive");
    const auto database = lf::make_header_page(lf::DatabaseFormat::Jet4);
    struct Case {
        std::string path;   // under the scratch folder
        bool lock_file;     // a lock file of one client beside it
        bool held;          // another process holds the file open
        bool listed;        // where open files are seen
    };
    const std::vector<Case> cases{
        {"tree/alone.mdb", false, true, true},
        {"tree/idle.mdb", false, false, false},
        {"tree/notes.txt", false, true, false},
        {"tree/orders.mdb", true, true, true},
        {"tree/sales/Ledger.ACCDB", false, true, true},
        {"tree/sales/old.mdb", false, false, false},
    };
    std::vector<std::unique_ptr<lt::Child>> holders;
    for (const Case& c : cases) {
        const std::string path = lt::in_folder(at, shown(c.path));
        fs::create_directories(fs::path(path).parent_path());
        lt::write_file(path, database);
        if (c.lock_file)
            lt::write_file(path.substr(0, path.rfind('.')) + ".ldb",
                           lf::make_lock_file({{"PC-1", "Admin"}}));
        // On Windows an open that shares nothing keeps ldbusers from reading
        // a database beside its lock file: held there only where counted.
        if (c.held && (!c.lock_file || lt::opens_counted())) {
            holders.push_back(std::make_unique<lt::Child>(lt::holder_program(),
                                                          std::vector<std::string>{"alone", path}));
            std::string line;
            ASSERT_TRUE(holders.back()->next_line(line) && line == "ready") << c.path;
        }
    }

    const lt::Result count = lt::run_ldbusers({"-r", "--count", "tree"}, at);
    EXPECT_EQ(count.code, 0) << count.err;
    if (lt::opens_counted()) {
        EXPECT_EQ(count.err, "");
    }
    // The one who holds a database with no lock file is in, whatever its
    // share mode; the holder of one beside its lock file, holding no user
    // lock, is a reader (a backup's copy), and nobody is in.
    std::string expected;
    int total = 0;
    for (const Case& c : cases) {
        if (c.lock_file) {
            expected += "0 " + shown(c.path) + "\n";
        } else if (c.listed && lt::opens_counted()) {
            expected += "1 " + shown(c.path) + "\n";
            ++total;
        }
    }
    EXPECT_EQ(count.out, lt::lines(expected + std::to_string(total) + " total\n"));
    if (!lt::opens_counted())
        return; // nothing more is seen of an open without a lock file

    const lt::Result json = lt::run_ldbusers({"-r", "--format=json", "tree"}, at);
    EXPECT_EQ(json.code, 0) << json.err;
    const auto objects = split_lines(json.out);
    std::size_t next = 0;
    for (const Case& c : cases) {
        if (!c.listed)
            continue;
        ASSERT_LT(next, objects.size()) << json.out;
        const auto j = nlohmann::json::parse(objects[next++]);
        EXPECT_EQ(j["path"], utf8_path(shown(c.path)));
        EXPECT_EQ(j["rows"].size(), c.lock_file ? 1u : 0u) << c.path;
        if (!c.lock_file) {
            // A process of this machine shares as it likes; with no share
            // mode known, whether it keeps the database to itself is not.
            EXPECT_EQ(j["in_use"], true) << c.path;
            EXPECT_EQ(j["exclusive"], nullptr) << c.path;
        }
    }
    EXPECT_EQ(next, objects.size()) << json.out;

    // csv with --count and the metrics: a line, a gauge of each.
    const lt::Result csv = lt::run_ldbusers({"-r", "--format=csv", "--count", "tree"}, at);
    EXPECT_EQ(csv.code, 0) << csv.err;
    const lt::Result metrics = lt::run_ldbusers({"-r", "--format=prometheus", "tree"}, at);
    EXPECT_EQ(metrics.code, 0) << metrics.err;
    for (const Case& c : cases) {
        const std::string line = csv_database(shown(c.path)) + (c.lock_file ? ",0,no," : ",0,yes,");
        EXPECT_EQ(csv.out.find(line) != std::string::npos, c.listed) << c.path << "\n" << csv.out;
        if (c.listed && !c.lock_file) {
            EXPECT_NE(csv.out.find(line + ","), std::string::npos) << c.path << "\n" << csv.out;
        }
        const std::string gauge = "ldbusers_in_use{database=\"" + utf8_path(shown(c.path)) + "\"} " +
                                  (c.lock_file ? "0" : "1") + "\n";
        EXPECT_EQ(metrics.out.find(gauge) != std::string::npos, c.listed)
            << c.path << "\n" << metrics.out;
    }

    // The table names the database above what it says of it.
    const lt::Result table = lt::run_ldbusers({"-r", shown("tree/sales")}, at);
    EXPECT_EQ(table.code, 0) << table.err;
    EXPECT_EQ(table.out, lt::lines(shown("tree/sales/Ledger.ACCDB") +
                                   ":\n"
                                   "Record  Computer  Login  Connected  Suspect\n"
                                   "In use: 1 open of the database\n"));

    // Once nobody holds them, they are not in use.
    holders.clear();
    const lt::Result after = lt::run_ldbusers({"-r", "--count", "tree"}, at);
    EXPECT_EQ(after.code, 0) << after.err;
    EXPECT_EQ(after.out, lt::lines("0 " + shown("tree/orders.mdb") + "\n0 total\n"));
}

TEST(Recursive, AFolderThatIsNotThereIsAnError) {
    const std::string at = lt::scratch_folder("recursive_missing");
    const lt::Result r = lt::run_ldbusers({"-r", "--count", "gone"}, at);
    EXPECT_EQ(r.code, 6) << r.err;
    const auto err = split_lines(r.err);
    ASSERT_EQ(err.size(), 1u) << r.err;
    EXPECT_EQ(err[0].rfind("ldbusers: cannot read folder 'gone': ", 0), 0u) << err[0];
    EXPECT_EQ(r.out, lt::lines("0 total\n"));
}

namespace {

// ldbusers --watch in a process of its own, its events read as they come.
class Watching {
  public:
    explicit Watching(const std::vector<std::string>& args) : child_(lt::ldbusers_program(), args) {}
    // The next event, parsed; false at the deadline.
    bool next(nlohmann::json& event, int timeout_ms = 20000) {
        std::string line;
        while (child_.next_line(line, timeout_ms)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            event = nlohmann::json::parse(line, nullptr, false);
            if (!event.is_discarded())
                return true;
        }
        return false;
    }
    // Waits for each of `events` (an event's kind and its database), in any
    // order; false at the deadline.
    bool wait_for_all(std::vector<std::pair<std::string, std::string>> events, int timeout_ms = 20000) {
        nlohmann::json e;
        while (!events.empty() && next(e, timeout_ms)) {
            seen.push_back(e);
            events.erase(std::remove(events.begin(), events.end(), std::pair<std::string, std::string>(e["event"], e["database"])),
                         events.end());
        }
        return events.empty();
    }
    // Waits for an event of `kind` about `database` and says how long it
    // took; every other event on the way is kept in `seen`.
    double wait_for(const std::string& kind, const std::string& database, int timeout_ms = 20000) {
        const auto start = Clock::now();
        nlohmann::json e;
        while (next(e, timeout_ms)) {
            seen.push_back(e);
            if (e["event"] == kind && e["database"] == database)
                return std::chrono::duration<double>(Clock::now() - start).count();
        }
        return -1;
    }
    std::vector<nlohmann::json> seen;

  private:
    lt::Child child_;
};

} // namespace

TEST(Watch, EachChangeIsAnEventWithinOneInterval) {
    const std::string at = tree_in("watch_events");
    const std::string tree = lt::in_folder(at, "tree");
    const auto db = [&](const std::string& relative) { return utf8_path(lt::in_folder(tree, shown(relative))); };
    const std::string orders = db("orders.mdb");
    lt::Holder holder(lt::in_folder(tree, "orders.ldb"), {});
    ASSERT_TRUE(holder.ready());
    // An interval long enough that a loaded 2-core machine (a 32-bit build
    // under qemu among them, where a look walks the whole tree) reads the
    // tree and writes the line well within it; the margin stays under one
    // interval, so that an event one interval late still fails.
    constexpr double kInterval = 3.0;
    constexpr double kMargin = 0.9 * kInterval;
    Watching w({"--watch", "-r", "--interval=3", "--format=json", "--utc", tree});

    // The first look tells the state it finds: nobody is in any database
    // (a lock file left behind is no user), so the first events are the
    // first client's.
    ASSERT_TRUE(holder.hold(1));
    ASSERT_TRUE(w.wait_for_all({{"in-use", orders}, {"connected", orders}}));
    EXPECT_EQ(w.seen.size(), 2u);
    for (const auto& e : w.seen) {
        const std::string time = e["time"];
        EXPECT_EQ(time.size(), 20u) << time;
        EXPECT_EQ(time.back(), 'Z') << time;
    }
    EXPECT_EQ(w.seen.back()["record"], 1);
    EXPECT_EQ(w.seen.back()["computer"], "ACCOUNTS-PC");
    EXPECT_EQ(w.seen.back()["login"], "Admin");
    // The user lock released by the other process: it leaves, and nobody is in.
    ASSERT_TRUE(holder.release(1));
    double took = w.wait_for("disconnected", orders);
    EXPECT_GE(took, 0);
    EXPECT_LT(took, kInterval + kMargin);
    took = w.wait_for("not-in-use", orders);
    EXPECT_GE(took, 0);
    EXPECT_LT(took, kMargin);

    // The user left in the middle of a commit: its entry turns suspect.
    lt::put(tree, "orders.mdb",
            quillmor::lockfile::make_header_page(quillmor::lockfile::DatabaseFormat::Jet4,
                                                 {{1, quillmor::lockfile::kCommitInProgressEntry}}));
    took = w.wait_for("suspect", orders);
    EXPECT_GE(took, 0);
    EXPECT_LT(took, kInterval + kMargin);
    EXPECT_EQ(w.seen.back()["computer"], "ACCOUNTS-PC");

    // A database in a new folder that a client comes into, and leaves.
    lt::put(tree, "new folder/fresh.mdb", lt::older_database());
    lt::put(tree, "new folder/fresh.ldb", lt::one_user_lock_file());
    {
        lt::Holder fresh(lt::in_folder(tree, shown("new folder/fresh.ldb")), {1});
        ASSERT_TRUE(fresh.ready());
        took = w.wait_for("in-use", db("new folder/fresh.mdb"));
        EXPECT_GE(took, 0);
        EXPECT_LT(took, kInterval + kMargin);
    }
    took = w.wait_for("not-in-use", db("new folder/fresh.mdb"));
    EXPECT_GE(took, 0);
    EXPECT_LT(took, kInterval + kMargin);

    // A folder renamed with a client in it: its database leaves under the
    // old name and comes under the new.
    lt::Holder archived(lt::in_folder(tree, shown("archive/2019/converted.laccdb")), {1});
    ASSERT_TRUE(archived.ready());
    ASSERT_GE(w.wait_for("in-use", db("archive/2019/converted.mdb")), 0);
    fs::rename(lt::in_folder(tree, "archive"), lt::in_folder(tree, "archive 2"));
    EXPECT_TRUE(w.wait_for_all({{"not-in-use", db("archive/2019/converted.mdb")},
                                {"in-use", db("archive 2/2019/converted.mdb")}}));
}

TEST(Recursive, TheLocksOfSeveralClientsAreAllSeenWhereverTheyLie) {
    // Clients each holding some of the 255 user locks, the first to lock
    // holding the highest: the kernel names whichever conflicting lock it
    // meets first, so the slots below it must be tested again.
    const std::string folder = lt::scratch_folder("recursive_clients");
    std::vector<quillmor::lockfile::FixtureUser> users;
    for (int i = 1; i <= 255; ++i)
        users.push_back({"PC-" + std::to_string(i), "Admin"});
    lt::put(folder, "full.mdb", lt::older_database());
    lt::put(folder, "full.ldb", quillmor::lockfile::make_lock_file(users));
    const std::string lock = lt::in_folder(folder, "full.ldb");
    lt::Holder high(lock, {200, 255});
    lt::Holder low(lock, {1, 5});
    lt::Holder middle(lock, {100});
    ASSERT_TRUE(high.ready() && low.ready() && middle.ready());
    const lt::Result r = lt::run_ldbusers({"--connected", "--format=csv", "full.mdb"}, folder);
    EXPECT_EQ(r.code, 0) << r.err;
    std::string expected = "database,record,computer,login,connected,suspect\r\n";
    for (int slot : {1, 5, 100, 200, 255})
        expected += "full.mdb," + std::to_string(slot) + ",PC-" + std::to_string(slot) + ",Admin,yes,no\r\n";
    EXPECT_EQ(r.out, expected);
}

TEST(Recursive, TheMetricsFileIsReplacedWhole) {
    const std::string at = tree_in("recursive_metrics");
    fs::create_directories(lt::in_folder(at, "metrics"));
    const std::string file = shown("metrics/ldbusers.prom");
    const std::string converted = shown("tree/archive/2019/converted.mdb");
    const auto metrics = [&] {
        const lt::Result r = lt::run_ldbusers({"-r", "--format=prometheus", "--output=" + file, "tree"}, at);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "");
        const auto bytes = lt::read_file(lt::in_folder(at, file));
        return std::string(bytes.begin(), bytes.end());
    };
    // Lines end in "\n" alone on every system, as the format has it; a
    // label escapes '\' (Windows' separator).
    const auto label = [](const std::string& path) {
        std::string escaped;
        for (char c : utf8_path(path))
            escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        return "ldbusers_connected_users{database=\"" + escaped + "\"}";
    };
    const std::string before = metrics();
    EXPECT_EQ(before.find('\r'), std::string::npos);
    {
        lt::Holder holder(lt::in_folder(at, shown("tree/archive/2019/converted.laccdb")), {1});
        ASSERT_TRUE(holder.ready());
        const std::string during = metrics();
        EXPECT_NE(during.find(label(converted) + " 1\n"), std::string::npos) << during;
    }
    EXPECT_NE(before.find(label(converted) + " 0\n"), std::string::npos) << before;
    // Nothing is left beside the file.
    EXPECT_EQ(std::distance(fs::directory_iterator(lt::in_folder(at, "metrics")), fs::directory_iterator()), 1);
}
