#include "lockfile/header_page.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "lockfile/fixture_bytes.h"

namespace lf = quillmor::lockfile;

namespace {
using Bytes = std::vector<std::uint8_t>;

Bytes with(Bytes b, std::size_t at, std::uint8_t value) {
    b.at(at) = value;
    return b;
}

Bytes resized(Bytes b, std::size_t n) {
    b.resize(n, 0);
    return b;
}
} // namespace

TEST(ParseHeaderPage, RecognisesDatabasesAndRejectsTheRest) {
    const Bytes jet3 = lf::make_header_page(lf::DatabaseFormat::Jet3, {});
    const Bytes jet4 = lf::make_header_page(lf::DatabaseFormat::Jet4, {});
    const Bytes ace = lf::make_header_page(lf::DatabaseFormat::Newer, {});
    Bytes ace_text_v1 = jet4;
    std::memcpy(ace_text_v1.data() + 4, "Standard ACE DB", 15);

    struct Case {
        const char* what;
        Bytes bytes;
        bool database;
        lf::DatabaseFormat format;
        std::size_t page;
    };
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

TEST(ParseHeaderPage, CommitBytesOnlyWhereTheFormatDocumentsThem) {
    const auto jet3 =
        lf::parse_header_page(lf::make_header_page(lf::DatabaseFormat::Jet3, {1, 7, 255}));
    ASSERT_TRUE(jet3);
    EXPECT_TRUE(jet3->commit_known());
    for (int slot = 0; slot <= 256; ++slot) {
        const bool expected = slot == 1 || slot == 7 || slot == 255;
        EXPECT_EQ(jet3->writing(slot), expected) << "slot " << slot;
    }

    // High byte alone also counts.
    auto bytes = lf::make_header_page(lf::DatabaseFormat::Jet3, {});
    bytes[0x600 + 2 * 9 + 1] = 0x80;
    EXPECT_TRUE(lf::parse_header_page(bytes)->writing(9));

    for (auto format : {lf::DatabaseFormat::Jet4, lf::DatabaseFormat::Newer}) {
        const auto page = lf::parse_header_page(lf::make_header_page(format, {1, 7, 255}));
        ASSERT_TRUE(page);
        EXPECT_FALSE(page->commit_known());
        for (int slot = 1; slot <= 255; ++slot)
            EXPECT_FALSE(page->writing(slot)) << "slot " << slot;
    }
}

TEST(ParseHeaderPage, MaskedBlockNeverCounts) {
    auto bytes = lf::make_header_page(lf::DatabaseFormat::Jet3, {});
    for (std::size_t i = 0x18; i < 0x18 + 128; ++i)
        bytes[i] = 0xFF;
    const auto page = lf::parse_header_page(bytes);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->format, lf::DatabaseFormat::Jet3);
    for (int slot = 1; slot <= 255; ++slot)
        EXPECT_FALSE(page->writing(slot)) << "slot " << slot;
}
