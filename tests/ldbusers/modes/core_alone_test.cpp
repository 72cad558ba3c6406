// The core of ldbusers alone, linked without either platform half: a run
// of each kind with sources of the test's own (a tree of one folder, a
// database with one user in, a terminal and an --output file that are
// strings), so that what the core makes of its sources is seen apart from
// the system.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ldbusers/base/exit_status.h"
#include "ldbusers/base/options.h"
#include "ldbusers/model/open_handles.h"
#include "ldbusers/model/report.h"
#include "ldbusers/model/sources.h"
#include "ldbusers/modes/run.h"
#include "ldbusers/modes/watch.h"
#include "msldbusr/api.h"
#include "tests/ldbusers/modes/snapshots.h"

namespace {

namespace lu = quillmor::ldbusers;
namespace lf = quillmor::lockfile;

using quillmor::ldbusers_test::OneOpen;

// The platform of the test: what the core writes is kept, and every call
// counted.
struct Fake {
    std::string out, err;                      // what the terminal was given
    std::map<std::string, std::string> files;  // what --output wrote
    // calls is keyed by the name of each source that is called, except "connected", which
    // check_database sets to the user count it was handed rather than counting calls.
    std::map<std::string, int> calls;
    lu::Platform platform;

    Fake() {
        lu::Sources& s = platform.sources;
        // Only an empty code page or "1252" gets a decoder, and that decoder passes the bytes
        // through unchanged; any other name gives nullopt, which is how the "klingon" test ends in
        // Usage.
        s.name_decoder = [](const std::string& codepage) -> std::optional<lu::NameDecoder> {
            if (!codepage.empty() && codepage != "1252")
                return std::nullopt;
            return lu::NameDecoder([](std::string_view bytes) { return std::string(bytes); });
        };
        // The writer appends to err only when given stderr and to out for any other stream, so the
        // tests can read each stream back as a string.
        s.terminal = [this] {
            return lu::Terminal([this](std::FILE* stream,
                                       std::string_view utf8) { (stream == stderr ? err : out) += utf8; },
                                [](std::string_view utf8) { return std::string(utf8); });
        };
        s.is_terminal = [](std::FILE*) { return false; };
        s.path_text = [](std::string_view path) { return std::string(path); };
        // One folder, the root itself, holding one database: a root of "srv" is reported as
        // srv/orders.mdb with srv/orders.ldb beside it, which is the path the JSON test looks for.
        s.walk_tree = [this](const std::string& root, const lu::WalkOptions&, lu::WalkSink& sink,
                             const lu::HeldOpen&) {
            ++calls["walk_tree"];
            sink.folder(root);
            sink.database(root + "/orders.mdb", root + "/orders.ldb");
        };
        s.scan_folder = [this](const std::string&, lu::WalkSink&, const lu::HeldOpen&) {
            ++calls["scan_folder"];
        };
        // Any path containing "gone" fails with kCantOpenDatabase and a database-file failure, and
        // no rows; any other gets its last three characters replaced by "ldb" as its lock file
        // (orders.mdb gives orders.ldb) and two rows that differ in their fifth field, true for
        // record 1 and false for record 2.
        s.survey_database = [this](const std::string& database, lf::ProbePlan, lu::ProbeStats*) {
            ++calls["survey_database"];
            lu::DatabaseReport r;
            r.path = database;
            if (database.find("gone") != std::string::npos) {
                r.reading.code = quillmor::msldbusr::kCantOpenDatabase;
                r.reading.failure = {lf::ReadingFailure::File::Database, database, "No such file or directory"};
                return r;
            }
            r.reading.lock_file = database.substr(0, database.size() - 3) + "ldb";
            r.reading.rows = {{1, "PC-1", "alice", lf::CommitState::Neutral, true, false},
                              {2, "PC-2", "bob", lf::CommitState::Neutral, false, false}};
            return r;
        };
        // Each call gives a fresh OneOpen snapshot; the count test expects 1 in both the opens and
        // the users columns from it.
        s.open_files = [this](const std::string&) -> std::unique_ptr<const lu::OpenFilesSnapshot> {
            ++calls["open_files"];
            return std::make_unique<OneOpen>();
        };
        s.open_handles_countable = true;
        // Both lookups give empty optionals, so the core gets no answer from either.
        s.exclusive_by_sharing = [](const lf::DatabaseReading&) { return std::optional<bool>(); };
        s.host_name_of = [](const std::string&) { return std::optional<std::string>(); };
        // The single Warning returned here is what makes a Check run end with CheckWarning;
        // lock.users is kept so the test can see that one user reached the check.
        s.check_database = [this](const std::string&, const std::string&, const std::string&,
                                  const lu::LockFileState& lock) {
            ++calls["check_database"];
            calls["connected"] = lock.users;
            return std::vector<lu::Finding>{
                {lu::Severity::Warning, std::to_string(lock.users) + " connected"}};
        };
        // Content goes into files under its path, replacing whatever that path held, and the empty
        // string is returned on every call.
        s.write_replacing = [this](const std::string& path, std::string_view content) {
            files[path] = std::string(content);
            return std::string();
        };
        // One walk and then one look: Stopped if look returns true, otherwise OutputGone. The
        // watch test expects this to give Done, with a single walk_tree and survey_database call.
        platform.watch = [this](lu::Watcher& watcher, const lu::WatchOptions&, const lu::WatchOutput&) {
            ++calls["watch"];
            watcher.walk();
            return watcher.look() ? lu::WatchEnd::Stopped : lu::WatchEnd::OutputGone;
        };
    }

