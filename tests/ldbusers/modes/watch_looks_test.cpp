// The watcher over looks whose sources the test scripts: what a client's
// steps, seen between two of them, make it tell. Platform-free.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ldbusers/model/sources.h"
#include "ldbusers/modes/watch.h"
#include "tests/ldbusers/modes/snapshots.h"

namespace {

namespace lu = quillmor::ldbusers;
namespace lf = quillmor::lockfile;

using quillmor::ldbusers_test::OneOpen;
using quillmor::ldbusers_test::SambaClientOpen;

lf::UserRow row(int record, const char* computer, bool held) {
    return {record, computer, "Admin", lf::CommitState::Neutral, held, false};
}

// A watcher of orders.mdb whose every reading of the lock file is the next
// of `readings` (the last one again once they are used up), and the lines
// it writes.
struct Scripted {
    std::deque<std::vector<lf::UserRow>> readings;
    std::vector<std::string> lines;
    std::vector<std::string> warnings;
    lu::Sources sources;
    lu::WatchOptions options;
    std::unique_ptr<lu::Watcher> watcher;

    explicit Scripted(std::deque<std::vector<lf::UserRow>> script, bool leased = false)
        : readings(std::move(script)) {
        sources.survey_database = [this](const std::string& database, lf::ProbePlan, lu::ProbeStats*) {
            lu::DatabaseReport r;
            r.path = database;
            r.reading.lock_file = "orders.ldb";
            r.reading.rows = readings.front();
            if (readings.size() > 1)
                readings.pop_front();
            return r;
        };
        sources.open_files = [leased](const std::string&) -> std::unique_ptr<const lu::OpenFilesSnapshot> {
            if (leased)
                return std::make_unique<SambaClientOpen>(false);
            return std::make_unique<OneOpen>();
        };
        sources.open_handles_countable = true;
        sources.exclusive_by_sharing = [](const lf::DatabaseReading&) { return std::optional<bool>(); };
        sources.host_name_of = [](const std::string&) { return std::optional<std::string>(); };
        options.databases = {"orders.mdb"};
        options.interval = 0.04; // a slot taken again is read again a hundredth of a second later
        options.format = lu::Format::Json;
        options.utc = true;
        const lu::TextOf as_is{[](std::string_view s) { return std::string(s); },
                               [](std::string_view s) { return std::string(s); }};
        watcher = std::make_unique<lu::Watcher>(
            options, as_is,
            lu::WatchOutput{[this](const std::string& text) {
                                for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos;
                                     at = end + 1) {
                                    const std::string line = text.substr(at, end - at);
                                    // "event" and what follows the time, up to "login".
                                    const auto from = line.find("\"event\"");
                                    lines.push_back(line.substr(from, line.find(",\"login\"") - from));
                                }
                                return true;
                            },
                            [this](const std::string& warning) { warnings.push_back(warning); }},
            sources);
    }
    // The lines of one look.
    std::vector<std::string> look() {
        lines.clear();
        EXPECT_TRUE(watcher->look());
        return lines;
    }
};

std::string said(const char* event, int record = 0, const char* computer = nullptr) {
    std::string s = std::string("\"event\":\"") + event + "\",\"database\":\"orders.mdb\",\"record\":";
    s += record ? std::to_string(record) : "null";
    s += ",\"computer\":";
    s += computer ? std::string("\"") + computer + "\"" : "null";
    return s;
}

} // namespace

// A client takes a slot that another used before: its lock first, its
// record after it. A look between the two finds the last user's record
// under a lock held again; the watcher reads the slot again a moment
// later and tells the new user, never the last one come back.
TEST(WatchLooks, ASlotTakenAgainIsToldAsItsNewUser) {
    Scripted w({{row(1, "PC-1", true)},
                {row(1, "PC-1", false)},
                {row(1, "PC-1", true)}, // the new user's lock, the last user's record
                {row(1, "PC-7", true)}});
    EXPECT_EQ(w.look(), (std::vector<std::string>{said("in-use"), said("connected", 1, "PC-1")}));
    EXPECT_EQ(w.look(), (std::vector<std::string>{said("disconnected", 1, "PC-1"), said("not-in-use")}));
    EXPECT_EQ(w.look(), (std::vector<std::string>{said("in-use"), said("connected", 1, "PC-7")}));
    EXPECT_EQ(w.look(), std::vector<std::string>{});
}

