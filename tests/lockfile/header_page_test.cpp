/*
 * Checks how a database's header page is read: which byte patterns count as a database, with what
 * format and page size, where the two-byte commit entries lie, and how each pair is classed. Pages
 * come from the fixture's make_header_page or are built by hand. The helpers with, resized and
 * with_pair return altered copies, so each case starts from an untouched page. Offsets are written
 * as literals rather than taken from the library, so a wrong library constant fails here instead
 * of agreeing with itself.
 */
#include "msldbusr/lockfile/header_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "msldbusr/lockfile/fixture_bytes.h"

namespace lf = quillmor::lockfile;

namespace {
using Bytes = std::vector<std::uint8_t>;

// Returns a copy with one byte replaced; at() throws on an offset past the end, so a case with a
// wrong offset fails loudly instead of writing out of bounds.
Bytes with(Bytes b, std::size_t at, std::uint8_t value) {
    b.at(at) = value;
    return b;
}

// Returns a copy cut to n bytes, or padded with zeros up to n.
Bytes resized(Bytes b, std::size_t n) {
    b.resize(n, 0);
    return b;
}
} // namespace

// A page is accepted only with the magic, the exact engine text and a whole first page for its
// format; bytes past the first page are allowed, since more pages may follow.
TEST(ParseHeaderPage, RecognisesDatabasesAndRejectsTheRest) {
    const Bytes jet3 = lf::make_header_page(lf::DatabaseFormat::Jet3, {});
    const Bytes jet4 = lf::make_header_page(lf::DatabaseFormat::Jet4, {});
    const Bytes ace = lf::make_header_page(lf::DatabaseFormat::Newer, {});
    // A 4 KB-page, version-1 page given the ACE engine text still reads as the 4 KB-page format,
    // so the version byte, not the text, decides between the two.
    Bytes ace_text_v1 = jet4;
    std::memcpy(ace_text_v1.data() + 4, "Standard ACE DB", 15);

    struct Case {
        const char* what;
        Bytes bytes;
        bool database;
        lf::DatabaseFormat format;
        std::size_t page;
    };
    // Lower-case engine text is refused, so the text is matched with its case. A version-1 page
    // cut to 2048 bytes is refused because its pages are 4096 bytes, though 2048 would do for the
    // 2 KB-page format.
    const Case cases[] = {
        {"2 KB-page format", jet3, true, lf::DatabaseFormat::Jet3, 2048},
        {"4 KB-page format", jet4, true, lf::DatabaseFormat::Jet4, 4096},
        {"newer format", ace, true, lf::DatabaseFormat::Newer, 4096},
        {"version 5 is newer", with(ace, 0x14, 5), true, lf::DatabaseFormat::Newer, 4096},
        {"ACE text, version 1", ace_text_v1, true, lf::DatabaseFormat::Jet4, 4096},
        {"longer file: more pages follow", resized(jet3, 8192), true, lf::DatabaseFormat::Jet3,
         2048},
        {"empty file", Bytes{}, false, {}, 0},
        {"magic only", Bytes{0, 1, 0, 0}, false, {}, 0},
        {"bad magic", with(jet3, 1, 0x02), false, {}, 0},
        {"bad engine text", with(jet3, 4, 'X'), false, {}, 0},
        {"lower-case engine text", with(jet3, 13, 'j'), false, {}, 0},
        {"2 KB page cut short", resized(jet3, 2047), false, {}, 0},
        {"version 1 with a 2 KB page only", resized(jet4, 2048), false, {}, 0},
        {"text file", Bytes(3000, 'a'), false, {}, 0},
    };
    for (const auto& c : cases) {
        // Copies the bytes into a fresh allocation and passes a pointer-and-length view of exactly
        // the case's size, so the parser is handed no vector and nothing beyond that length.
        auto owned = std::make_unique<std::uint8_t[]>(c.bytes.size() + 1);
        std::copy(c.bytes.begin(), c.bytes.end(), owned.get());
        const auto page = lf::parse_header_page({owned.get(), c.bytes.size()});
        ASSERT_EQ(page.has_value(), c.database) << c.what;
        if (!page)
            continue;
        EXPECT_EQ(page->format, c.format) << c.what;
        EXPECT_EQ(page->page_size, c.page) << c.what;
    }
}

namespace {

// Sets two bytes of a page at a literal offset.
Bytes with_pair(Bytes b, std::size_t at, std::uint8_t first, std::uint8_t second) {
    b.at(at) = first;
    b.at(at + 1) = second;
    return b;
}

} // namespace

