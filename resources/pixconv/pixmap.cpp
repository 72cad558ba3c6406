/*
 * Reads text pixel maps into Images and writes them as Windows bitmap, icon and cursor files.
 * parse works in two phases: legend, hot spot and comment lines until the pixels line, then
 * exactly height rows whose characters are looked up in the legend; load feeds it a whole file.
 * Each writer first checks what its format can hold. It then builds its bytes in a little-endian
 * Bytes buffer from shared pieces: info_header, row_bytes for padded row sizes and mask_rows for
 * 1-bit planes. Every failure is thrown as a PixmapError.
 */
#include "resources/pixconv/pixmap.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace quillmor::pixmap {
namespace {

// A column of 0 is left out: with column 0 the message reads "name:3: what", and with column 5 it
// reads "name:3:5: what".
[[noreturn]] void fail(std::string_view name, int line, int column, const std::string& what) {
    std::ostringstream s;
    s << name << ':' << line;
    if (column > 0) s << ':' << column;
    s << ": " << what;
    throw PixmapError(s.str());
}

// Runs of spaces and tabs separate words and yield no empty words, so a line of blanks gives an
// empty vector.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) out.push_back(line.substr(start, i - start));
    }
    return out;
}

// The whole word must be a number: "12x" is refused, and so is a value past the range of int. A
// leading minus is accepted, so callers check the sign themselves.
std::optional<int> number(std::string_view word, int base = 10) {
    int value = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
    return value;
}

// Dropping '\r' lets files with CRLF line ends parse like LF ones.
std::string_view trim_right(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Copies the top bits into the new low bits so that 0 to 31 spans 0 to 255: 31 gives 248 | 7 =
// 255, 15 gives 120 | 3 = 123, and 0 stays 0.
std::uint8_t expand5(std::uint8_t v) { return static_cast<std::uint8_t>((v << 3) | (v >> 2)); }

// Little-endian output, the byte order of every Windows file header.
struct Bytes {
    std::vector<std::uint8_t> data;
    void u8(unsigned v) { data.push_back(static_cast<std::uint8_t>(v)); }
    void u16(unsigned v) { u8(v & 0xff); u8((v >> 8) & 0xff); }
    void u32(std::uint32_t v) { u16(v & 0xffff); u16(v >> 16); }
    // Pads the row that began at `start` to a multiple of 4 bytes.
    void pad_row(std::size_t start) { while ((data.size() - start) % 4) u8(0); }
};

std::size_t row_bytes(int width, int bits) {
    // Bits of one row, rounded up to whole 32-bit words and given in bytes. For example, 5 pixels
    // at 4 bits are 20 bits, so one word or 4 bytes; 30 pixels at 24 bits are 720 bits, so 23
    // words or 92 bytes.
    return ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32) * 4;
}

// BITMAPINFOHEADER. Icons and cursors give twice the height: colour rows and
// mask rows together.
void info_header(Bytes& out, int width, int height, int bits, std::size_t image_size, unsigned colours) {
    // The fields in order are: header size, width, height, one plane, bits a pixel, compression,
    // image size, two resolutions left 0, colours used and important colours. Every caller here
    // passes 0 for colours used.
    out.u32(40);
    out.u32(static_cast<std::uint32_t>(width));
    out.u32(static_cast<std::uint32_t>(height));
    out.u16(1);
    out.u16(static_cast<unsigned>(bits));
    out.u32(0);  // BI_RGB
    out.u32(static_cast<std::uint32_t>(image_size));
    out.u32(0);
    out.u32(0);
    out.u32(colours);
    out.u32(0);
}

void require_opaque(const Image& image, std::string_view kind) {
    for (const Colour& c : image.pixels)
        if (c.transparent) throw PixmapError(std::string(kind) + " bitmaps have no transparent pixels");
}

std::vector<std::uint8_t> bitmap_file(const Image& image, int bits) {
    require_opaque(image, bits == 16 ? "16-bit" : "24-bit");
    const std::size_t stride = row_bytes(image.width, bits);
    const std::size_t size = stride * static_cast<std::size_t>(image.height);
    Bytes out;
    out.u8('B');
    out.u8('M');
    // The file header holds the signature, the file size, two reserved words and the pixel offset
    // 14 + 40, since no palette stands between the headers and the pixels.
    out.u32(static_cast<std::uint32_t>(14 + 40 + size));
    out.u16(0);
    out.u16(0);
    out.u32(14 + 40);
    info_header(out, image.width, image.height, bits, size, 0);
    // A positive height in the header means the bottom picture row is stored first.
    for (int y = image.height - 1; y >= 0; --y) {
        const std::size_t start = out.data.size();
        for (int x = 0; x < image.width; ++x) {
            const Colour& c = image.at(x, y);
            if (bits == 16) {
                auto l = c.level5();
                // X1R5G5B5 puts red in bits 10 to 14, green in bits 5 to 9 and blue in bits 0 to
                // 4, with the top bit 0.
                out.u16(static_cast<unsigned>(l[0] << 10 | l[1] << 5 | l[2]));
            } else {
                // The channels are stored blue, green, red.
                out.u8(c.b);
                out.u8(c.g);
                out.u8(c.r);
            }
        }
        out.pad_row(start);
    }
    return std::move(out.data);
}

