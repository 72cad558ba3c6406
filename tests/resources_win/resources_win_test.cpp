// The resources of quillmor_resources, loaded from this program's own module
// the way the program loads them, pixel by pixel against the pixel maps.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "resources/pixconv/pixmap.h"
#include "resources/resource_ids.h"
#include "tests/support/product_version.h"

namespace px = quillmor::pixmap;

namespace {

// Deleters let unique_ptr free each GDI handle at scope exit, including when an ASSERT returns
// early from a test.
struct BitmapDeleter {
    void operator()(HBITMAP b) const { DeleteObject(b); }
};
struct IconDeleter {
    void operator()(HICON i) const { DestroyIcon(i); }
};
struct CursorDeleter {
    void operator()(HCURSOR c) const { DestroyCursor(c); }
};
using Bitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;
using Icon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;
using Cursor = std::unique_ptr<std::remove_pointer_t<HCURSOR>, CursorDeleter>;

// Holds the screen's device context from GetDC(nullptr) for one GetDIBits call and releases it
// once on destruction; copying is deleted so that it cannot be released twice.
class ScreenDC {
public:
    ScreenDC() : dc_(GetDC(nullptr)) {}
    ~ScreenDC() {
        // GetDC returns null on failure, and then there is nothing to release.
        if (dc_) ReleaseDC(nullptr, dc_);
    }
    ScreenDC(const ScreenDC&) = delete;
    ScreenDC& operator=(const ScreenDC&) = delete;
    HDC get() const { return dc_; }

private:
    HDC dc_;
};

// Both bitmaps GetIconInfo hands over belong to the caller.
struct IconBitmaps {
    // Zero-initialised, so when GetIconInfo fails the flags and hot spot read as zero and both
    // bitmaps stay empty, which the tests check before use.
    ICONINFO info{};
    Bitmap mask, colour;
    // For a monochrome cursor hbmColor is null, so colour stays empty and only mask holds a
    // bitmap.
    explicit IconBitmaps(HICON icon) {
        if (GetIconInfo(icon, &info)) {
            mask.reset(info.hbmMask);
            colour.reset(info.hbmColor);
        }
    }
};

// The maps' texts are built into the test, keyed by file name, so no files are read at run time.
const std::map<std::string, const char*> kMaps = {
#include "pixel_maps.inc"
};

// The key doubles as the source name, so a parse error names the map; at() throws on an unknown
// name.
px::Image map(const char* name) { return px::parse(kMaps.at(name), name); }

// The null module handle is this executable, whose own resources the tests load.
HINSTANCE self() { return GetModuleHandleA(nullptr); }

// If GetObjectA fails, bm stays zeroed, so the size checks fail rather than reading garbage.
BITMAP bitmap_info(HBITMAP b) {
    BITMAP bm{};
    GetObjectA(b, sizeof bm, &bm);
    return bm;
}

// The bitmap's pixels, top row first, in `bits` bits a pixel (16, 24 or 32),
// each row padded to 4 bytes as GetDIBits gives them.
std::vector<std::uint8_t> pixels(HBITMAP b, int width, int height, int bits) {
    // Header followed by room for 256 colour entries, so GetDIBits has space for any colour table
    // it writes after the header.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD colours[256];
    } info{};
    info.h.biSize = sizeof info.h;
    info.h.biWidth = width;
    // A negative height asks for top-down rows, so buffer row 0 is the image's top row, as in the
    // maps.
    info.h.biHeight = -height;
    info.h.biPlanes = 1;
    info.h.biBitCount = static_cast<WORD>(bits);
    info.h.biCompression = BI_RGB;
    // Bits per row rounded up to a multiple of 32, in bytes: 16 pixels at 16 bits give 256 bits,
    // 32 bytes; a 3-pixel row at 24 bits gives 72 bits, rounded to 96, 12 bytes.
    const std::size_t stride =
        ((static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32) * 4;
    std::vector<std::uint8_t> out(stride * static_cast<std::size_t>(height));
    ScreenDC dc;
    // GetDIBits converts from the bitmap's own format into the depth asked for and returns the
    // number of rows copied.
    int rows = GetDIBits(dc.get(), b, 0, static_cast<UINT>(height), out.data(),
                         reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    // EXPECT rather than ASSERT because this function returns a value; after a failure the buffer
    // keeps zeros and the pixel checks fail as well.
    EXPECT_EQ(rows, height) << "GetDIBits";
    return out;
}

// Reads a pixel stored as blue, green, red, unused and returns 0xRRGGBB. The indexing assumes no
// row padding, which holds only for buffers fetched at 32 bits.
std::uint32_t rgb32(const std::vector<std::uint8_t>& p, int width, int x, int y) {
    std::size_t i = static_cast<std::size_t>(y * width + x) * 4;
    return static_cast<std::uint32_t>(p[i + 2]) << 16 | p[i + 1] << 8 | p[i];
}

// The map colour in the same 0xRRGGBB form; transparency is not part of the value.
std::uint32_t rgb32(const px::Colour& c) { return static_cast<std::uint32_t>(c.r) << 16 | c.g << 8 | c.b; }

std::string where(int x, int y) { return "row " + std::to_string(y) + ", column " + std::to_string(x); }

TEST(ProgramResources, BulbsAreExact16BitImages) {
    struct Case {
        const char* name;
        int id;
        const char* map;
        UINT flags;  // a DIB section keeps the file's format; a plain load converts to the screen's
    };
    const Case cases[] = {
        {"unlit bulb, DIB section", IDB_BULB_OFF, "bulb_off.txt", LR_CREATEDIBSECTION},
        {"lit bulb, DIB section", IDB_BULB_ON, "bulb_on.txt", LR_CREATEDIBSECTION},
        {"unlit bulb, screen bitmap", IDB_BULB_OFF, "bulb_off.txt", 0},
        {"lit bulb, screen bitmap", IDB_BULB_ON, "bulb_on.txt", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Width and height of 0 load the bitmap at its resource size.
        Bitmap b(static_cast<HBITMAP>(LoadImageA(self(), MAKEINTRESOURCEA(c.id), IMAGE_BITMAP, 0, 0, c.flags)));
        ASSERT_TRUE(b) << "LoadImageA: error " << GetLastError();
        BITMAP bm = bitmap_info(b.get());
        EXPECT_EQ(bm.bmWidth, 16);
        EXPECT_EQ(bm.bmHeight, 16);
        // A plain load takes the display's depth, which varies, so only the DIB section's depth is
        // checked.
        if (c.flags & LR_CREATEDIBSECTION) {
            EXPECT_EQ(bm.bmBitsPixel, 16);
        }

        px::Image want = map(c.map);
        // Both kinds are read back at 16 bits, so a screen bitmap must keep the exact levels
        // through both conversions.
        auto got = pixels(b.get(), 16, 16, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                std::size_t i = static_cast<std::size_t>(y * 16 + x) * 2;
                // Little-endian X1R5G5B5 value; the lit bulb's olive 15, 15, 0 reads as 0x3de0.
                unsigned v = got[i] | got[i + 1] << 8;
                auto l = want.at(x, y).level5();
                unsigned expected = static_cast<unsigned>(l[0] << 10 | l[1] << 5 | l[2]);
                EXPECT_EQ(v, expected) << where(x, y);
            }
    }
}

TEST(ProgramResources, GlyphsAre24BitImages) {
    struct Case {
        int id;
        const char* map;
    };
    const Case cases[] = {
        {IDB_SELECT, "select.txt"},
        {IDB_CLOSE_KIND, "close_kind.txt"},
        {IDB_OK_KIND, "ok_kind.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        Bitmap b(static_cast<HBITMAP>(
            LoadImageA(self(), MAKEINTRESOURCEA(c.id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
        ASSERT_TRUE(b) << "LoadImageA: error " << GetLastError();
        px::Image want = map(c.map);
        BITMAP bm = bitmap_info(b.get());
        EXPECT_EQ(bm.bmWidth, want.width);
        EXPECT_EQ(bm.bmHeight, want.height);
        EXPECT_EQ(bm.bmBitsPixel, 24);

        // Reading at 32 bits avoids row padding: 24-bit rows of 30 pixels would be 90 bytes padded
        // to 92.
        auto got = pixels(b.get(), want.width, want.height, 32);
        for (int y = 0; y < want.height; ++y)
            for (int x = 0; x < want.width; ++x)
                EXPECT_EQ(rgb32(got, want.width, x, y), rgb32(want.at(x, y))) << where(x, y);
    }
    // LoadBitmapA gives a bitmap in the display's format, so this checks that the size and the
    // white bottom-left pixel of the selection glyph survive that path too.
    Bitmap select(LoadBitmapA(self(), MAKEINTRESOURCEA(IDB_SELECT)));
    ASSERT_TRUE(select);
    BITMAP bm = bitmap_info(select.get());
    EXPECT_EQ(bm.bmWidth, 30);
    EXPECT_EQ(bm.bmHeight, 25);
    EXPECT_EQ(rgb32(pixels(select.get(), 30, 25, 32), 30, 0, 24), 0xffffffu) << "bottom-left pixel";
}

// Colour and mask of an icon or cursor image against a map: transparent
// pixels have the mask bit set and black in the colour plane.
void expect_icon_pixels(const px::Image& want, const std::vector<std::uint8_t>& colour,
                        const std::vector<std::uint8_t>& mask, int mask_row0) {
    // mask_row0 is the row in the mask buffer where this image's mask starts; the caller here
    // passes 0, as the icon's mask is a bitmap of its own.
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
            const px::Colour& c = want.at(x, y);
            // Read at 32 bits, a set mask bit comes back as white 0xffffff and a clear one as 0.
            EXPECT_EQ(rgb32(mask, want.width, x, mask_row0 + y), c.transparent ? 0xffffffu : 0u)
                << "mask, " << where(x, y);
            EXPECT_EQ(rgb32(colour, want.width, x, y), c.transparent ? 0u : rgb32(c)) << "colour, " << where(x, y);
        }
}

TEST(ProgramResources, IconHas16ColourImagesOf32And16Pixels) {
    HRSRC group = FindResourceA(self(), MAKEINTRESOURCEA(IDI_QUILLMOR), RT_GROUP_ICON);
    ASSERT_TRUE(group);
    // The group icon directory is a 6-byte header whose image count is at byte 4, then one 14-byte
    // entry per image: width, height, colour count, reserved, then 2-byte planes and 2-byte bit
    // count at bytes 6 and 7.
    const auto* dir = static_cast<const std::uint8_t*>(LockResource(LoadResource(self(), group)));
    ASSERT_TRUE(dir);
    // Only the low byte of the count is read, enough for two images.
    ASSERT_EQ(dir[4], 2) << "images in the icon";
    for (int i = 0; i < 2; ++i) {
        const std::uint8_t* e = dir + 6 + 14 * i;  // GRPICONDIRENTRY
        SCOPED_TRACE("directory entry " + std::to_string(i));
        EXPECT_EQ(e[0], i == 0 ? 32 : 16);
        EXPECT_EQ(e[1], i == 0 ? 32 : 16);
        EXPECT_EQ(e[2], 16) << "colours";
        EXPECT_EQ(e[6] | e[7] << 8, 4) << "bits a pixel";
    }

    // LoadIconA returns a shared icon, which is not destroyed; it is loaded to check that this
    // call finds the icon.
    HICON shared = LoadIconA(self(), MAKEINTRESOURCEA(IDI_QUILLMOR));
    ASSERT_TRUE(shared) << "LoadIconA";

    for (int size : {32, 16}) {
        SCOPED_TRACE(std::to_string(size) + " pixels");
        // An explicit size picks the matching image from the group; the icon returned is not
        // shared, so Icon destroys it.
        Icon icon(static_cast<HICON>(LoadImageA(self(), MAKEINTRESOURCEA(IDI_QUILLMOR), IMAGE_ICON, size, size, 0)));
        ASSERT_TRUE(icon);
        IconBitmaps bits(icon.get());
        ASSERT_TRUE(bits.mask && bits.colour);
        EXPECT_TRUE(bits.info.fIcon);
        BITMAP bm = bitmap_info(bits.colour.get());
        // ASSERT, because the pixels below are fetched at this size.
        ASSERT_EQ(bm.bmWidth, size);
        ASSERT_EQ(bm.bmHeight, size);
        px::Image want = map(size == 32 ? "icon32.txt" : "icon16.txt");
        expect_icon_pixels(want, pixels(bits.colour.get(), size, size, 32), pixels(bits.mask.get(), size, size, 32),
                           0);
    }
}

TEST(ProgramResources, HandCursorIsMonochromeWithItsHotSpotTopLeft) {
    // As the About box loads it: a shared cursor, never destroyed.
    HCURSOR hand = LoadCursorA(self(), MAKEINTRESOURCEA(IDC_QUILLMOR_HAND));
    ASSERT_TRUE(hand) << "LoadCursorA: error " << GetLastError();
    // The bitmaps GetIconInfo returns are copies even for a shared cursor, so IconBitmaps frees
    // them while the cursor itself stays.
    IconBitmaps bits(hand);
    ASSERT_TRUE(bits.mask);
    EXPECT_FALSE(bits.info.fIcon);
    EXPECT_EQ(bits.info.xHotspot, 0u);
    EXPECT_EQ(bits.info.yHotspot, 0u);
    // Monochrome: no colour bitmap; the mask holds the AND rows over the XOR rows.
    EXPECT_FALSE(bits.colour);
    BITMAP bm = bitmap_info(bits.mask.get());
    ASSERT_EQ(bm.bmWidth, 32);
    // 64 rows: the top 32 are the AND mask and the next 32 the XOR plane.
    ASSERT_EQ(bm.bmHeight, 64);
    EXPECT_EQ(bm.bmBitsPixel, 1);

    px::Image want = map("hand.txt");
    // Rows 0 to 31 of the buffer hold the AND bits and rows 32 to 63 the XOR bits, each bit
    // widened to 0 or 0xffffff.
    auto both = pixels(bits.mask.get(), 32, 64, 32);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const px::Colour& c = want.at(x, y);
            bool and_bit = rgb32(both, 32, x, y) != 0;
            bool xor_bit = rgb32(both, 32, x, y + 32) != 0;
            EXPECT_EQ(and_bit, c.transparent) << "AND, " << where(x, y);
            // White is AND clear and XOR set, black both clear, transparent AND set and XOR clear;
            // both set would invert the screen beneath.
            EXPECT_EQ(xor_bit, !c.transparent && c.r == 0xff) << "XOR, " << where(x, y);
            EXPECT_FALSE(and_bit && xor_bit) << "inverting pixel, " << where(x, y);
        }

    // LoadImageA without LR_SHARED gives a cursor of its own, which Cursor destroys;
    // LR_DEFAULTSIZE loads it at the system cursor size.
    Cursor own(static_cast<HCURSOR>(
        LoadImageA(self(), MAKEINTRESOURCEA(IDC_QUILLMOR_HAND), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE)));
    EXPECT_TRUE(own) << "LoadImageA";
}

// Looks up a string under the first language and code page listed in the translation table; on
// failure it returns a text naming what was missing, so EXPECT_EQ shows it.
std::string version_string(const std::vector<char>& block, const char* name) {
    struct Translation {
        WORD language, code_page;
    };
    Translation* t = nullptr;
    UINT size = 0;
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&t), &size) ||
        size < sizeof *t)
        return "(no translation)";
    // 80 characters hold the prefix, the eight hex digits and the names used here.
    char path[80];
    std::snprintf(path, sizeof path, "\\StringFileInfo\\%04x%04x\\%s", t->language, t->code_page, name);
    char* value = nullptr;
    if (!VerQueryValueA(block.data(), path, reinterpret_cast<void**>(&value), &size) || !value)
        return std::string("(no ") + path + ")";
    return value;
}

// The executable's directory with its trailing separator; with no separator, find_last_of gives
// npos and npos + 1 wraps to 0, leaving an empty string.
std::string module_dir() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of("\\/") + 1);
}