TEST(ParseHeaderPage, CommitEntriesAreTheLast512BytesOfTheHeaderPage) {
    // Literal offsets, not the library's constants: entry n at base + 2n, the
    // base 0x600 in the 2 KB-page format and 0xE00 in every 4 KB-page one.
    struct Case {
        const char* what;
        lf::DatabaseFormat format;
        std::uint8_t version;
        std::size_t base;
    };
    const Case cases[] = {
        {"version 0, 2 KB pages", lf::DatabaseFormat::Jet3, 0, 0x600},
        {"version 1, 4 KB pages", lf::DatabaseFormat::Jet4, 1, 0xE00},
        {"version 2", lf::DatabaseFormat::Newer, 2, 0xE00},
        {"version 3", lf::DatabaseFormat::Newer, 3, 0xE00},
        {"version 5", lf::DatabaseFormat::Newer, 5, 0xE00},
        {"version 6", lf::DatabaseFormat::Newer, 6, 0xE00},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lf::commit_area_offset(c.format), c.base);
        // A page of this format with the engine text, the version and nothing
        // else: every entry 00 00, so a reader at the wrong base sees zeros.
        Bytes page(c.format == lf::DatabaseFormat::Jet3 ? 2048 : 4096, 0);
        page[1] = 0x01;
        std::memcpy(page.data() + 4, c.version >= 2 ? "Standard ACE DB" : "Standard Jet DB", 15);
        page[0x14] = c.version;
        // Every entry is first set to the neutral pair 00 01, so that only the four slots below
        // differ.
        for (std::size_t n = 0; n <= 255; ++n)
            page = with_pair(page, c.base + 2 * n, 0x00, 0x01);
        page = with_pair(page, c.base + 2 * 1, 0x00, 0x00);   // slot 1
        page = with_pair(page, c.base + 2 * 7, 0x01, 0x00);   // slot 7
        page = with_pair(page, c.base + 2 * 8, 0x9C, 0x01);   // slot 8
        page = with_pair(page, c.base + 2 * 255, 0x00, 0x00); // slot 255: the page's last two bytes
        const auto parsed = lf::parse_header_page(page);
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->version, c.version);
        // Slots 1 and 255 hold 00 00, slot 7 holds 01 00 and slot 8 holds 9C 01. Every other slot
        // must read Neutral, and any reader at the wrong base would instead see zeros in some of
        // them.
        for (int slot = 1; slot <= 255; ++slot) {
            const lf::CommitState expected = slot == 1 || slot == 255
                                                 ? lf::CommitState::CommitInProgress
                                             : slot == 7 ? lf::CommitState::CorruptedPage
                                             : slot == 8 ? lf::CommitState::UsedCounter
                                                         : lf::CommitState::Neutral;
            EXPECT_EQ(parsed->commit_state_of(slot), expected) << "slot " << slot;
        }
        EXPECT_EQ(parsed->commit_state_of(0), lf::CommitState::Neutral) << "entry 0 is nobody's";
        // Slot numbers outside 1 to 255 come back Neutral rather than being read from the page.
        EXPECT_EQ(parsed->commit_state_of(256), lf::CommitState::Neutral);
    }
}

// 00 01 is Neutral, 00 00 a commit in progress and 01 00 a corrupted page; 02 00 and FF 00 are
// Unrecognised; the other pairs listed are used counters. Only 00 00 and 01 00 are suspect, so 02
// 00 is neither suspect nor neutral.
TEST(CommitState, OnlyTheTwoPairsOfANeverEndedCommitOrACorruptedPageAreSuspect) {
    struct Case {
        std::uint8_t first, second;
        lf::CommitState state;
    };
    const Case cases[] = {
        {0x00, 0x01, lf::CommitState::Neutral},
        // Pairs seen in slots that users had used and left normally.
        {0x9C, 0x01, lf::CommitState::UsedCounter},
        {0x57, 0x04, lf::CommitState::UsedCounter},
        {0x6B, 0x19, lf::CommitState::UsedCounter},
        {0x47, 0x07, lf::CommitState::UsedCounter},
        {0xFE, 0x12, lf::CommitState::UsedCounter},
        {0x01, 0x01, lf::CommitState::UsedCounter},
        {0x00, 0xFF, lf::CommitState::UsedCounter},
        {0x00, 0x00, lf::CommitState::CommitInProgress},
        {0x01, 0x00, lf::CommitState::CorruptedPage},
        // Never seen: not reported, not neutral.
        {0x02, 0x00, lf::CommitState::Unrecognised},
        {0xFF, 0x00, lf::CommitState::Unrecognised},
    };
    for (const auto& c : cases) {
        const auto state = lf::commit_state({c.first, c.second});
        EXPECT_EQ(state, c.state) << std::hex << int(c.first) << " " << int(c.second);
        // Suspicion is checked against the rule itself: a first byte of 00 or 01 with a second
        // byte of 00.
        EXPECT_EQ(lf::is_suspect_state(state),
                  (c.first == 0x00 || c.first == 0x01) && c.second == 0x00)
            << std::hex << int(c.first) << " " << int(c.second);
    }
}

