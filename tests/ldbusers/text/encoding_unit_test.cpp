// Code-page names, the columns text takes on a terminal, and how often the
// terminal's conversions are opened (every iconv_open of this process is
// counted).
#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>
#include <dlfcn.h>
#include <iconv.h>

#include "ldbusers/text/encoding.h"
#include "tests/ldbusers/system.h"
#include "ldbusers/formats/output.h"

namespace lf = quillmor::lockfile;
namespace lu = quillmor::ldbusers;

namespace {

// Every iconv_open of this process is counted, then done by the C library.
int iconv_opens = 0;

} // namespace

extern "C" iconv_t iconv_open(const char* to, const char* from) {
    ++iconv_opens;
    using Open = iconv_t (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "iconv_open"));
    return real(to, from);
}

TEST(CodePageNames, NamesThatTheOptionTakes) {
    const std::pair<std::string, std::optional<unsigned>> cases[] = {
        {"1251", 1251},
        {"cp1251", 1251},
        {"CP1252", 1252},
        {"windows-1251", 1251},
        {"WINDOWS-1250", 1250},
        {"utf-8", 65001},
        {"UTF8", 65001},
        {"437", 437},
        {"ibm437", 437},
        {"IBM850", 850},
        {"cp866", 866},
        {"shift_jis", 932},
        {"Shift_JIS", 932},
        {"sjis", 932},
        {"windows-31j", 932},
        {"gb2312", 936},
        {"GBK", 936},
        {"big5", 950},
        {"ks_c_5601-1987", 949},
        {"euc-kr", 949},
        {"euc-jp", 20932},
        {"iso-8859-1", 28591},
        {"latin1", 28591},
        {"ISO-8859-15", 28605},
        {"koi8-r", 20866},
        {"koi8-u", 21866},
        {"us-ascii", 20127},
        {"tis-620", 874},
        {"windows-874", 874},
        {"macintosh", 10000},
        {"", std::nullopt},
        {"cp", std::nullopt},
        {"windows-", std::nullopt},
        {"0", std::nullopt},
        {"65536", std::nullopt},
        {"12a", std::nullopt},
        {"-1251", std::nullopt},
        {"cp 1251", std::nullopt},
        {"1249", std::nullopt}, // a number that is no code page of the table
        {"klingon", std::nullopt},
        {"iso-8859", std::nullopt},
        {"shift", std::nullopt},
        {"ibm1251", std::nullopt},
    };
    for (const auto& [in, out] : cases) {
        const lu::CodePage* c = lu::find_code_page(in);
        EXPECT_EQ(c ? std::optional<unsigned>(c->number) : std::nullopt, out) << in;
    }
}

TEST(CodePageNames, EveryNameOfTheListGivesItsCodePage) {
    const std::string list = lu::code_page_list();
    for (const lu::CodePage& c : lu::code_pages()) {
        const std::string n = std::to_string(c.number);
        for (const std::string& name : {n, "cp" + n, "windows-" + n})
            EXPECT_EQ(lu::find_code_page(name), &c) << name;
        EXPECT_NE(list.find(n), std::string::npos) << n;
    }
    EXPECT_NE(list.find("932 (shift_jis, sjis, ms_kanji, windows-31j)"), std::string::npos)
        << list;
}

TEST(TextWidth, CountsTheColumnsATerminalShows) {
    const std::pair<std::string, std::size_t> cases[] = {
        {"", 0},
        {"ACCOUNTS", 8},
        {"ПРИЕМНАЯ", 8},
        {"CAFÉ", 4},
        {"CAFE\xCC\x81", 4},        // E and a combining acute
        {"\xEF\xBF\xBD", 1},        // U+FFFD
        {"日本", 4},                // wide
        {"経理-PC", 7},
        {"한글", 4},
        {"ｶﾀｶﾅ", 4},                // halfwidth katakana
        {"ＡＢ", 4},                // fullwidth Latin
        {"ไทย\xE0\xB8\xB1", 3},     // Thai with a combining vowel
        {"a\xE2\x80\x8B" "b", 2},   // zero width space
        {"\xF0\x9F\x98\x80", 2},    // an emoji
        {"PC\t2", 4},               // a control character takes one
        {"\xFF" "A", 2},            // a stray byte takes one
        {"\xE6\x97", 2},            // a character cut short: each byte one
    };
    for (const auto& [in, width] : cases)
        EXPECT_EQ(lu::text_width(in), width) << in;
}

// The table's widths are the C library's in a UTF-8 locale, for every
// character that it can print.
TEST(TextWidth, EqualsTheCLibrarysWcwidth) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    int differ = 0;
    for (char32_t c = 0; c < 0x110000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const int w = ::wcwidth(static_cast<wchar_t>(c));
        if (w >= 0 && static_cast<unsigned>(w) != lu::char_width(c) && ++differ <= 10)
            ADD_FAILURE() << std::hex << "U+" << static_cast<unsigned>(c) << ": wcwidth " << w
                          << ", ours " << lu::char_width(c);
    }
    std::setlocale(LC_CTYPE, "C");
}

// In a locale that is not UTF-8, the table's cells are fitted to the
// terminal with the two conversions that the terminal's encoding needs,
// opened once however many cells there are.
TEST(Terminal, OpensItsConversionsOnce) {
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    const int before = iconv_opens;
    const lu::Terminal terminal = lu::open_terminal();
    for (int i = 0; i < 100; ++i) {
        const std::string shown = terminal.fit("CAF\xC3\x89 " + std::to_string(i));
        EXPECT_EQ(shown.find('\xC3'), std::string::npos) << shown; // approximated or '?'
        EXPECT_EQ(lu::text_width(shown), 5 + std::to_string(i).size()) << shown;
    }
    EXPECT_EQ(iconv_opens - before, 2);
}
