// Text pixel maps and the Windows image files made from them.
//
// A pixel map is a text file: a legend of colours, then the picture, one
// character per pixel, top row first.
//
//   # a comment line
//   hotspot 0 0            (cursors only: column and row of the hot spot)
//   O rgb5 15 15 0 olive   (a character, its colour, then any words as a name)
//   W #ffffff white
//   . none                 (transparent; icons and cursors only)
//   pixels 16 16           (width and height; the rows follow)
//   OOOWWW....
//
// A colour is "#rrggbb" (8 bits a channel), "rgb5 r g b" (5 bits a channel,
// 0 to 31, as 16-bit bitmaps store it) or "none". Legend characters are
// printable, not blank and not '#'. Every row holds exactly `width`
// characters (trailing blanks are ignored) and there are exactly `height`
// rows. Anything malformed is refused with a PixmapError naming the file,
// line and column.
//
// The writers produce whole files, byte for byte as Windows and windres read
// them: rows bottom-up, each padded to 4 bytes, no compression.
#ifndef QUILLMOR_PIXMAP_H
#define QUILLMOR_PIXMAP_H

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillmor::pixmap {

class PixmapError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Colour {
    std::uint8_t r = 0, g = 0, b = 0;  // 8-bit levels
    bool transparent = false;
    // Set when the legend gave 5-bit levels; these are then stored exactly in
    // 16-bit bitmaps instead of being derived from the 8-bit levels.
    std::optional<std::array<std::uint8_t, 3>> rgb5;

    // 5-bit levels: the given ones, or the top 5 bits of the 8-bit levels.
    std::array<std::uint8_t, 3> level5() const;
    bool operator==(const Colour&) const = default;
};

struct HotSpot {
    int x = 0, y = 0;
};

struct Image {
    int width = 0, height = 0;
    std::vector<Colour> pixels;  // row-major, top row first
    std::optional<HotSpot> hotspot;

    const Colour& at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// `name` is used only in error messages.
Image parse(std::string_view text, std::string_view name);
Image load(const std::string& path);

// The 16-colour palette of 4-bit icons, in the order Windows uses.
const std::array<std::array<std::uint8_t, 3>, 16>& standard_palette();

// Windows bitmap file, 16 bits a pixel, BI_RGB (X1R5G5B5). No transparency.
std::vector<std::uint8_t> write_bmp16(const Image& image);
// Windows bitmap file, 24 bits a pixel, BI_RGB. No transparency.
std::vector<std::uint8_t> write_bmp24(const Image& image);
// Icon file holding one 4-bit image per entry, in the order given; every
// colour must be one of standard_palette(), transparent pixels go to the mask.
std::vector<std::uint8_t> write_ico(std::span<const Image> images);
// Cursor file with one monochrome image: black, white or transparent pixels
// only; the image's hot spot (default 0, 0) goes into the directory entry.
std::vector<std::uint8_t> write_cur(const Image& image);

}  // namespace quillmor::pixmap

#endif
