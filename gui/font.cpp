/*
 * Turns a FontSpec into the LOGFONTA that Windows makes fonts from, and keeps a process-wide cache
 * of the fonts made, matched by face, height, boldness and underline.
 */
#include "gui/font.h"

#include "gui/handles.h"

#include <utility>
#include <vector>

namespace gui {

LOGFONTA ToLogFont(const FontSpec& font) {
    LOGFONTA lf{};
    // A negative height asks Windows for a character height rather than a cell height: 11 becomes
    // -11.
    lf.lfHeight = -font.height;
    lf.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
    lf.lfUnderline = font.underline ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
    lstrcpynA(lf.lfFaceName, font.face.c_str(), LF_FACESIZE);
    return lf;
}

HFONT SharedFont(const FontSpec& font) {
    static std::vector<std::pair<FontSpec, UniqueFont>> made;
    // Colour is left out of the match because it is not part of an HFONT.
    auto same = [&font](const FontSpec& f) {
        return f.face == font.face && f.height == font.height && f.bold == font.bold &&
               f.underline == font.underline;
    };
    for (const auto& [madeFont, handle] : made)
        if (same(madeFont)) return handle.get();
    const LOGFONTA lf = ToLogFont(font);
    UniqueFont handle(::CreateFontIndirectA(&lf));
    // A failure is not cached, so the next call for the same description tries again.
    if (!handle) return nullptr;
    made.emplace_back(font, std::move(handle));
    return made.back().second.get();
}

} // namespace gui