// The same computer that comes back writes the same record: it is told at
// the look that finds its lock, not one later.
TEST(WatchLooks, TheSameComputerBackIsToldAtOnce) {
    Scripted w({{row(1, "PC-1", true), row(2, "PC-2", true)},
                {row(1, "PC-1", false), row(2, "PC-2", true)},
                {row(1, "PC-1", true), row(2, "PC-2", true)}});
    w.look();
    EXPECT_EQ(w.look(), (std::vector<std::string>{said("disconnected", 1, "PC-1")}));
    EXPECT_EQ(w.look(), (std::vector<std::string>{said("connected", 1, "PC-1")}));
    EXPECT_EQ(w.look(), std::vector<std::string>{});
}

// A user known by its open alone (a client's lock kept on its machine) is
// told once a look half an interval after the first still finds it: two
// looks close together (a notice of the lock file's coming and the
// interval's) are not enough, as a client that comes takes its lock a
// moment after its open.
TEST(WatchLooks, AUserKnownByItsOpenIsToldOnceHalfAnIntervalHasGone) {
    Scripted w({{row(1, "PC-1", false)}}, true);
    w.options.interval = 1;
    const auto first = std::chrono::steady_clock::now();
    EXPECT_EQ(w.look(), std::vector<std::string>{said("in-use")});
    if (std::chrono::steady_clock::now() - first < std::chrono::milliseconds(500)) {
        EXPECT_EQ(w.look(), std::vector<std::string>{});
    }
    std::this_thread::sleep_until(first + std::chrono::milliseconds(600));
    EXPECT_EQ(w.look(), std::vector<std::string>{said("connected", 0, "127.0.0.9")});
    EXPECT_EQ(w.look(), std::vector<std::string>{});
}

// A look tests the file's locks before it reads Samba's view: a client's
// lock taken in between is in the view alone, on a slot with no record
// yet. That client is in all the same: the database stays in use, and the
// client is told once its record is there.
TEST(WatchLooks, ALockSambaHoldsOnASlotWithNoRecordYetKeepsTheDatabaseInUse) {
    Scripted w({{}, {}, {row(1, "PC-1", true)}}, true);
    int look = 0;
    w.sources.open_files = [&look](const std::string&) -> std::unique_ptr<const lu::OpenFilesSnapshot> {
        return std::make_unique<SambaClientOpen>(look > 0);
    };
    EXPECT_EQ(w.look(), std::vector<std::string>{said("in-use")});
    ++look;
    EXPECT_EQ(w.look(), std::vector<std::string>{});
    ++look;
    EXPECT_EQ(w.look(), std::vector<std::string>{said("connected", 1, "PC-1")});
}

// A lock that Samba's view holds and the file does not show stays inside
// Samba (posix locking = no), or was taken between the look's test of the
// file and Samba's answer: the advice comes only once the same lock has
// stood so for half an interval, never for a lock that reaches the file
// at the next look.
TEST(WatchLooks, TheAdviceOfALockInsideSambaWaitsUntilTheLockHasStood) {
    for (const bool reaches_the_file : {true, false}) {
        SCOPED_TRACE(reaches_the_file ? "the lock reaches the file" : "the lock stays inside Samba");
        Scripted w({{row(1, "PC-1", false)}, {row(1, "PC-1", reaches_the_file)}}, true);
        w.options.interval = 0.2;
        w.sources.open_files = [](const std::string&) -> std::unique_ptr<const lu::OpenFilesSnapshot> {
            return std::make_unique<SambaClientOpen>(true);
        };
        const auto first = std::chrono::steady_clock::now();
        EXPECT_EQ(w.look(), (std::vector<std::string>{said("in-use"), said("connected", 1, "PC-1")}));
        EXPECT_EQ(w.warnings, std::vector<std::string>{});
        std::this_thread::sleep_until(first + std::chrono::milliseconds(150));
        EXPECT_EQ(w.look(), std::vector<std::string>{});
        EXPECT_EQ(w.warnings.size(), reaches_the_file ? 0u : 1u);
        if (!w.warnings.empty()) {
            EXPECT_NE(w.warnings[0].find("posix locking = no"), std::string::npos) << w.warnings[0];
        }
    }
}
