// pixconv's reader and writers: tiny pixel maps and the exact bytes that
// Windows and windres must find in the files made from them.
#include "resources/pixconv/pixmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace px = quillmor::pixmap;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Joins byte pieces in order, so each expected file can be written as header, info header, padding
// and rows, each piece matching one part of the file layout.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Runs of zero bytes for header fields the writers leave zero; zeros(16) covers the last four
// 4-byte fields of the 40-byte info header (the two resolutions and the two colour counts).
Bytes zeros(std::size_t n) { return Bytes(n, 0); }

// The 16 colours of 4-bit icons as RGBQUADs (blue, green, red, 0).
const Bytes kPalette16 = {
    0x00, 0x00, 0x00, 0, 0x00, 0x00, 0x80, 0, 0x00, 0x80, 0x00, 0, 0x00, 0x80, 0x80, 0,
    0x80, 0x00, 0x00, 0, 0x80, 0x00, 0x80, 0, 0x80, 0x80, 0x00, 0, 0xc0, 0xc0, 0xc0, 0,
    0x80, 0x80, 0x80, 0, 0x00, 0x00, 0xff, 0, 0x00, 0xff, 0x00, 0, 0x00, 0xff, 0xff, 0,
    0xff, 0x00, 0x00, 0, 0xff, 0x00, 0xff, 0, 0xff, 0xff, 0x00, 0, 0xff, 0xff, 0xff, 0,
};

// Renders bytes as two-digit hex with a newline before every 16th byte and a space before every
// other byte but the first, so byte 16 starts line two and byte 32 line three. Comparing these
// strings instead of the vectors makes gtest print a line diff showing where the bytes part.
std::string hex(const Bytes& b) {
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < b.size(); ++i) {
        std::snprintf(buf, sizeof buf, "%02x", b[i]);
        s += (i && i % 16 == 0) ? "\n" : (i ? " " : "");
        s += buf;
    }
    return s;
}

// One writer case: every map text is parsed in order, the resulting images go to write together,
// and the result must equal expected byte for byte.
struct WriteCase {
    const char* name;
    std::vector<const char*> maps;  // more than one only for icons
    // Takes the whole image list so that the icon writer, which packs several images, shares one
    // signature with the single-image writers.
    std::function<Bytes(const std::vector<px::Image>&)> write;
    Bytes expected;
};

// Single-image wrappers use only the first map; at(0) throws std::out_of_range if a case lists
// none.
Bytes bmp16(const std::vector<px::Image>& i) { return px::write_bmp16(i.at(0)); }
Bytes bmp24(const std::vector<px::Image>& i) { return px::write_bmp24(i.at(0)); }
Bytes cur(const std::vector<px::Image>& i) { return px::write_cur(i.at(0)); }
Bytes ico(const std::vector<px::Image>& i) { return px::write_ico(i); }

