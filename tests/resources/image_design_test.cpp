// The pixel maps in resources/images against the designs they must show.
// The tables here are the design, written in their own form (column ranges
// for the cursor, letter rows for the bulbs), so a slip in a map fails with
// its row and column.
#include "resources/pixconv/pixmap.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace px = quillmor::pixmap;

namespace {

px::Image load(const char* name) { return px::load(std::string(QUILLMOR_IMAGES_DIR) + "/" + name); }

struct Span {
    int from, to;
};

// One row of the hand cursor's table: the rows it covers and the columns of
// each colour, as inclusive ranges.
struct HandRow {
    int first_row, last_row;
    std::vector<Span> black, white;
};

const HandRow kHand[] = {
    {0, 0, {{4, 5}}, {}},
    {1, 4, {{3, 3}, {6, 6}}, {{4, 5}}},
    {5, 5, {{3, 3}, {6, 8}, {10, 11}, {13, 14}}, {{4, 5}}},
    {6, 6, {{3, 3}, {6, 6}, {9, 9}, {12, 12}, {15, 15}}, {{4, 5}, {7, 8}, {10, 11}, {13, 14}}},
    {7, 7, {{1, 3}, {6, 6}, {9, 9}, {12, 12}, {15, 15}}, {{4, 5}, {7, 8}, {10, 11}, {13, 14}}},
    {8, 9, {{0, 0}, {3, 3}, {6, 6}, {9, 9}, {12, 12}, {15, 15}}, {{1, 2}, {4, 5}, {7, 8}, {10, 11}, {13, 14}}},
    {10, 10, {{0, 0}, {3, 3}, {15, 15}}, {{1, 2}, {4, 14}}},
    {11, 12, {{0, 0}, {15, 15}}, {{1, 14}}},
    {13, 13, {{1, 1}, {15, 15}}, {{2, 14}}},
    {14, 14, {{2, 2}, {15, 15}}, {{3, 14}}},
    {15, 17, {{2, 14}}, {}},
};

const char* kind(const px::Colour& c) {
    if (c.transparent) return "transparent";
    if (c.r == 0 && c.g == 0 && c.b == 0) return "black";
    if (c.r == 0xff && c.g == 0xff && c.b == 0xff) return "white";
    return "another colour";
}

TEST(ImageDesign, HandCursorMatchesItsTable) {
    px::Image hand = load("hand.txt");
    ASSERT_EQ(hand.width, 32);
    ASSERT_EQ(hand.height, 32);
    ASSERT_TRUE(hand.hotspot);
    EXPECT_EQ(hand.hotspot->x, 0);
    EXPECT_EQ(hand.hotspot->y, 0);

    std::array<std::array<std::string, 32>, 32> want;
    for (auto& row : want) row.fill("transparent");
    auto wanted = [&](int x, int y) -> std::string& {
        return want.at(static_cast<std::size_t>(y)).at(static_cast<std::size_t>(x));
    };
    for (const HandRow& r : kHand)
        for (int y = r.first_row; y <= r.last_row; ++y) {
            for (Span s : r.black)
                for (int x = s.from; x <= s.to; ++x)
                    wanted(x, y) = "black";
            for (Span s : r.white)
                for (int x = s.from; x <= s.to; ++x)
                    wanted(x, y) = "white";
        }
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            EXPECT_EQ(kind(hand.at(x, y)), wanted(x, y)) << "row " << y << ", column " << x;
}

// The bulbs' letters and their 5-bit levels.
const std::map<char, std::array<std::uint8_t, 3>> kBulbColours = {
    {'O', {15, 15, 0}}, {'K', {0, 0, 0}},    {'W', {31, 31, 31}},
    {'G', {15, 15, 15}}, {'S', {23, 23, 23}}, {'Y', {31, 31, 0}},
};

const std::array<const char*, 16> kUnlitBulb = {
    "OOOOOOOOOOOOOOOO", "OOOOOOOOOOOOOOOO", "OOOOOOOOOOOOOOOO", "OOOOOOOOOOOOOOOO",
    "OOOOOOKKKOOOOOOO", "OOOOOKWWWKOOOOOO", "OOOOKWWWWWKOOOOO", "OOOOKWWGWWKOOOOO",
    "OOOOKWWGWWKOOOOO", "OOOOOKWGWKOOOOOO", "OOOOOOKWKOOOOOOO", "OOOOOOKWKOOOOOOO",
    "OOOOOOKKKOOOOOOO", "OOOOOOKSKOOOOOOO", "OOOOOOKKKOOOOOOO", "OOOOOOOKOOOOOOOO",
};

const std::array<const char*, 16> kLitBulb = {
    "OOOOOOOYOOOOOOOO", "OOOOOOOYOOOOOOOO", "OOYOOYYYYYOOYOOO", "OOOYYYYYYYYYOOOO",
    "OOOYYYKKKYYYOOOO", "OOYYYKWYWKYYYOOO", "OOYYKWYWYWKYYOOO", "YYYYKYWGWYKYYYYO",
    "OOYYKWYGYWKYYOOO", "OOYYYKWGWKYYYOOO", "OOOYYYKWKYYYOOOO", "OOOYYYKYKYYYOOOO",
    "OOYOOYKKKYOOYOOO", "OOOOOOKSKOOOOOOO", "OOOOOOKKKOOOOOOO", "OOOOOOOKOOOOOOOO",
};

TEST(ImageDesign, BulbsMatchTheirTables) {
    struct Bulb {
        const char* file;
        const std::array<const char*, 16>& rows;
    };
    for (const Bulb& b : {Bulb{"bulb_off.txt", kUnlitBulb}, Bulb{"bulb_on.txt", kLitBulb}}) {
        SCOPED_TRACE(b.file);
        px::Image bulb = load(b.file);
        ASSERT_EQ(bulb.width, 16);
        ASSERT_EQ(bulb.height, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const px::Colour& got = bulb.at(x, y);
                char letter = b.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
                EXPECT_FALSE(got.transparent) << "row " << y << ", column " << x;
                EXPECT_EQ(got.level5(), kBulbColours.at(letter))
                    << "row " << y << ", column " << x << ": expected '" << letter << "'";
            }
    }
}

// The freely drawn images keep the rules the program relies on: their size;
// the bottom-left pixel, which the buttons draw transparent, is the
// background (so all four corners of a glyph show it); the icon's
// background is transparent; every colour fits the format its file is made in.
TEST(ImageDesign, GlyphsAndIconKeepTheirRules) {
    struct Rule {
        const char* file;
        std::set<std::pair<int, int>> sizes;
        bool transparent_background;  // icons
    };
    const Rule rules[] = {
        {"select.txt", {{30, 25}}, false},
        {"close_kind.txt", {{16, 16}, {18, 18}}, false},
        {"ok_kind.txt", {{16, 16}, {18, 18}}, false},
        {"icon32.txt", {{32, 32}}, true},
        {"icon16.txt", {{16, 16}}, true},
    };
    for (const Rule& r : rules) {
        SCOPED_TRACE(r.file);
        px::Image image = load(r.file);
        EXPECT_TRUE(r.sizes.count({image.width, image.height})) << image.width << " x " << image.height;
        const px::Colour& key = image.at(0, image.height - 1);
        if (!r.transparent_background)
            for (auto [x, y] : {std::pair{0, 0}, {image.width - 1, 0}, {image.width - 1, image.height - 1}})
                EXPECT_EQ(image.at(x, y), key) << "corner " << x << ", " << y;
        if (r.transparent_background) {
            EXPECT_TRUE(key.transparent);
            EXPECT_NO_THROW(px::write_ico(std::vector{image}));
        } else {
            EXPECT_NO_THROW(px::write_bmp24(image));
        }
    }
    const px::Colour select_key = load("select.txt").at(0, 24);
    EXPECT_EQ(std::string(kind(select_key)), "white");
}

}  // namespace