// 1-bit rows, bottom-up, most significant bit leftmost.
void mask_rows(Bytes& out, const Image& image, auto bit_of) {
    for (int y = image.height - 1; y >= 0; --y) {
        const std::size_t start = out.data.size();
        unsigned acc = 0;
        int n = 0;
        for (int x = 0; x < image.width; ++x) {
            // Each pixel shifts in at the bottom, so after 8 pixels the leftmost sits in bit 7.
            acc = acc << 1 | (bit_of(image.at(x, y)) ? 1u : 0u);
            if (++n == 8) {
                out.u8(acc);
                acc = 0;
                n = 0;
            }
        }
        // A partial last byte is shifted up: a 5-pixel row keeps its bits in bits 7 to 3, with the
        // rest 0.
        if (n) out.u8(acc << (8 - n));
        out.pad_row(start);
    }
}

void check_directory_size(const Image& image) {
    // Directory entries hold width and height in one byte each, with 256 written as 0, so larger
    // sizes cannot be described.
    if (image.width > 256 || image.height > 256)
        throw PixmapError("icons and cursors are at most 256 x 256 pixels");
}

unsigned palette_index(const Colour& c) {
    const auto& palette = standard_palette();
    // Only an exact match of all three channels counts; the index found is the value written into
    // the 4-bit colour plane.
    for (unsigned i = 0; i < palette.size(); ++i)
        if (palette[i][0] == c.r && palette[i][1] == c.g && palette[i][2] == c.b) return i;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%02x%02x%02x", c.r, c.g, c.b);
    throw PixmapError(std::string("colour #") + hex + " is not one of the 16 standard icon colours");
}

}  // namespace

std::array<std::uint8_t, 3> Colour::level5() const {
    // Levels given in the legend are used as they are; otherwise the top bits are taken, so 0xff
    // gives 31 and 0x80 gives 16.
    if (rgb5) return *rgb5;
    return {static_cast<std::uint8_t>(r >> 3), static_cast<std::uint8_t>(g >> 3), static_cast<std::uint8_t>(b >> 3)};
}

const std::array<std::array<std::uint8_t, 3>, 16>& standard_palette() {
    // Built once, on the first call; the order of the entries sets the index each colour is
    // written as.
    static const std::array<std::array<std::uint8_t, 3>, 16> palette{{
        {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00},
        {0x00, 0x00, 0x80}, {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0xc0, 0xc0, 0xc0},
        {0x80, 0x80, 0x80}, {0xff, 0x00, 0x00}, {0x00, 0xff, 0x00}, {0xff, 0xff, 0x00},
        {0x00, 0x00, 0xff}, {0xff, 0x00, 0xff}, {0x00, 0xff, 0xff}, {0xff, 0xff, 0xff},
    }};
    return palette;
}

