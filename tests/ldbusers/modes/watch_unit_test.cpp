// The events that lead from one look at the databases to the next, their
// lines, and their times.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "ldbusers/text/time_text.h"
#include "ldbusers/modes/watch_events.h"

namespace lu = quillmor::ldbusers;
using K = lu::EventKind;

namespace {

// Every row gets the login "Admin" and, unless asked, is not suspect, so each case only has to say
// which computer holds which record and whether it is connected.
lu::UserRow row(int record, const char* computer, bool connected, bool suspect = false) {
    lu::UserRow r;
    r.record = record;
    r.computer = computer;
    r.login = "Admin";
    r.connected = connected;
    r.suspect = suspect;
    return r;
}

// A record of 0 stands for an event about the database as a whole (in-use, not-in-use), which
// carries an empty computer and login; any other record gets "Admin", matching the rows that row
// builds.
lu::Event event(K kind, const char* db, int record = 0, const char* computer = "") {
    return lu::Event{kind, db, record, computer, record ? "Admin" : ""};
}

// Two conversions that hand each string back unchanged, so event_line's output shows exactly the
// names the test put in, with no encoding step between.
const lu::TextOf kAsIs{[](std::string_view s) { return std::string(s); },
                       [](std::string_view s) { return std::string(s); }};

} // namespace

// Each case is a state before a look, the state after it, and the exact events diff must produce;
// the whole vector is compared, so the order of the events counts as much as their kinds.
TEST(WatchDiff, EachChangeIsItsEvent) {
    struct Case {
        const char* what;
        lu::WatchState before, after;
        std::vector<lu::Event> events;
    };
    // office is in use with records 1 and 3 connected and record 2 present but not connected;
    // several cases start from it.
    const lu::DatabaseState office{true, {row(1, "PC-1", true), row(2, "PC-2", false), row(3, "PC-3", true)}};
    // In the first case the databases are given out of path order, yet the events come sorted a,
    // b; c.mdb, in its default state, gives no event. Record 2 of b.mdb, not connected, gives
    // nothing, and a.mdb's suspect row gives Suspect without Connected. A record that changes
    // computer is told as a disconnect of the old one and then a connect of the new one.
    const Case cases[] = {
        {"the first look tells the whole state, databases in path order",
         {},
         {{"b.mdb", office}, {"a.mdb", {true, {row(1, "PC-9", false, true)}}}, {"c.mdb", {}}},
         {event(K::InUse, "a.mdb"), event(K::Suspect, "a.mdb", 1, "PC-9"), event(K::InUse, "b.mdb"),
          event(K::Connected, "b.mdb", 1, "PC-1"), event(K::Connected, "b.mdb", 3, "PC-3")}},
        {"nothing changed", {{"b.mdb", office}}, {{"b.mdb", office}}, {}},
        {"one comes, one goes",
         {{"b.mdb", office}},
         {{"b.mdb", {true, {row(1, "PC-1", false), row(2, "PC-2", true), row(3, "PC-3", true)}}}},
         {event(K::Disconnected, "b.mdb", 1, "PC-1"), event(K::Connected, "b.mdb", 2, "PC-2")}},
        {"a slot taken by another computer between two looks",
         {{"b.mdb", office}},
         {{"b.mdb", {true, {row(1, "PC-7", true), row(2, "PC-2", false), row(3, "PC-3", true)}}}},
         {event(K::Disconnected, "b.mdb", 1, "PC-1"), event(K::Connected, "b.mdb", 1, "PC-7")}},
        {"a user turns suspect, once",
         {{"b.mdb", office}},
         {{"b.mdb", {true, {row(1, "PC-1", true), row(2, "PC-2", false, true), row(3, "PC-3", true)}}}},
         {event(K::Suspect, "b.mdb", 2, "PC-2")}},
        {"still suspect is no news",
         {{"b.mdb", {true, {row(2, "PC-2", false, true)}}}},
         {{"b.mdb", {true, {row(2, "PC-2", false, true)}}}},
         {}},
        {"the lock file goes with users still connected: they leave, then the database",
         {{"b.mdb", office}},
         {{"b.mdb", {}}},
         {event(K::Disconnected, "b.mdb", 1, "PC-1"), event(K::Disconnected, "b.mdb", 3, "PC-3"),
          event(K::NotInUse, "b.mdb")}},
        {"a database no longer found is out of use",
         {{"b.mdb", {true, {}}}},
         {},
         {event(K::NotInUse, "b.mdb")}},
        {"a new record connected at once", {{"b.mdb", {true, {}}}}, {{"b.mdb", {true, {row(4, "PC-4", true)}}}},
         {event(K::Connected, "b.mdb", 4, "PC-4")}},
    };
    // diff takes the earlier state first; an empty before is the first look.
    for (const Case& c : cases)
        EXPECT_EQ(lu::diff(c.before, c.after), c.events) << c.what;
}