// Worked sizes: the bmp24 case has 2 pixels of 3 bytes a row, 6 bytes padded to 8, so 16 bytes of
// pixels, and 54 header bytes make a 70-byte file. In the first bmp16 case olive rgb5 15 15 0
// packs as 15<<10 | 15<<5 | 0 = 0x3de0, stored low byte first as e0 3d; #7f0008 keeps the top 5
// bits of each level, 15, 0 and 1, giving 0x3c01; and the 3 pixels' 6 bytes are padded to 8.
const WriteCase kWriteCases[] = {
    {"bmp24: rows bottom-up, blue-green-red, each row padded to 4 bytes",
     {"R #ff0000\nG #00ff00\nB #0000ff\nW #ffffff\npixels 2 2\nRG\nBW\n"},
     bmp24,
     cat({{'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0},
          {40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0},
          zeros(16),
          {0xff, 0x00, 0x00, 0xff, 0xff, 0xff, 0, 0},    // bottom row: blue, white
          {0x00, 0x00, 0xff, 0x00, 0xff, 0x00, 0, 0}})},  // top row: red, green
    {"bmp16: X1R5G5B5, 5-bit levels kept exactly, 8-bit levels cut to 5 bits",
     {"O rgb5 15 15 0 olive\nW #ffffff\nX #7f0008\npixels 3 1\nOWX\n"},
     bmp16,
     cat({{'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0},
          {40, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 16, 0, 0, 0, 0, 0, 8, 0, 0, 0},
          zeros(16),
          {0xe0, 0x3d, 0xff, 0x7f, 0x01, 0x3c, 0, 0}})},
    {"bmp16: rows of 16 pixels need no padding",
     {"K rgb5 0 0 0\nY rgb5 31 31 0\npixels 16 2\nYKKKKKKKKKKKKKKK\nKKKKKKKKKKKKKKKY\n"},
     bmp16,
     cat({{'B', 'M', 118, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0},
          {40, 0, 0, 0, 16, 0, 0, 0, 2, 0, 0, 0, 1, 0, 16, 0, 0, 0, 0, 0, 64, 0, 0, 0},
          zeros(16),
          zeros(30), {0xe0, 0x7f},
          {0xe0, 0x7f}, zeros(30)})},
    {"cur: hot spot in the entry, black/white plane then transparency mask",
     {"hotspot 2 1\nK #000000\nW #ffffff\n. none\npixels 3 2\nWK.\n.WK\n"},
     cur,
     cat({{0, 0, 2, 0, 1, 0},
          {3, 2, 0, 0, 2, 0, 1, 0, 64, 0, 0, 0, 22, 0, 0, 0},
          {40, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 16, 0, 0, 0},
          zeros(16),
          {0, 0, 0, 0, 0xff, 0xff, 0xff, 0},
          {0x40, 0, 0, 0, 0x80, 0, 0, 0},     // colour plane: bottom row, top row
          {0x80, 0, 0, 0, 0x20, 0, 0, 0}})},  // mask
    {"cur: hot spot 0,0 when the map names none; bits packed across bytes",
     {"K #000000\nW #ffffff\n. none\npixels 10 1\nKWKWKWKWK.\n"},
     cur,
     cat({{0, 0, 2, 0, 1, 0},
          {10, 1, 0, 0, 0, 0, 0, 0, 56, 0, 0, 0, 22, 0, 0, 0},
          {40, 0, 0, 0, 10, 0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 8, 0, 0, 0},
          zeros(16),
          {0, 0, 0, 0, 0xff, 0xff, 0xff, 0},
          {0x55, 0x00, 0, 0},
          {0x00, 0x40, 0, 0}})},
    {"ico: 4-bit indices into the standard palette, transparency in the mask",
     {"Y #ffff00\nN #000080\n. none\npixels 3 2\nYN.\n.YN\n"},
     ico,
     cat({{0, 0, 1, 0, 1, 0},
          {3, 2, 16, 0, 1, 0, 4, 0, 120, 0, 0, 0, 22, 0, 0, 0},
          {40, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 1, 0, 4, 0, 0, 0, 0, 0, 16, 0, 0, 0},
          zeros(16),
          kPalette16,
          {0x0b, 0x40, 0, 0, 0xb4, 0x00, 0, 0},
          {0x80, 0, 0, 0, 0x20, 0, 0, 0}})},
    {"ico: two images, each entry pointing at its own image",
     {"W #ffffff\npixels 1 1\nW\n", "K #000000\npixels 1 1\nK\n"},
     ico,
     cat({{0, 0, 1, 0, 2, 0},
          {1, 1, 16, 0, 1, 0, 4, 0, 112, 0, 0, 0, 38, 0, 0, 0},
          {1, 1, 16, 0, 1, 0, 4, 0, 112, 0, 0, 0, 150, 0, 0, 0},
          {40, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 4, 0, 0, 0, 0, 0, 8, 0, 0, 0},
          zeros(16), kPalette16,
          {0xf0, 0, 0, 0}, {0, 0, 0, 0},
          {40, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 4, 0, 0, 0, 0, 0, 8, 0, 0, 0},
          zeros(16), kPalette16,
          {0x00, 0, 0, 0}, {0, 0, 0, 0}})},
};

// In the first cur case the height field is 4, twice the 2 rows, because the colour plane and the
// mask follow each other. The entry's 64 bytes are the 40-byte header, two 4-byte palette entries,
// and 8 bytes each for the colour plane and the mask, one 4-byte unit per 1-bit row. The top row
// "WK." sets bit 7 of the colour plane (0x80) and bit 5 of the mask (0x20). In the ico case yellow
// is palette index 11 and navy index 4, so the top row "YN." packs as nibbles b, 4, 0.
TEST(PixmapWriters, GiveTheExactFileBytes) {
    for (const WriteCase& c : kWriteCases) {
        SCOPED_TRACE(c.name);
        std::vector<px::Image> images;
        // The second argument names the source in error messages, as "map" does in the error
        // cases' "map:3:2" prefixes.
        for (const char* map : c.maps) images.push_back(px::parse(map, "case"));
        Bytes got = c.write(images);
        // Comparing hex text rather than the vectors gives a readable diff on failure.
        EXPECT_EQ(hex(got), hex(c.expected));
    }
}

// One bad input: the map must be refused by the reader, or, when write is set, accepted by the
// reader and then refused by that writer.
struct ErrorCase {
    const char* name;
    std::string map;
    std::function<void(const px::Image&)> write;  // null: the reader must refuse
    const char* message;                          // part of the error text
};

const std::vector<ErrorCase> kErrorCases = {
    {"character missing from the legend", "K #000000\npixels 2 1\nKX\n", nullptr,
     "map:3:2: character 'X' is not in the legend"},
    {"short row", "K #000000\npixels 2 2\nKK\nK\n", nullptr, "map:4: row 1 has 1 pixels, not 2"},
    {"long row", "K #000000\npixels 2 1\nKKK\n", nullptr, "map:3: row 0 has 3 pixels, not 2"},
    {"too few rows", "K #000000\npixels 1 3\nK\nK\n", nullptr, "2 rows, not 3"},
    {"too many rows", "K #000000\npixels 1 1\nK\nK\n", nullptr, "map:4:1: more than 1 rows"},
    {"blank line inside the picture", "K #000000\npixels 1 2\nK\n\nK\n", nullptr, "map:4: row 1 has 0 pixels"},
    {"no picture", "K #000000\n", nullptr, "no 'pixels WIDTH HEIGHT' line"},
    {"picture before any legend", "pixels 1 1\nK\n", nullptr, "map:1: the legend is empty"},
    {"zero size", "K #000000\npixels 0 1\n", nullptr, "sizes from 1 to 4096"},
    {"size not a number", "K #000000\npixels 2x 1\n", nullptr, "expected 'pixels WIDTH HEIGHT'"},
    {"colour with a bad hex digit", "K #00000g\npixels 1 1\nK\n", nullptr, "map:1: expected a colour"},
    {"colour with a sign", "K #-00000\npixels 1 1\nK\n", nullptr, "map:1: expected a colour"},
    {"short colour", "K #000\npixels 1 1\nK\n", nullptr, "expected a colour"},
    {"5-bit level above 31", "K rgb5 0 32 0\npixels 1 1\nK\n", nullptr, "levels 0 to 31"},
    {"5-bit colour missing a level", "K rgb5 0 0\npixels 1 1\nK\n", nullptr, "levels 0 to 31"},
    {"legend character given twice", "K #000000\nK #ffffff\npixels 1 1\nK\n", nullptr,
     "map:2:1: character 'K' is given twice"},
    {"legend key of two characters", "KK #000000\npixels 1 1\nK\n", nullptr, "map:1:1: expected a legend line"},
    {"hot spot outside the picture", "hotspot 2 0\nK #000000\npixels 2 2\nKK\nKK\n", nullptr,
     "the hot spot lies outside the image"},
    {"negative hot spot", "hotspot -1 0\nK #000000\npixels 2 2\nKK\nKK\n", nullptr, "expected 'hotspot X Y'"},
    {"icon colour outside the 16-colour palette", "K #000000\nO #7b7b00\npixels 2 1\nKO\n",
     [](const px::Image& i) { px::write_ico(std::vector{i}); }, "colour #7b7b00 is not one of the 16"},
    {"icon wider than 256 pixels", "K #000000\npixels 257 1\n" + std::string(257, 'K') + "\n",
     [](const px::Image& i) { px::write_ico(std::vector{i}); }, "at most 256 x 256"},
    {"cursor wider than 256 pixels", "K #000000\npixels 257 1\n" + std::string(257, 'K') + "\n",
     [](const px::Image& i) { px::write_cur(i); }, "at most 256 x 256"},
    {"grey in a monochrome cursor", "G #808080\npixels 1 1\nG\n", [](const px::Image& i) { px::write_cur(i); },
     "only black, white and transparent"},
    {"transparency in a 16-bit bitmap", "K #000000\n. none\npixels 2 1\nK.\n",
     [](const px::Image& i) { px::write_bmp16(i); }, "no transparent pixels"},
    {"transparency in a 24-bit bitmap", "K #000000\n. none\npixels 2 1\nK.\n",
     [](const px::Image& i) { px::write_bmp24(i); }, "no transparent pixels"},
};

// Only PixmapError is caught; any other exception leaves the loop and gtest fails the test on it.
TEST(PixmapErrors, AreRefusedWithTheirPlace) {
    for (const ErrorCase& c : kErrorCases) {
        SCOPED_TRACE(c.name);
        try {
            px::Image image = px::parse(c.map, "map");
            // An ASSERT failure returns from the whole test body, so once the reader accepts a map
            // that it should refuse, the remaining cases are not run.
            ASSERT_TRUE(c.write) << "the reader took the map";
            c.write(image);
            // Reached only when the writer returned without throwing.
            ADD_FAILURE() << "no error";
        } catch (const px::PixmapError& e) {
            // The expected message need only appear somewhere in what(), so a case can check a
            // full place and message or just a tail of the message.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// The map mixes in everything the reader must tolerate: a comment line, CR LF line ends, a tab
// before a legend key, a name after a colour, blank lines before and after the picture, and
// trailing spaces after the pixels of a row.
TEST(PixmapReader, TakesCommentsNamesAndWindowsLineEnds) {
    const char* map =
        "# a comment\r\n"
        "hotspot 1 0\r\n"
        "O rgb5 15 15 0  olive, the background\r\n"
        "\tW #FFFFFF white\r\n"
        ". none\r\n"
        "\r\n"
        "pixels 3 2\r\n"
        "OW.  \r\n"
        "..O\r\n"
        "\r\n";
    // A width of 3 parsed from "OW.  " shows that the trailing spaces are not read as pixels.
    px::Image image = px::parse(map, "map");
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 2);
    ASSERT_TRUE(image.hotspot);
    EXPECT_EQ(image.hotspot->x, 1);
    EXPECT_EQ(image.hotspot->y, 0);

    const px::Colour& olive = image.at(0, 0);
    EXPECT_FALSE(olive.transparent);
    EXPECT_EQ(olive.level5(), (std::array<std::uint8_t, 3>{15, 15, 0}));
    EXPECT_EQ(olive.r, 0x7b);  // 5-bit 15 widened to 8 bits by repeating its top bits
    // Upper-case hex digits are accepted, and an 8-bit 0xff level reads back as the 5-bit level
    // 31.
    EXPECT_EQ(image.at(1, 0).r, 0xff);
    EXPECT_EQ(image.at(1, 0).level5(), (std::array<std::uint8_t, 3>{31, 31, 31}));
    EXPECT_TRUE(image.at(2, 0).transparent);
    EXPECT_TRUE(image.at(0, 1).transparent);
    // Two uses of the same legend letter give equal colours.
    EXPECT_EQ(image.at(2, 1), olive);
}

}  // namespace
