// A window font as this layer describes it, and the LOGFONT Windows makes it from.
#pragma once

#include <windows.h>

#include <string>

namespace gui {

// The window font of a control: "MS Sans Serif", character height in pixels.
struct FontSpec {
    std::string face = "MS Sans Serif";
    int height = 11; // 8 points at 96 dpi
    bool bold = false;
    bool underline = false;
    COLORREF color = CLR_INVALID; // CLR_INVALID: the system window-text colour
    bool operator==(const FontSpec&) const = default;
};

// `font` as CreateFontIndirect takes it: a character height (not a cell
// height), the default character set, every other choice left to Windows.
LOGFONTA ToLogFont(const FontSpec& font);

// The one font of that description (its colour aside) for the whole process:
// made on first use and kept until the process ends, so that the controls
// that share a description share one font. Null when Windows cannot make it.
HFONT SharedFont(const FontSpec& font);

} // namespace gui
