// The formats' pieces whose cases are many and cheap to list: csv quoting
// and the table's alignment on the columns a terminal shows.
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <dlfcn.h>
#include <iconv.h>

#include "ldbusers/text/encoding.h"
#include "ldbusers/formats/output.h"

namespace lf = quillmor::lockfile;
namespace lu = quillmor::ldbusers;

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
    for (const auto& [in, out] : cases)
        EXPECT_EQ(lu::csv_field(in), out) << in;
}

TEST(Table, AlignsOnTheColumnsShownNotOnCharacters) {
    lu::DatabaseReport report;
    report.path = "db.mdb";
    const auto row = [](int record, std::string computer, std::string login) {
        lu::UserRow r;
        r.record = record;
        r.computer = std::move(computer);
        r.login = std::move(login);
        r.connected = record == 1;
        r.suspect = false;
        return r;
    };
    report.reading.rows = {row(1, "経理-PC", "山田"), row(2, "CAFE\xCC\x81", "Admin"),
                           row(10, "ＰＣ１", "x")};
    const auto same = [](std::string_view s) { return std::string(s); };
    const std::string table =
        lu::render({report}, lu::Mode::All, lu::Format::Table, lu::TextOf{same, same}, "\n");
    EXPECT_EQ(table, "Record  Computer  Login  Connected  Suspect\n"
                     "     1  経理-PC   山田   yes        no\n"
                     "     2  CAFE\xCC\x81      Admin  no         no\n"
                     "    10  ＰＣ１    x      no         no\n");
}