TEST(ProgramResources, VersionResourcesReadBack) {
    char self_path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(nullptr, self_path, MAX_PATH), 0u);
    struct Case {
        std::string file;
        DWORD file_type;
        const char* description;
        const char* original;
    };
    const Case cases[] = {
        {self_path, VFT_APP, "Quillmor", "quillmor.exe"},
        {module_dir() + "resources_version_probe.dll", VFT_DLL, "Quillmor version probe", "probe.dll"},
    };
    // high() and low() must match the two 32-bit halves of the fixed version fields, and text the
    // string values.
    const quillmor::testing::ProductVersion version = quillmor::testing::product_version();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        DWORD handle = 0;
        // The handle output is not needed; GetFileVersionInfoA ignores its handle argument, so 0
        // is passed.
        DWORD size = GetFileVersionInfoSizeA(c.file.c_str(), &handle);
        ASSERT_GT(size, 0u) << "GetFileVersionInfoSizeA: error " << GetLastError();
        std::vector<char> block(size);
        ASSERT_TRUE(GetFileVersionInfoA(c.file.c_str(), 0, size, block.data()));

        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT len = 0;
        ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
        ASSERT_GE(len, sizeof *fixed);
        // The fixed signature every VS_FIXEDFILEINFO carries, confirming that the block was found.
        EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
        EXPECT_EQ(fixed->dwFileVersionMS, version.high());
        EXPECT_EQ(fixed->dwFileVersionLS, version.low());
        EXPECT_EQ(fixed->dwProductVersionMS, version.high());
        EXPECT_EQ(fixed->dwProductVersionLS, version.low());
        EXPECT_EQ(fixed->dwFileType, c.file_type);

        EXPECT_EQ(version_string(block, "ProductName"), "Quillmor");
        EXPECT_EQ(version_string(block, "FileDescription"), c.description);
        EXPECT_EQ(version_string(block, "OriginalFilename"), c.original);
        EXPECT_EQ(version_string(block, "FileVersion"), version.text);
        EXPECT_EQ(version_string(block, "ProductVersion"), version.text);
    }
}

