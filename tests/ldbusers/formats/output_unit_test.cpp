// The formats' pieces whose cases are many and cheap to list: csv quoting
// and the table's alignment on the columns a terminal shows.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <dlfcn.h>
#include <iconv.h>

#include "ldbusers/text/encoding.h"
#include "ldbusers/formats/output.h"

#include <nlohmann/json.hpp>

namespace lf = quillmor::lockfile;
namespace lu = quillmor::ldbusers;

// Each pair is an input and its expected field. Only a comma, a quote, CR or LF makes the field
// quoted, and an inner quote is doubled. So a lone quote becomes four quotes: the opening one, the
// doubled pair and the closing one. Blanks and backslashes pass unchanged.
TEST(CsvField, QuotesOnlyWhatRfc4180Requires) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"ACCOUNTS-PC", "ACCOUNTS-PC"},
        {"with blank", "with blank"},
        {" lead", " lead"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"new\nline", "\"new\nline\""},
        {"C:\\db\\my orders.mdb", "C:\\db\\my orders.mdb"},
    };
    // The input is streamed on failure so that the failing case is named.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(lu::csv_field(in), out) << in;
}

// Columns are padded by display width rather than by byte or character count. "Computer" (8
// columns) plus a 2-column gap gives a 10-column field. "経理-PC" shows 7 columns (two wide
// characters plus 3), so it gets 3 spaces. "CAFE" plus a combining accent shows 4, so it gets 6.
// The fullwidth "ＰＣ１" shows 6, so it gets 4. Record is right-aligned to the width of "Record".
TEST(Table, AlignsOnTheColumnsShownNotOnCharacters) {
    lu::DatabaseReport report;
    report.path = "db.mdb";
    const auto row = [](int record, std::string computer, std::string login) {
        lu::UserRow r;
        r.record = record;
        r.computer = std::move(computer);
        r.login = std::move(login);
        // Only record 1 is connected, so "yes" appears once in the Connected column.
        r.connected = record == 1;
        r.suspect = false;
        return r;
    };
    // One wide-character name, one with a combining mark and one fullwidth, so each kind of width
    // is covered.
    report.reading.rows = {row(1, "経理-PC", "山田"), row(2, "CAFE\xCC\x81", "Admin"),
                           row(10, "ＰＣ１", "x")};
    // Both conversions in TextOf are the identity, so the expected output holds the input bytes as
    // they are.
    const auto same = [](std::string_view s) { return std::string(s); };
    const std::string table =
        lu::render({report}, lu::Mode::All, lu::Format::Table, lu::TextOf{same, same}, "\n");
    EXPECT_EQ(table, "Record  Computer  Login  Connected  Suspect\n"
                     "     1  経理-PC   山田   yes        no\n"
                     "     2  CAFE\xCC\x81      Admin  no         no\n"
                     "    10  ＰＣ１    x      no         no\n");
}