TEST(ParseHeaderPage, NothingOutsideTheCommitAreaCounts) {
    for (auto format :
         {lf::DatabaseFormat::Jet3, lf::DatabaseFormat::Jet4, lf::DatabaseFormat::Newer}) {
        auto bytes = lf::make_header_page(format);
        // Zeros everywhere but the commit area, and the masked block all ones.
        const std::size_t base = lf::commit_area_offset(format);
        // Starts past the 128-byte block at 0x18, which leaves the magic, the engine text and the
        // version at 0x14 intact; everything from there up to the commit area becomes zero.
        for (std::size_t i = 0x18 + 128; i < base; ++i)
            bytes[i] = 0x00;
        for (std::size_t i = 0x18; i < 0x18 + 128; ++i)
            bytes[i] = 0xFF;
        const auto page = lf::parse_header_page(bytes);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->format, format);
        // The commit area is left as the fixture made it, so every slot stays Neutral whatever
        // surrounds it.
        for (int slot = 1; slot <= 255; ++slot)
            EXPECT_EQ(page->commit_state_of(slot), lf::CommitState::Neutral) << "slot " << slot;
    }
}

TEST(MakeHeaderPage, WritesEachEntryAtItsFormatsPlace) {
    // The fixture's pages, checked at literal offsets.
    const auto jet3 = lf::make_header_page(
        lf::DatabaseFormat::Jet3, {{2, lf::kCommitInProgressEntry}, {3, lf::kCorruptedPageEntry}});
    EXPECT_EQ(jet3.size(), 2048u);
    EXPECT_EQ(jet3[0x14], 0);
    // Entry 2 sits at 0x600 + 4 and holds 00 00; entry 3 sits at 0x600 + 6 and holds 01 00.
    EXPECT_EQ(jet3[0x604], 0x00);
    EXPECT_EQ(jet3[0x605], 0x00);
    EXPECT_EQ(jet3[0x606], 0x01);
    EXPECT_EQ(jet3[0x607], 0x00);
    EXPECT_EQ(jet3[0x600], 0x00) << "entry 0 neutral";
    EXPECT_EQ(jet3[0x601], 0x01);
    EXPECT_EQ(jet3[0x7FF], 0x01) << "entry 255 neutral";

    const auto v6 = lf::make_header_page(lf::DatabaseFormat::Newer, {{255, {0x01, 0x00}}}, 6);
    EXPECT_EQ(v6.size(), 4096u);
    EXPECT_EQ(v6[0x14], 6);
    EXPECT_EQ(std::string(v6.begin() + 4, v6.begin() + 19), "Standard ACE DB");
    // Entry 255 sits at 0xE00 + 510 = 0xFFE, the 4 KB page's last two bytes.
    EXPECT_EQ(v6[0xFFE], 0x01);
    EXPECT_EQ(v6[0xFFF], 0x00);
    EXPECT_EQ(v6[0xE00], 0x00);
    EXPECT_EQ(v6[0xE01], 0x01);
    EXPECT_EQ(v6[0x600], 0x00) << "nothing at the 2 KB-page format's place";
    EXPECT_EQ(v6[0x601], 0x00);

    const auto jet4 = lf::make_header_page(lf::DatabaseFormat::Jet4);
    EXPECT_EQ(std::string(jet4.begin() + 4, jet4.begin() + 19), "Standard Jet DB");
    EXPECT_EQ(jet4[0x14], 1);

    // Used counters: never neutral, never a suspect pair, their second byte never zero.
    for (int n = 0; n <= 255; ++n) {
        const auto c = lf::used_counter(n);
        EXPECT_NE(c.second, 0) << n;
        EXPECT_EQ(lf::commit_state(c), lf::CommitState::UsedCounter) << n;
    }
}