    lu::ExitStatus run(lu::Options o) { return lu::run(o, platform); }
};

// Builds options for Count mode; every other field keeps the default of lu::Options.
lu::Options count_to(std::string output, lu::Format format, std::vector<std::string> databases) {
    lu::Options o;
    o.mode = lu::Mode::Count;
    o.format = format;
    o.output = std::move(output);
    o.databases = std::move(databases);
    return o;
}

TEST(CoreAlone, CountsTheUserInAndWritesTheAnswerThroughTheSources) {
    Fake f;
    EXPECT_EQ(f.run(count_to("answer.csv", lu::Format::Csv, {"orders.mdb"})), lu::ExitStatus::Done);
    // The row reads: one user connected, one open and one user from the OneOpen snapshot.
    EXPECT_EQ(f.files["answer.csv"],
              "database,connected,in_use,exclusive,opens,users\r\norders.mdb,1,yes,no,1,1\r\n");
    EXPECT_EQ(f.calls["survey_database"], 1);
    EXPECT_EQ(f.calls["open_files"], 1);
    EXPECT_EQ(f.err, "");
}

TEST(CoreAlone, WalksTheTreeWithTheSourcesWalk) {
    Fake f;
    lu::Options o = count_to("answer.json", lu::Format::Json, {"srv"});
    o.recursive = true;
    EXPECT_EQ(f.run(o), lu::ExitStatus::Done);
    EXPECT_EQ(f.calls["walk_tree"], 1);
    EXPECT_NE(f.files["answer.json"].find("\"path\":\"srv/orders.mdb\""), std::string::npos)
        << f.files["answer.json"];
    EXPECT_NE(f.files["answer.json"].find("\"connected\":1"), std::string::npos) << f.files["answer.json"];
}

TEST(CoreAlone, SaysWhatCouldNotBeRead) {
    Fake f;
    // The failure planted for "gone" paths has to come out as Unreadable, with its reason quoted
    // on err.
    EXPECT_EQ(f.run(count_to("answer.csv", lu::Format::Csv, {"gone.mdb"})), lu::ExitStatus::Unreadable);
    EXPECT_NE(f.err.find("cannot read 'gone.mdb': No such file or directory"), std::string::npos) << f.err;
}

TEST(CoreAlone, RefusesACodePageThePlatformLacks) {
    Fake f;
    lu::Options o = count_to("answer.csv", lu::Format::Csv, {"orders.mdb"});
    o.encoding = "klingon";
    EXPECT_EQ(f.run(o), lu::ExitStatus::Usage);
    EXPECT_NE(f.err.find("unknown encoding 'klingon'"), std::string::npos) << f.err;
    // The refusal comes before anything is written, so no --output file exists.
    EXPECT_TRUE(f.files.empty());
}

TEST(CoreAlone, ChecksWithTheSourcesLookAtTheServer) {
    Fake f;
    lu::Options o;
    // Check mode with no output, format or recursion set; only the database list is filled in.
    o.mode = lu::Mode::Check;
    o.databases = {"orders.mdb"};
    EXPECT_EQ(f.run(o), lu::ExitStatus::CheckWarning);
    EXPECT_EQ(f.calls["check_database"], 1);
    EXPECT_EQ(f.calls["connected"], 1);
}

TEST(CoreAlone, WatchesThroughThePlatformsLoop) {
    Fake f;
    lu::Options o;
    o.watch = true;
    o.recursive = true;
    o.format = lu::Format::Json;
    o.databases = {"srv"};
    EXPECT_EQ(f.run(o), lu::ExitStatus::Done);
    EXPECT_EQ(f.calls["watch"], 1);
    EXPECT_EQ(f.calls["walk_tree"], 1);
    EXPECT_EQ(f.calls["survey_database"], 1);
}

} // namespace