Image parse(std::string_view text, std::string_view name) {
    Image image;
    std::map<char, Colour> legend;
    bool in_pixels = false;
    int line_no = 0;
    int rows = 0;
    // Each pass takes one line. A last line without a newline is still read, and a newline at the
    // very end adds no empty line.
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = trim_right(text.substr(0, nl));
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++line_no;

        // After the pixels line every line is a row, so comment, legend and hotspot lines are no
        // longer recognised.
        if (in_pixels) {
            if (rows == image.height) {
                // Once all rows are read, only blank lines may follow.
                if (line.empty()) continue;
                fail(name, line_no, 1, "more than " + std::to_string(image.height) + " rows");
            }
            // A blank line among the rows has size 0 and fails here; trailing blanks cannot be
            // pixels, since no legend character is blank.
            if (line.size() != static_cast<std::size_t>(image.width))
                fail(name, line_no, 0,
                     "row " + std::to_string(rows) + " has " + std::to_string(line.size()) + " pixels, not " +
                         std::to_string(image.width));
            for (std::size_t x = 0; x < line.size(); ++x) {
                auto it = legend.find(line[x]);
                if (it == legend.end())
                    fail(name, line_no, static_cast<int>(x) + 1,
                         std::string("character '") + line[x] + "' is not in the legend");
                image.pixels.push_back(it->second);
            }
            ++rows;
            continue;
        }

        if (line.empty() || line.front() == '#') continue;
        // The trimmed line is not empty and ends in a non-blank character, so words returns at
        // least one word and w[0] exists.
        auto w = words(line);
        if (w[0] == "pixels") {
            std::optional<int> width, height;
            if (w.size() == 3) width = number(w[1]), height = number(w[2]);
            // The 4096 bound keeps width * height at most 16,777,216, within int, for the reserve
            // below.
            if (!width || !height || *width < 1 || *height < 1 || *width > 4096 || *height > 4096)
                fail(name, line_no, 0, "expected 'pixels WIDTH HEIGHT' with sizes from 1 to 4096");
            // The legend must come first, since no legend line is read once in_pixels is set.
            if (legend.empty()) fail(name, line_no, 0, "the legend is empty");
            image.width = *width;
            image.height = *height;
            image.pixels.reserve(static_cast<std::size_t>(*width * *height));
            in_pixels = true;
        } else if (w[0] == "hotspot") {
            std::optional<int> x, y;
            if (w.size() == 3) x = number(w[1]), y = number(w[2]);
            if (!x || !y || *x < 0 || *y < 0) fail(name, line_no, 0, "expected 'hotspot X Y'");
            // Only the sign is checked here; whether the point lies inside the image is checked
            // after all rows are read.
            image.hotspot = HotSpot{*x, *y};
        } else {
            if (w[0].size() != 1 || w.size() < 2)
                fail(name, line_no, 1, "expected a legend line: one character and its colour");
            char key = w[0][0];
            // '!' to '~' is printable ASCII without the space; '#' is excluded because a line
            // starting with it is a comment.
            if (key < '!' || key > '~' || key == '#')
                fail(name, line_no, 1, "a legend character must be printable, not blank and not '#'");
            if (legend.count(key)) fail(name, line_no, 1, std::string("character '") + key + "' is given twice");
            Colour c;
            std::string_view value = w[1];
            if (value == "none") {
                c.transparent = true;
            } else if (value == "rgb5") {
                std::array<std::uint8_t, 3> l{};
                for (std::size_t i = 0; i < 3; ++i) {
                    // A missing level reaches fail just as a bad one does.
                    auto v = w.size() > 2 + i ? number(w[2 + i]) : std::nullopt;
                    if (!v || *v < 0 || *v > 31) fail(name, line_no, 0, "expected 'rgb5 R G B' with levels 0 to 31");
                    l[i] = static_cast<std::uint8_t>(*v);
                }
                // Both forms are kept: the 5-bit levels for 16-bit bitmaps and the expanded 8-bit
                // levels for everything else. For example, 31 0 16 gives r 255, g 0 and b 132.
                c.rgb5 = l;
                c.r = expand5(l[0]);
                c.g = expand5(l[1]);
                c.b = expand5(l[2]);
            } else {
                // The six hex digits may be in either case, so "#80C0ff" gives 0x80c0ff, which the
                // shifts and narrowing casts below split into r 0x80, g 0xc0 and b 0xff. A leading
                // sign after '#' is refused explicitly.
                auto v = value.size() == 7 && value[0] == '#' ? number(value.substr(1), 16) : std::nullopt;
                if (!v || value[1] == '-' || value[1] == '+')
                    fail(name, line_no, 0, "expected a colour: #rrggbb, rgb5 R G B or none");
                c.r = static_cast<std::uint8_t>(*v >> 16);
                c.g = static_cast<std::uint8_t>(*v >> 8);
                c.b = static_cast<std::uint8_t>(*v);
            }
            // Words after the colour serve as a name and are ignored.
            legend[key] = c;
        }
    }
    // These end-of-file errors name the last line read.
    if (!in_pixels) fail(name, line_no, 0, "no 'pixels WIDTH HEIGHT' line");
    if (rows != image.height)
        fail(name, line_no, 0, std::to_string(rows) + " rows, not " + std::to_string(image.height));
    if (image.hotspot && (image.hotspot->x >= image.width || image.hotspot->y >= image.height))
        fail(name, line_no, 0, "the hot spot lies outside the image");
    return image;
}

Image load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw PixmapError(path + ": cannot be read");
    std::ostringstream s;
    s << in.rdbuf();
    return parse(s.str(), path);
}

std::vector<std::uint8_t> write_bmp16(const Image& image) { return bitmap_file(image, 16); }
std::vector<std::uint8_t> write_bmp24(const Image& image) { return bitmap_file(image, 24); }