// Users known by their open alone (Samba clients whose locks stay on their
// machines) are named in every format as the watch names them: by the
// record whose computer their host name is, else by their host name, else
// by their address; one of whom nothing is known is counted, not named.
TEST(Formats, UsersKnownByTheirOpenAreNamedAsTheWatchNamesThem) {
    const auto row = [](int record, std::string computer, std::string login) {
        lu::UserRow r;
        r.record = record;
        r.computer = std::move(computer);
        r.login = std::move(login);
        r.connected = false;
        r.suspect = false;
        return r;
    };
    lu::DatabaseReport report;
    report.path = "orders.mdb";
    report.reading.lock_file = "orders.ldb";
    report.reading.rows = {row(1, "PC-1", "Admin"), row(2, "WAREHOUSE-2", "Clerk")};
    lu::OpenHandles h;
    h.samba = true;
    h.lock_file.count = 4;
    // Three Samba opens are listed by address. With a lock-file count of 4 and one unlisted smbd
    // open, a fourth user remains of whom nothing is known.
    h.lock_file.samba_opens = {{7, "127.0.0.2", false}, {8, "127.0.0.5", false}, {9, "127.0.0.9", false}};
    h.lock_file.smbd_unlisted = 1;
    h.lock_file.clients = {"127.0.0.2", "127.0.0.5", "127.0.0.9"};
    const lu::HostNameOf hosts = [](const std::string& address) -> std::optional<std::string> {
        if (address == "127.0.0.2")
            return "warehouse-2.branch.test";
        if (address == "127.0.0.5")
            return "front-desk.branch.test";
        return std::nullopt;
    };
    report.who = lu::who_is_in(report.reading.rows, true, h, {}, std::nullopt, hosts);
    report.usage = lu::usage_of(h, *report.who);
    // 4 users: three Samba opens plus the unlisted one. No row is connected, so no held lock adds
    // to them.
    ASSERT_EQ(report.who->count(), 4);
    const auto same = [](std::string_view s) { return std::string(s); };
    const lu::TextOf text{same, same};

    // No row is connected, so Connected mode prints only the header and then the lines about the
    // opens.
    EXPECT_EQ(lu::render({report}, lu::Mode::Connected, lu::Format::Table, text, "\n"),
              "Record  Computer  Login  Connected  Suspect\n"
              "In use: 4 opens of the lock file (127.0.0.2, 127.0.0.5, 127.0.0.9)\n"
              "Known by the open alone: WAREHOUSE-2 (record 2, warehouse-2.branch.test, 127.0.0.2), "
              "front-desk.branch.test (127.0.0.5), 127.0.0.9\n");
    // In csv each user known by an open becomes a connected row. The unknown one is an empty row.
    // Record 1 is matched by no open and is absent.
    EXPECT_EQ(lu::render({report}, lu::Mode::Connected, lu::Format::Csv, text),
              "database,record,computer,login,connected,suspect\r\n"
              "orders.mdb,2,WAREHOUSE-2,Clerk,yes,no\r\n"
              "orders.mdb,,front-desk.branch.test,,yes,no\r\n"
              "orders.mdb,,127.0.0.9,,yes,no\r\n"
              "orders.mdb,,,,yes,no\r\n");
    const auto j = nlohmann::json::parse(lu::render({report}, lu::Mode::All, lu::Format::Json, text, "\n"));
    EXPECT_EQ(j["users"], 4);
    EXPECT_EQ(j["clients"], nlohmann::json({"127.0.0.2", "127.0.0.5", "127.0.0.9"})) << j;
    EXPECT_EQ(j["open_users"], nlohmann::json::parse(R"([
        {"name":"WAREHOUSE-2","record":2,"computer":"WAREHOUSE-2","login":"Clerk",
         "host":"warehouse-2.branch.test","address":"127.0.0.2","known_by":"samba-open","exclusive":false},
        {"name":"front-desk.branch.test","record":null,"computer":null,"login":null,
         "host":"front-desk.branch.test","address":"127.0.0.5","known_by":"samba-open","exclusive":false},
        {"name":"127.0.0.9","record":null,"computer":null,"login":null,
         "host":null,"address":"127.0.0.9","known_by":"samba-open","exclusive":false},
        {"name":null,"record":null,"computer":null,"login":null,
         "host":null,"address":null,"known_by":"open","exclusive":false}])"))
        << j;
    // Nobody known by an open: no such key, no such line, no such row.
    report.who = lu::who_is_in(report.reading.rows, true, std::nullopt, {});
    // The usage is cleared too, so no "In use" text can remain from the earlier report.
    report.usage = {};
    EXPECT_EQ(lu::render({report}, lu::Mode::Connected, lu::Format::Csv, text),
              "database,record,computer,login,connected,suspect\r\n");
    EXPECT_FALSE(nlohmann::json::parse(lu::render({report}, lu::Mode::All, lu::Format::Json, text, "\n"))
                     .contains("open_users"));
}