// Counts each name into the int that lParam points at; returning TRUE continues the enumeration.
BOOL CALLBACK count_name(HMODULE, LPCSTR, LPSTR, LONG_PTR count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

// Wine reports every process DPI-aware whatever its manifest says, so the
// manifest is checked as text. Its assembly version is the product's.
TEST(ProgramResources, ManifestIsNotDpiAwareAndAsksForNothingElse) {
    int manifests = 0;
    EnumResourceNamesA(self(), RT_MANIFEST, count_name, reinterpret_cast<LONG_PTR>(&manifests));
    EXPECT_EQ(manifests, 1) << "one application manifest";

    // ID 1 is the manifest resource ID of an application.
    HRSRC res = FindResourceA(self(), MAKEINTRESOURCEA(1), RT_MANIFEST);
    ASSERT_TRUE(res);
    const char* data = static_cast<const char*>(LockResource(LoadResource(self(), res)));
    ASSERT_TRUE(data);
    // Resource data has no terminator, so the length comes from SizeofResource.
    std::string manifest(data, SizeofResource(self(), res));
    EXPECT_NE(manifest.find("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">false"
                            "</dpiAware>"),
              std::string::npos)
        << manifest;
    EXPECT_NE(manifest.find("<assemblyIdentity type=\"win32\" name=\"Quillmor\" version=\"" +
                            quillmor::testing::product_version().text + "\"/>"),
              std::string::npos)
        << manifest;
    // None of these may appear anywhere in the manifest text.
    for (const char* absent : {"trustInfo", "requestedExecutionLevel", "Microsoft.Windows.Common-Controls"})
        EXPECT_EQ(manifest.find(absent), std::string::npos) << absent;
}

}  // namespace