// The time is passed in as text, so the lines can be compared byte for byte with no clock
// involved.
TEST(WatchLines, JsonLinesAndColumns) {
    const auto json = [](const lu::Event& e) {
        return lu::event_line(e, "2026-12-17T10:42:05+01:00", lu::Format::Json, kAsIs, "\n");
    };
    // The double quotes inside the path must come out escaped, or the line would not parse as
    // JSON.
    EXPECT_EQ(json(lu::Event{K::Connected, "/srv/a \"b\".mdb", 3, "PC-3", "Admin"}),
              R"({"time":"2026-12-17T10:42:05+01:00","event":"connected","database":"/srv/a \"b\".mdb",)"
              R"("record":3,"computer":"PC-3","login":"Admin"})"
              "\n");
    // Record 0 and the empty computer and login of a database event become JSON null rather than 0
    // and "".
    EXPECT_EQ(json(lu::Event{K::NotInUse, "x.mdb", 0, "", ""}),
              R"({"time":"2026-12-17T10:42:05+01:00","event":"not-in-use","database":"x.mdb",)"
              R"("record":null,"computer":null,"login":null})"
              "\n");
    // Bytes that are not UTF-8 do not end the log.
    EXPECT_NE(json(lu::Event{K::InUse, "caf\xe9.mdb", 0, "", ""}).find("caf\xEF\xBF\xBD.mdb"), std::string::npos);

    const std::string heading = lu::table_heading("\n");
    const std::string line = lu::event_line(lu::Event{K::Disconnected, "a.mdb", 12, "PC-12", "Smith"},
                                            "2026-12-17T10:42:05Z", lu::Format::Table, kAsIs, "\n");
    // The Time column is 27 wide and Event 14; Record is 6 wide and right-aligned; Computer and
    // Login are each padded to 17, with the database last and unpadded.
    EXPECT_EQ(heading, "Time                       Event         Record  Computer         Login            Database\n");
    // Traced: "disconnected" (12 letters) plus six spaces plus "12" fills the 14 of Event and the
    // 6 of Record exactly, so the number ends under the "d" of "Record".
    EXPECT_EQ(line, "2026-12-17T10:42:05Z       disconnected      12  PC-12            Smith            a.mdb\n");
    // In the table, the missing record, computer and login of a database event show as "-", with
    // the record's dash right-aligned like a number.
    EXPECT_EQ(lu::event_line(lu::Event{K::InUse, "a.mdb", 0, "", ""}, "2026-12-17T10:42:05Z", lu::Format::Table,
                             kAsIs, "\n"),
              "2026-12-17T10:42:05Z       in-use             -  -                -                a.mdb\n");
}

#ifndef _WIN32
// The same instant is written in four zones: local time carries its offset, and the UTC form ends
// in "Z".
TEST(WatchTime, Iso8601WithTheOffsetOrInUtc) {
    // 2026-12-17 09:42:05 UTC.
    const auto t = std::chrono::system_clock::from_time_t(1797500525);
    // The old TZ is copied into kept, since the string getenv returns may not survive the setenv
    // calls below.
    const char* old = std::getenv("TZ");
    const std::string kept = old ? old : "";
    struct Case {
        const char* tz;
        const char* local;
    };
    // POSIX TZ strings give the offset west of UTC, so "CET-1" is +01:00 and "NST3:30" is -03:30.
    // Traced for "IST-5:30": 09:42:05 plus 5:30 is 15:12:05, written with +05:30.
    for (const Case& c : {Case{"UTC0", "2026-12-17T09:42:05+00:00"}, Case{"CET-1", "2026-12-17T10:42:05+01:00"},
                          Case{"IST-5:30", "2026-12-17T15:12:05+05:30"},
                          Case{"NST3:30", "2026-12-17T06:12:05-03:30"}}) {
        // tzset must follow setenv, or the conversion could keep using the zone read before.
        setenv("TZ", c.tz, 1);
        tzset();
        EXPECT_EQ(lu::iso8601(t, false), c.local) << c.tz;
        EXPECT_EQ(lu::iso8601(t, true), "2026-12-17T09:42:05Z") << c.tz;
    }
    // TZ is put back exactly as found, unset if it was unset, so later tests in the same process
    // see the machine's zone.
    if (old)
        setenv("TZ", kept.c_str(), 1);
    else
        unsetenv("TZ");
    // tzset again, so the restored TZ takes effect, not the last case's zone.
    tzset();
}
#endif
