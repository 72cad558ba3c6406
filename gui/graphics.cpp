/*
 * Wraps GDI bitmaps and image lists. Bitmap owns a bitmap handle (a bottom-up 24-bit DIB section
 * it makes, or a loaded resource) and reads its size from that handle. ImageList stores opaque
 * images of one size. The drawing helpers paint the button face colour and draw a glyph whose
 * bottom-left colour is transparent. Each pixel read or write selects the bitmap into a temporary
 * memory DC through SelectGuard for the length of that call.
 */
#include "gui/graphics.h"

namespace gui {

namespace {
// A 24-bit DIB section of width x height, or null.
UniqueBitmap MakeDib(int width, int height) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = height; // bottom-up
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    return UniqueBitmap(::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
}
} // namespace

Bitmap::Bitmap(UniqueBitmap bmp) : bmp_(std::move(bmp)) {
    BITMAP info{};
    if (bmp_ && ::GetObjectA(bmp_.get(), sizeof info, &info)) {
        width_ = int(info.bmWidth);
        // A negative height marks a top-down DIB, so the stored height is the absolute value: -16
        // gives 16.
        height_ = int(info.bmHeight < 0 ? -info.bmHeight : info.bmHeight);
    }
}

Bitmap Bitmap::FromResource(HINSTANCE instance, int id) {
    // LR_CREATEDIBSECTION loads the resource as a DIB section. A failed load yields a null handle
    // and therefore an empty Bitmap.
    HANDLE h = ::LoadImageA(instance, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    return Bitmap(UniqueBitmap(static_cast<HBITMAP>(h)));
}

Bitmap Bitmap::Clone() const {
    Bitmap copy;
    if (Empty()) return copy;
    // The copy is always a fresh 24-bit DIB of the same size, whatever the source's format; BitBlt
    // converts the pixels.
    copy.SetSize(width_, height_);
    UniqueMemoryDC src(::CreateCompatibleDC(nullptr));
    UniqueMemoryDC dst(::CreateCompatibleDC(nullptr));
    if (!src || !dst || copy.Empty()) return copy;
    SelectGuard s(src.get(), bmp_.get());
    SelectGuard d(dst.get(), copy.bmp_.get());
    ::BitBlt(dst.get(), 0, 0, width_, height_, src.get(), 0, 0, SRCCOPY);
    return copy;
}

void Bitmap::SetSize(int width, int height, COLORREF fill) {
    bmp_ = MakeDib(width, height);
    // If the DIB cannot be made, width and height are set to 0.
    if (!bmp_) {
        width_ = height_ = 0;
        return;
    }
    width_ = width;
    height_ = height;
    UniqueMemoryDC dc(::CreateCompatibleDC(nullptr));
    UniqueBrush brush(::CreateSolidBrush(fill));
    // Without a DC or brush, the new bitmap keeps its size but is not filled.
    if (!dc || !brush) return;
    SelectGuard s(dc.get(), bmp_.get());
    RECT r{0, 0, width, height};
    ::FillRect(dc.get(), &r, brush.get());
}

COLORREF Bitmap::Pixel(int x, int y) const {
    if (Empty()) return CLR_INVALID;
    UniqueMemoryDC dc(::CreateCompatibleDC(nullptr));
    if (!dc) return CLR_INVALID;
    SelectGuard s(dc.get(), bmp_.get());
    // GetPixel returns CLR_INVALID for a point outside the bitmap.
    return ::GetPixel(dc.get(), x, y);
}

// --- ImageList --------------------------------------------------------------

ImageList::ImageList(int width, int height, UINT colour)
    // No ILC_MASK: every pixel of an image is opaque.
    : list_(::ImageList_Create(width, height, colour & ~UINT(ILC_MASK), 2, 2)), width_(width), height_(height) {}

int ImageList::Add(const Bitmap& bmp) {
    // -1 is also ImageList_Add's own failure result, so callers test for a single value.
    if (!list_ || bmp.Empty()) return -1;
    return ::ImageList_Add(list_.get(), bmp.Handle(), nullptr);
}

int ImageList::Count() const { return list_ ? ::ImageList_GetImageCount(list_.get()) : 0; }

void ImageList::Draw(int index, HDC dc, int x, int y) const {
    if (list_) ::ImageList_Draw(list_.get(), index, dc, x, y, ILD_NORMAL);
}

void ImageList::GetBitmap(int index, Bitmap& into) const {
    // The target is resized to the list's image size and overwritten by drawing the image onto it.
    into.SetSize(width_, height_);
    UniqueMemoryDC dc(::CreateCompatibleDC(nullptr));
    if (!dc || into.Empty()) return;
    SelectGuard s(dc.get(), into.Handle());
    Draw(index, dc.get(), 0, 0);
}

// --- Drawing ----------------------------------------------------------------

void FillFace(HDC dc, const RECT& r) { ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_BTNFACE)); }

// gdi32 only: a mask of the transparent colour, a copy of the glyph blacked
// out there, then dst = (dst AND mask) OR copy.
void DrawTransparent(HDC dst, const Bitmap& glyph, int x, int y) {
    const int w = glyph.Width(), h = glyph.Height();
    if (glyph.Empty() || w <= 0 || h <= 0) return;
    UniqueMemoryDC glyphDC(::CreateCompatibleDC(dst));
    UniqueMemoryDC maskDC(::CreateCompatibleDC(dst));
    UniqueMemoryDC copyDC(::CreateCompatibleDC(dst));
    UniqueBitmap mask(::CreateBitmap(w, h, 1, 1, nullptr));
    UniqueBitmap copy(::CreateCompatibleBitmap(dst, w, h));
    if (!glyphDC || !maskDC || !copyDC || !mask || !copy) return;
    SelectGuard g1(glyphDC.get(), glyph.Handle());
    SelectGuard g2(maskDC.get(), mask.get());
    SelectGuard g3(copyDC.get(), copy.get());

    // The bottom-left pixel of the glyph defines the transparent colour.
    COLORREF transparent = ::GetPixel(glyphDC.get(), 0, h - 1);
    // Colour to monochrome: pixels of the source's background colour become 1.
    ::SetBkColor(glyphDC.get(), transparent);
    ::BitBlt(maskDC.get(), 0, 0, w, h, glyphDC.get(), 0, 0, SRCCOPY);

    // Monochrome to colour: 0 bits take the text colour, 1 bits the background.
    ::BitBlt(copyDC.get(), 0, 0, w, h, glyphDC.get(), 0, 0, SRCCOPY);
    ::SetTextColor(copyDC.get(), RGB(0, 0, 0));
    ::SetBkColor(copyDC.get(), RGB(255, 255, 255));
    ::BitBlt(copyDC.get(), 0, 0, w, h, maskDC.get(), 0, 0, 0x00220326); // DSna: blacks out the transparent pixels

    // With black text and a white background, SRCAND keeps the destination where the mask is 1
    // (transparent) and blacks it out elsewhere. SRCPAINT then ORs in the copy, which is black at
    // the transparent pixels.
    COLORREF oldText = ::SetTextColor(dst, RGB(0, 0, 0));
    COLORREF oldBk = ::SetBkColor(dst, RGB(255, 255, 255));
    ::BitBlt(dst, x, y, w, h, maskDC.get(), 0, 0, SRCAND);
    ::BitBlt(dst, x, y, w, h, copyDC.get(), 0, 0, SRCPAINT);
    ::SetTextColor(dst, oldText);
    ::SetBkColor(dst, oldBk);
}

} // namespace gui
