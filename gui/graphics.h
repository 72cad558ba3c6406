// Bitmaps, the image list, and the drawing that controls share: the button
// face and a glyph with its transparent colour left out.
#pragma once

#include "gui/handles.h"

#include <windows.h>
#include <commctrl.h>

namespace gui {

// An owned device-dependent bitmap (a DIB section in 24-bit colour when made here).
class Bitmap {
public:
    Bitmap() = default;
    explicit Bitmap(UniqueBitmap bmp);
    // Loads a bitmap resource of this module.
    static Bitmap FromResource(HINSTANCE instance, int id);

    Bitmap(Bitmap&&) noexcept = default;
    Bitmap& operator=(Bitmap&&) noexcept = default;
    // A copy of the pixels in a bitmap of its own.
    Bitmap Clone() const;

    // Makes the bitmap width x height pixels, 24-bit, filled with `fill`.
    void SetSize(int width, int height, COLORREF fill = RGB(255, 255, 255));
    HBITMAP Handle() const { return bmp_.get(); }
    bool Empty() const { return !bmp_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Colour of one pixel; the bottom-left pixel is the transparent colour of a glyph.
    COLORREF Pixel(int x, int y) const;

private:
    UniqueBitmap bmp_;
    int width_ = 0, height_ = 0;
};

// A list of equally sized images, without a mask: every pixel is opaque.
class ImageList {
public:
    // `colour` is the colour format of ImageList_Create (ILC_COLOR16,
    // ILC_COLOR24, ...): images added are converted to it.
    ImageList(int width, int height, UINT colour);
    ImageList(const ImageList&) = delete;
    ImageList& operator=(const ImageList&) = delete;

    // Adds a copy of the bitmap; returns its index.
    int Add(const Bitmap& bmp);
    int Count() const;
    // Draws image `index` at (x, y) in the normal, enabled style.
    void Draw(int index, HDC dc, int x, int y) const;
    // Copying image i into a bitmap: the bitmap becomes width x height and
    // holds exactly image i.
    void GetBitmap(int index, Bitmap& into) const;
    HIMAGELIST Handle() const { return list_.get(); }

private:
    UniqueImageList list_;
    int width_, height_;
};

// Fills `r` with the colour of a button's face.
void FillFace(HDC dc, const RECT& r);

// Draws `glyph` at (x, y) with every pixel of its bottom-left pixel's colour
// left out, so that what lies beneath shows through.
void DrawTransparent(HDC dst, const Bitmap& glyph, int x, int y);

} // namespace gui
