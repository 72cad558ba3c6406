// A label: the system's static text on one line, sized to its text unless fixed.
#include "gui/controls.h"
#include "gui/fire.h"

#include <algorithm>
#include <string>

namespace gui {

Label::Label(Container* parent, const Args& args)
    : color_(args.color != CLR_INVALID ? args.color : args.font.color), autoSize_(args.autoSize) {
    CreateChild(parent, "STATIC", args.caption, SS_LEFTNOWORDWRAP | SS_NOPREFIX | SS_NOTIFY, 0, args.bounds);
    if (!(args.font == FontSpec{})) SetFont(args.font);
    if (autoSize_) AutoSize();
    ApplyArgs(args);
}

void Label::SetText(const std::string& text) {
    Control::SetText(text);
    if (autoSize_) AutoSize();
}

void Label::AutoSize() {
    // Measured in a memory DC of the screen, which the window's font gives
    // the same extents as the window's own DC, without asking Wine's server
    // for the window's visible region.
    UniqueMemoryDC dc(::CreateCompatibleDC(nullptr));
    if (!dc) return;
    auto font = reinterpret_cast<HGDIOBJ>(::SendMessageA(hwnd_, WM_GETFONT, 0, 0));
    SelectGuard sel(dc.get(), font ? font : ::GetStockObject(SYSTEM_FONT));
    std::string text = Text();
    SIZE size{};
    ::GetTextExtentPoint32A(dc.get(), text.c_str(), static_cast<int>(text.size()), &size);
    TEXTMETRICA tm{};
    ::GetTextMetricsA(dc.get(), &tm);
    Bounds b = GetBounds();
    b.width = int(size.cx);
    b.height = int(std::max(size.cy, tm.tmHeight));
    SetBounds(b);
}

void Label::OnCommand(WORD code) {
    if (code == STN_CLICKED) detail::Fire(onClick);
}

HBRUSH Label::OnCtlColor(HDC dc) {
    ::SetTextColor(dc, color_ != CLR_INVALID ? color_ : ::GetSysColor(COLOR_WINDOWTEXT));
    ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
    ::SetBkMode(dc, TRANSPARENT);
    return ::GetSysColorBrush(COLOR_BTNFACE);
}

} // namespace gui
