// The platform-free pieces whose cases are many and cheap to list: csv
// quoting, code-page names and the width of UTF-8 text.
#include <gtest/gtest.h>

#include "ldbusers/encoding.h"
#include "ldbusers/output.h"

namespace lu = quillmor::ldbusers;

// Only a comma, a double quote or a line break makes a field quoted, and quotes inside it are
// doubled; blanks, leading blanks and backslashes leave it bare. For example, say "hi" becomes
// "say ""hi""".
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

// Prefixes cp and windows- are taken in either case, and utf-8 or UTF8 give 65001. Empty text, a
// bare prefix, 0, 65536, a sign, an inner blank or trailing letters give no number.
TEST(CodepageNumber, NamesThatTheOptionTakes) {
    const std::pair<std::string, std::optional<unsigned>> cases[] = {
        {"1251", 1251},  {"cp1251", 1251}, {"CP1252", 1252}, {"windows-1251", 1251},
        {"WINDOWS-1250", 1250}, {"utf-8", 65001}, {"UTF8", 65001}, {"437", 437},
        {"", std::nullopt}, {"cp", std::nullopt}, {"windows-", std::nullopt},
        {"0", std::nullopt}, {"65536", std::nullopt}, {"12a", std::nullopt},
        {"koi8-r", std::nullopt}, {"-1251", std::nullopt}, {"cp 1251", std::nullopt},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(lu::codepage_number(in), out) << in;
}

TEST(TextWidth, CountsCharactersNotBytes) {
    EXPECT_EQ(lu::text_width(""), 0u);
    EXPECT_EQ(lu::text_width("ACCOUNTS"), 8u);
    // Eight Cyrillic letters take 16 bytes in UTF-8 but count as 8, just as CAFÉ takes 5 bytes and
    // counts as 4.
    EXPECT_EQ(lu::text_width("ПРИЕМНАЯ"), 8u);
    EXPECT_EQ(lu::text_width("CAFÉ"), 4u);
    EXPECT_EQ(lu::text_width("\xEF\xBF\xBD"), 1u); // U+FFFD
}
