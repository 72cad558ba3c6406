// The recent-database list, the history file's text and the menu captions.
#include "history/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

using namespace std::string_literals;
using quillmor::history::Entries;
using quillmor::history::History;
using quillmor::history::HistoryMenuCaption;
using quillmor::history::kMaxEntries;
using quillmor::history::ParseHistoryText;
using quillmor::history::PathFromHistoryCaption;
using quillmor::history::SerializeHistoryText;

namespace {

// ASCII only: enough to tell case from other differences.
bool SameAscii(std::string_view a, std::string_view b) {
    // Strings of different length can never match byte for byte.
    if (a.size() != b.size())
        return false;
    // Each byte goes through unsigned char, because tolower is undefined for negative values.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Gives "C:\\db\\0.mdb", "C:\\db\\1.mdb", and so on, count paths in all.
Entries Numbered(int count, const std::string& stem = "C:\\db\\") {
    Entries e;
    for (int i = 0; i < count; ++i)
        e.push_back(stem + std::to_string(i) + ".mdb");
    return e;
}

// A CR LF pair, a lone LF and a lone CR each end a line, but only CR followed by LF is one break.
// So "\n\r" and "\r\r\n" leave an empty line between. A break after the last line adds nothing, a
// last line without a break is still read, and a zero byte ends the text.
TEST(HistoryText, ParseSplitsLinesAsTheFileIsRead) {
    struct Case {
        const char* name;
        std::string bytes;
        Entries lines;
    };
    // The s suffix keeps the embedded zero bytes in the string; without it the literal would end
    // at the first zero.
    const Case cases[] = {
        {"empty file", "", {}},
        {"CR LF lines", "a\r\nb\r\n", {"a", "b"}},
        {"LF only", "a\nb\n", {"a", "b"}},
        {"CR only", "a\rb\r", {"a", "b"}},
        {"mixed breaks", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
        {"last line without break", "a\r\nb", {"a", "b"}},
        {"single line without break", "C:\\x.mdb", {"C:\\x.mdb"}},
        {"LF CR adds an empty line", "a\n\rb", {"a", "", "b"}},
        {"CR CR LF adds an empty line", "a\r\r\nb", {"a", "", "b"}},
        {"LF LF adds an empty line", "a\n\nb", {"a", "", "b"}},
        {"a lone break is one empty line", "\r\n", {""}},
        {"two empty lines", "\r\n\r\n", {"", ""}},
        {"break after the last line adds nothing", "a\r\n", {"a"}},
        {"trailing LF after CR LF is one more empty line", "a\r\n\n", {"a", ""}},
        {"zero byte ends the text", "a\r\nb\0c\r\nd\r\n"s, {"a", "b"}},
        {"zero byte first", "\0a\r\n"s, {}},
        {"zero byte after a break", "a\r\n\0b"s, {"a"}},
        {"blanks are kept", "  C:\\my db.mdb \r\n\t\r\n", {"  C:\\my db.mdb ", "\t"}},
        {"duplicates are kept", "x\r\nX\r\nx\r\n", {"x", "X", "x"}},
        {"8-bit bytes are kept", "C:\\\xe9t\xe9\\\xff.mdb\r\n", {"C:\\\xe9t\xe9\\\xff.mdb"}},
        {"more than ten lines are all read", SerializeHistoryText(Numbered(12)), Numbered(12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseHistoryText(c.bytes), c.lines);
    }
}

// For every limit n from 0 to one past the entry count, a limited parse must equal the first
// min(n, size) entries of a full parse. E.g. twelve entries with a limit of 13 still give twelve.
TEST(HistoryText, ParseOfTheFirstLinesGivesWhatAFullParseBeginsWith) {
    // Breaks of every kind at and around the cut, empty lines, a zero byte.
    const std::string texts[] = {
        "",
        "a\r\nb\r\n",
        "a\n\rb\r\r\nc\n\nd\re",
        "\r\n\r\n\n\r\r",
        "a\r\nb\0c\r\nd\r\n"s,
        "\0a\r\n"s,
        SerializeHistoryText(Numbered(12)),
        "0\n1\r2\r\n3\n\r4\r\n5\r\n6\r\n7\r\n8\r\n9\n\r10\r\n11",
    };
    for (const auto& text : texts) {
        const Entries all = ParseHistoryText(text);
        for (std::size_t n = 0; n <= all.size() + 1; ++n) {
            SCOPED_TRACE(::testing::Message() << "first " << n << " of \"" << text << "\"");
            const Entries first(all.begin(),
                                all.begin() + static_cast<std::ptrdiff_t>(std::min(n, all.size())));
            EXPECT_EQ(ParseHistoryText(text, n), first);
        }
    }
}

// The limited parse must stop after kMaxEntries lines, so the 100000-line tail adds nothing and
// Load gets exactly the ten.
TEST(HistoryText, ParseOfTheFirstTenLinesLeavesTheRestOfALongFileAlone) {
    // Ten lines, then a tail that would give many more entries.
    std::string text = SerializeHistoryText(Numbered(10));
    for (int i = 0; i < 100000; ++i)
        text += "\\\\server\\share\\tail.mdb\n\r";
    EXPECT_EQ(ParseHistoryText(text, kMaxEntries), Numbered(10));

    History h(SameAscii);
    h.Load(ParseHistoryText(text, kMaxEntries));
    EXPECT_EQ(h.entries(), Numbered(10));
}

// An empty list gives zero bytes, not a lone break; a single empty entry becomes just "\r\n".
TEST(HistoryText, SerializeEndsEveryLineWithCrLf) {
    struct Case {
        const char* name;
        Entries lines;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty history is zero bytes", {}, ""},
        {"one empty entry", {""}, "\r\n"},
        {"two entries", {"C:\\a.mdb", "b"}, "C:\\a.mdb\r\nb\r\n"},
        {"bytes unchanged", {" a&b \xe9"}, " a&b \xe9\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SerializeHistoryText(c.lines), c.bytes);
    }
}

// Whatever breaks a file was read with, it is written back with CR LF lines, and reading the
// written text gives the same entries again.
TEST(HistoryText, FilesReadAnyWayAreWrittenBackWithCrLf) {
    struct Case {
        const char* name;
        std::string read;
        std::string written;
    };
    const Case cases[] = {
        {"LF only", "a\nb\n", "a\r\nb\r\n"},
        {"CR only", "a\rb", "a\r\nb\r\n"},
        {"last line without break", "a\r\nb", "a\r\nb\r\n"},
        {"text after a zero byte is dropped", "a\r\n\0junk"s, "a\r\n"},
        {"empty file stays empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = SerializeHistoryText(ParseHistoryText(c.read));
        EXPECT_EQ(out, c.written);
        EXPECT_EQ(ParseHistoryText(out), ParseHistoryText(c.read));
    }
}

// Histmaint removes the first entry that the comparison calls equal and puts the given spelling on
// top; the rest keep their order. Only a match under the comparison counts, so a relative path, a
// trailing blank or a different drive form each make a new entry.
TEST(HistoryList, HistmaintPutsThePathAtTheTop) {
    struct Case {
        const char* name;
        Entries before;
        std::string path;
        Entries after;
    };
    const Case cases[] = {
        {"first entry", {}, "C:\\a.mdb", {"C:\\a.mdb"}},
        {"new path goes on top", {"a", "b"}, "c", {"c", "a", "b"}},
        {"same path again stays one entry", {"a", "b"}, "a", {"a", "b"}},
        {"remembered path moves to the top", {"a", "b", "c"}, "c", {"c", "a", "b"}},
        {"new spelling kept", {"C:\\DB\\X.mdb", "y"}, "y", {"y", "C:\\DB\\X.mdb"}},
        {"case-only difference is one entry, spelt anew",
         {"y", "C:\\DB\\X.mdb"},
         "c:\\db\\x.MDB",
         {"c:\\db\\x.MDB", "y"}},
        {"only the first match moves", {"b", "A", "a"}, "a", {"a", "b", "a"}},
        {"relative and full path are two entries",
         {"C:\\db\\x.mdb"},
         "db\\x.mdb",
         {"db\\x.mdb", "C:\\db\\x.mdb"}},
        {"trailing blank is another path", {"a.mdb"}, "a.mdb ", {"a.mdb ", "a.mdb"}},
        {"mapped drive and network path are two entries",
         {"Z:\\x.mdb"},
         "\\\\srv\\share\\x.mdb",
         {"\\\\srv\\share\\x.mdb", "Z:\\x.mdb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        History h(SameAscii);
        h.Load(c.before);
        h.Histmaint(c.path);
        EXPECT_EQ(h.entries(), c.after);
    }
}

// Ten distinct paths fill the list to kMaxEntries, and the eleventh drops the last, oldest entry.
TEST(HistoryList, TheEleventhPathPushesTheOldestOut) {
    History h(SameAscii);
    for (const auto& p : Numbered(10))
        h.Histmaint(p);
    ASSERT_EQ(h.size(), kMaxEntries);
    EXPECT_EQ(h.entries().front(), "C:\\db\\9.mdb");
    EXPECT_EQ(h.entries().back(), "C:\\db\\0.mdb");

    h.Histmaint("C:\\db\\new.mdb");
    ASSERT_EQ(h.size(), kMaxEntries);
    EXPECT_EQ(h.entries().front(), "C:\\db\\new.mdb");
    EXPECT_EQ(h.entries().back(), "C:\\db\\1.mdb");

    // The oldest remembered one, queried again, moves up and drops nothing.
    h.Histmaint("c:\\DB\\1.mdb");
    // The match was removed before the insert, so the count stays at ten and 2.mdb becomes the
    // last entry.
    ASSERT_EQ(h.size(), kMaxEntries);
    EXPECT_EQ(h.entries().front(), "c:\\DB\\1.mdb");
    EXPECT_EQ(h.entries().back(), "C:\\db\\2.mdb");
}

TEST(HistoryList, LoadingMoreThanTenLinesKeepsTheTenMostRecent) {
    History h(SameAscii);
    h.Load(ParseHistoryText(SerializeHistoryText(Numbered(13))));
    // The file's first lines are the most recent, so 0 to 9 are kept and 10 to 12 are dropped.
    ASSERT_EQ(h.entries(), Numbered(10));

    h.Histmaint("new");
    ASSERT_EQ(h.size(), kMaxEntries);
    EXPECT_EQ(h.entries().front(), "new");
    // The new path on top pushes out 9, leaving 8 last.
    EXPECT_EQ(h.entries().back(), "C:\\db\\8.mdb");
}

// Load neither removes duplicates nor drops empty lines. Clear writes back as zero bytes, and
// Histmaint on an empty list gives one entry.
TEST(HistoryList, LoadKeepsEmptyEntriesAndDuplicatesAndClearEmpties) {
    History h(SameAscii);
    h.Load(ParseHistoryText("a\r\n\r\na\r\n"));
    EXPECT_EQ(h.entries(), (Entries{"a", "", "a"}));
    h.Clear();
    EXPECT_TRUE(h.empty());
    EXPECT_EQ(SerializeHistoryText(h.entries()), "");
    h.Histmaint("b");
    EXPECT_EQ(h.entries(), Entries{"b"});
}

// This comparison maps one byte value to another before comparing, so the two spellings count as
// one path and the new spelling replaces the old one at the top.
TEST(HistoryList, TheInjectedComparisonDecidesWhatIsTheSamePath) {
    // A locale may equate letters that ASCII does not; History follows it.
    History h([](std::string_view a, std::string_view b) {
        auto fold = [](std::string s) {
            for (auto& ch : s)
                if (ch == '\xc9')
                    ch = '\xe9';
            return s;
        };
        return fold(std::string(a)) == fold(std::string(b));
    });
    h.Load({"C:\\\xe9t\xe9.mdb", "x"});
    h.Histmaint("C:\\\xc9t\xe9.mdb");
    EXPECT_EQ(h.entries(), (Entries{"C:\\\xc9t\xe9.mdb", "x"}));
}

// A caption is "&", the index digit, a blank, and the entry unchanged. PathFromHistoryCaption
// takes those three characters back off, so "&4 " gives an empty entry. Captions shorter than
// three characters give "".
TEST(HistoryMenu, CaptionsAndThePathsBackFromThem) {
    struct Case {
        const char* name;
        std::size_t index;
        std::string entry;
        std::string caption;
    };
    const Case cases[] = {
        {"first entry", 0, "C:\\db\\a.mdb", "&0 C:\\db\\a.mdb"},
        {"last of ten", 9, "b.mdb", "&9 b.mdb"},
        {"empty entry", 4, "", "&4 "},
        {"ampersand copied unchanged", 2, "C:\\R&D\\x.mdb", "&2 C:\\R&D\\x.mdb"},
        {"blanks kept", 1, " a ", "&1  a "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HistoryMenuCaption(c.index, c.entry), c.caption);
        EXPECT_EQ(PathFromHistoryCaption(c.caption), c.entry);
    }
    EXPECT_EQ(PathFromHistoryCaption(""), "");
    EXPECT_EQ(PathFromHistoryCaption("&1"), "");
}

} // namespace