std::vector<std::uint8_t> write_ico(std::span<const Image> images) {
    if (images.empty()) throw PixmapError("an icon needs at least one image");
    std::vector<Bytes> bodies;
    for (const Image& image : images) {
        check_directory_size(image);
        std::vector<unsigned> index;
        index.reserve(image.pixels.size());
        // Transparent pixels take index 0 in the colour plane, and the mask decides what shows.
        // Any other colour must be in the palette, or palette_index throws.
        for (const Colour& c : image.pixels) index.push_back(c.transparent ? 0 : palette_index(c));

        const std::size_t colour_size = row_bytes(image.width, 4) * static_cast<std::size_t>(image.height);
        const std::size_t mask_size = row_bytes(image.width, 1) * static_cast<std::size_t>(image.height);
        Bytes body;
        // The height is doubled to cover the colour and mask planes, and the image size counts
        // both.
        info_header(body, image.width, image.height * 2, 4, colour_size + mask_size, 0);
        // Each palette entry is stored as blue, green, red and a zero byte.
        for (const auto& p : standard_palette()) {
            body.u8(p[2]);
            body.u8(p[1]);
            body.u8(p[0]);
            body.u8(0);
        }
        for (int y = image.height - 1; y >= 0; --y) {
            const std::size_t start = body.data.size();
            // Two pixels go in each byte, the left one in the high nibble. With an odd width the
            // last low nibble is 0, so 5 pixels give 3 bytes, padded to 4.
            for (int x = 0; x < image.width; x += 2) {
                unsigned hi = index[static_cast<std::size_t>(y * image.width + x)];
                unsigned lo = x + 1 < image.width ? index[static_cast<std::size_t>(y * image.width + x + 1)] : 0;
                body.u8(hi << 4 | lo);
            }
            body.pad_row(start);
        }
        // The mask follows the colour rows, with bit 1 where the pixel is transparent.
        mask_rows(body, image, [](const Colour& c) { return c.transparent; });
        bodies.push_back(std::move(body));
    }

    Bytes out;
    out.u16(0);
    out.u16(1);  // icon
    out.u16(static_cast<unsigned>(images.size()));
    // The bodies begin after the 6-byte header and one 16-byte entry per image. With two images
    // the first starts at 38, and the second at 38 plus the size of the first body.
    std::size_t offset = 6 + 16 * images.size();
    for (std::size_t i = 0; i < images.size(); ++i) {
        out.u8(static_cast<unsigned>(images[i].width & 0xff));  // 256 is written as 0
        out.u8(static_cast<unsigned>(images[i].height & 0xff));
        out.u8(16);
        out.u8(0);
        out.u16(1);  // planes
        out.u16(4);  // bits a pixel
        out.u32(static_cast<std::uint32_t>(bodies[i].data.size()));
        out.u32(static_cast<std::uint32_t>(offset));
        offset += bodies[i].data.size();
    }
    for (const Bytes& body : bodies) out.data.insert(out.data.end(), body.data.begin(), body.data.end());
    return std::move(out.data);
}

std::vector<std::uint8_t> write_cur(const Image& image) {
    check_directory_size(image);
    // Only exact black and white pass, so the colour plane below can test red alone.
    for (const Colour& c : image.pixels) {
        bool black = c.r == 0 && c.g == 0 && c.b == 0;
        bool white = c.r == 0xff && c.g == 0xff && c.b == 0xff;
        if (!c.transparent && !black && !white)
            throw PixmapError("a monochrome cursor has only black, white and transparent pixels");
    }
    const HotSpot hot = image.hotspot.value_or(HotSpot{});

    const std::size_t plane = row_bytes(image.width, 1) * static_cast<std::size_t>(image.height);
    Bytes body;
    // The colour plane and the mask have the same size, hence 2 * plane.
    info_header(body, image.width, image.height * 2, 1, 2 * plane, 0);
    body.u32(0x00000000);  // index 0: black
    body.u32(0x00ffffff);  // index 1: white
    // Colour plane: 1 for white. Transparent pixels keep 0 there, so with the
    // mask bit set they show the screen unchanged rather than inverting it.
    mask_rows(body, image, [](const Colour& c) { return !c.transparent && c.r == 0xff; });
    mask_rows(body, image, [](const Colour& c) { return c.transparent; });

    Bytes out;
    out.u16(0);
    out.u16(2);  // cursor
    out.u16(1);
    out.u8(static_cast<unsigned>(image.width & 0xff));
    out.u8(static_cast<unsigned>(image.height & 0xff));
    // Colour count and reserved byte are 0; the two words after them hold the hot spot where an
    // icon entry has planes and bit count.
    out.u8(0);
    out.u8(0);
    // The hot spot lies inside an image of at most 256 pixels each way, so it fits these 16-bit
    // fields.
    out.u16(static_cast<unsigned>(hot.x));
    out.u16(static_cast<unsigned>(hot.y));
    out.u32(static_cast<std::uint32_t>(body.data.size()));
    // The only body starts after the 6-byte header and its single 16-byte entry.
    out.u32(6 + 16);
    out.data.insert(out.data.end(), body.data.begin(), body.data.end());
    return std::move(out.data);
}

}  // namespace quillmor::pixmap
