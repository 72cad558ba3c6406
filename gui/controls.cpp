#include "gui/controls.h"

#include "gui/form.h"
#include "gui/internal.h"
#include "win/text.h"

#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace gui {

namespace {

void FillFace(HDC dc, const RECT& r) { ::FillRect(dc, &r, ::GetSysColorBrush(COLOR_BTNFACE)); }

// Draws `glyph` at (x, y) with every pixel of its bottom-left pixel's colour
// left out, so that what lies beneath shows through. gdi32 only: a mask of
// the transparent colour, a copy of the glyph blacked out there, then
// dst = (dst AND mask) OR copy.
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

    COLORREF transparent = ::GetPixel(glyphDC.get(), 0, h - 1);
    // Colour to monochrome: pixels of the source's background colour become 1.
    ::SetBkColor(glyphDC.get(), transparent);
    ::BitBlt(maskDC.get(), 0, 0, w, h, glyphDC.get(), 0, 0, SRCCOPY);

    // Monochrome to colour: 0 bits take the text colour, 1 bits the background.
    ::BitBlt(copyDC.get(), 0, 0, w, h, glyphDC.get(), 0, 0, SRCCOPY);
    ::SetTextColor(copyDC.get(), RGB(0, 0, 0));
    ::SetBkColor(copyDC.get(), RGB(255, 255, 255));
    ::BitBlt(copyDC.get(), 0, 0, w, h, maskDC.get(), 0, 0, 0x00220326); // DSna: blacks out the transparent pixels

    COLORREF oldText = ::SetTextColor(dst, RGB(0, 0, 0));
    COLORREF oldBk = ::SetBkColor(dst, RGB(255, 255, 255));
    ::BitBlt(dst, x, y, w, h, maskDC.get(), 0, 0, SRCAND);
    ::BitBlt(dst, x, y, w, h, copyDC.get(), 0, 0, SRCPAINT);
    ::SetTextColor(dst, oldText);
    ::SetBkColor(dst, oldBk);
}

} // namespace

// --- Panel ------------------------------------------------------------------

Panel::Panel(Container* parent, const Args& args) : bevel_(args.bevel) {
    CreateChild(parent, detail::kPanelClass, "", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, args.bounds);
    ApplyArgs(args);
}

RECT Panel::AlignArea() const {
    RECT r = Container::AlignArea();
    if (bevel_ != BevelKind::None) ::InflateRect(&r, -1, -1);
    return r;
}

LRESULT Panel::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    auto drawBevel = [this](HDC dc) {
        if (bevel_ == BevelKind::None) return;
        RECT r;
        ::GetClientRect(hwnd_, &r);
        ::DrawEdge(dc, &r, bevel_ == BevelKind::Lowered ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    };
    switch (msg) {
    case WM_PAINT: {
        PaintScope ps(hwnd_);
        drawBevel(ps.dc());
        return 0;
    }
    case WM_PRINTCLIENT: {
        RECT r;
        ::GetClientRect(hwnd_, &r);
        FillFace(reinterpret_cast<HDC>(wp), r);
        drawBevel(reinterpret_cast<HDC>(wp));
        return 0;
    }
    default:
        return Container::HandleMessage(msg, wp, lp);
    }
}

// --- GroupBox ---------------------------------------------------------------

GroupBox::GroupBox(Container* parent, const Args& args) {
    // A group box does not pass its children's notifications on by itself:
    // the subclass (Container::HandleMessage) reflects them.
    CreateChild(parent, "BUTTON", args.caption, BS_GROUPBOX | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, args.bounds);
    ApplyArgs(args);
}

LRESULT GroupBox::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_ERASEBKGND) {
        RECT r;
        ::GetClientRect(hwnd_, &r);
        FillFace(reinterpret_cast<HDC>(wp), r);
        return 1;
    }
    return Container::HandleMessage(msg, wp, lp);
}

// --- Label ------------------------------------------------------------------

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

LRESULT Label::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) { return Control::HandleMessage(msg, wp, lp); }

void Label::OnCommand(WORD code) {
    if (code == STN_CLICKED) detail::Fire(onClick);
}

HBRUSH Label::OnCtlColor(HDC dc) {
    ::SetTextColor(dc, color_ != CLR_INVALID ? color_ : ::GetSysColor(COLOR_WINDOWTEXT));
    ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
    ::SetBkMode(dc, TRANSPARENT);
    return ::GetSysColorBrush(COLOR_BTNFACE);
}

// --- Bevel ------------------------------------------------------------------

Bevel::Bevel(Container* parent, const Args& args) {
    CreateChild(parent, detail::kBevelClass, "", 0, 0, args.bounds);
    ApplyArgs(args);
    // The frame alone is the window, so the controls it surrounds stay uncovered.
    RECT r;
    ::GetClientRect(hwnd_, &r);
    HandleMessage(WM_SIZE, 0, MAKELPARAM(r.right, r.bottom));
}

LRESULT Bevel::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_NCHITTEST:
        return HTTRANSPARENT;
    case WM_ERASEBKGND:
        return 1;
    case WM_SIZE: {
        int w = LOWORD(lp), h = HIWORD(lp);
        UniqueRegion outer(::CreateRectRgn(0, 0, w, h));
        UniqueRegion inner(::CreateRectRgn(1, 1, std::max(1, w - 1), std::max(1, h - 1)));
        if (outer && inner && w > 2 && h > 2) {
            ::CombineRgn(outer.get(), outer.get(), inner.get(), RGN_DIFF);
            if (::SetWindowRgn(hwnd_, outer.get(), TRUE)) outer.release(); // Windows owns it now
        }
        return 0;
    }
    case WM_PAINT:
    case WM_PRINTCLIENT: {
        auto draw = [this](HDC dc) {
            RECT r;
            ::GetClientRect(hwnd_, &r);
            ::DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
        };
        if (msg == WM_PRINTCLIENT) {
            draw(reinterpret_cast<HDC>(wp));
        } else {
            PaintScope ps(hwnd_);
            draw(ps.dc());
        }
        return 0;
    }
    default:
        return Control::HandleMessage(msg, wp, lp);
    }
}

// --- Edit -------------------------------------------------------------------

Edit::Edit(Container* parent, const Args& args) : lastText_(args.text) {
    CreateChild(parent, "EDIT", args.text, ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, args.bounds);
    ApplyArgs(args);
}

void Edit::SetText(const std::string& text) {
    Control::SetText(text);
    CheckChange(); // whether or not the edit control announced it
}

void Edit::OnCommand(WORD code) {
    if (code == EN_CHANGE) CheckChange();
}

void Edit::CheckChange() {
    std::string now = Text();
    if (now == lastText_) return;
    lastText_ = std::move(now);
    detail::Fire(onChange);
}

// --- BitButton --------------------------------------------------------------

BitButton::BitButton(Container* parent, const Args& args)
    : kind_(args.kind), default_(args.isDefault || args.kind == Kind::Ok), cancel_(args.isCancel),
      captionShown_(args.captionShown), modalResult_(args.modalResult) {
    std::string caption = args.caption;
    if (kind_ == Kind::Close) {
        if (caption.empty()) caption = "&Close";
    } else if (kind_ == Kind::Ok) {
        if (caption.empty()) caption = "OK";
        if (modalResult_ == mrNone) modalResult_ = mrOk;
    }
    glyph_ = args.glyph.Clone();
    CreateChild(parent, "BUTTON", caption, BS_OWNERDRAW | WS_TABSTOP, 0, args.bounds);
    ApplyArgs(args);
    if (Form* f = ParentForm()) {
        if (default_) f->SetDefaultButton(this);
        if (cancel_) f->SetCancelButton(this);
    }
}

void BitButton::SetGlyph(const Bitmap& glyph) {
    glyph_ = glyph.Clone();
    RedrawGlyph();
}

void BitButton::RedrawGlyph() {
    if (hwnd_) ::InvalidateRect(hwnd_, nullptr, FALSE);
}

void BitButton::Click() {
    Form* form = ParentForm();
    if (kind_ == Kind::Close && form) {
        form->Close();
    } else if (modalResult_ != mrNone && form) {
        form->SetModalResult(modalResult_);
    }
    detail::Fire(onClick);
}

void BitButton::OnCommand(WORD code) {
    if (code == BN_CLICKED) Click();
}

LRESULT BitButton::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_ERASEBKGND) return 1; // the face is drawn whole in WM_DRAWITEM
    return Control::HandleMessage(msg, wp, lp);
}

bool BitButton::OnDrawItem(DRAWITEMSTRUCT* dis) {
    Paint(dis->hDC, dis->rcItem, (dis->itemState & ODS_SELECTED) != 0, (dis->itemState & ODS_FOCUS) != 0,
          (dis->itemState & ODS_DISABLED) != 0);
    return true;
}

void BitButton::Paint(HDC dc, const RECT& rc, bool pressed, bool focused, bool disabled) const {
    RECT r = rc;
    FillFace(dc, r);
    if (default_ || focused) {
        // The button that Enter clicks wears the thick frame.
        ::FrameRect(dc, &r, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        ::InflateRect(&r, -1, -1);
    }
    ::DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));

    RECT content = r;
    ::InflateRect(&content, -2, -2);
    if (pressed) ::OffsetRect(&content, 1, 1);

    const std::string caption = captionShown_ ? Text() : std::string();
    // The font the button was given, known without asking the window: a
    // button with a hint takes every message through the tooltip's
    // subclass, and under Wine that costs a round trip to its server each.
    HFONT font = SharedFont(Font());
    SelectGuard sel(dc, font ? static_cast<HGDIOBJ>(font) : ::GetStockObject(DEFAULT_GUI_FONT));
    RECT textSize{0, 0, 0, 0};
    if (!caption.empty()) ::DrawTextA(dc, caption.c_str(), -1, &textSize, DT_CALCRECT | DT_SINGLELINE);
    const int tw = int(textSize.right), th = int(textSize.bottom);
    const int gw = glyph_.Empty() ? 0 : glyph_.Width(), gh = glyph_.Empty() ? 0 : glyph_.Height();
    const int spacing = (gw && tw) ? 4 : 0;
    const int cw = int(content.right - content.left), ch = int(content.bottom - content.top);
    int x = int(content.left) + (cw - (gw + spacing + tw)) / 2;

    if (gw) DrawTransparent(dc, glyph_, x, int(content.top) + (ch - gh) / 2);
    if (tw) {
        RECT tr{x + gw + spacing, int(content.top) + (ch - th) / 2, x + gw + spacing + tw,
                int(content.top) + (ch - th) / 2 + th};
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, ::GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
        ::DrawTextA(dc, caption.c_str(), -1, &tr, DT_SINGLELINE | DT_LEFT | DT_TOP);
    }
    if (focused) {
        RECT f = r;
        ::InflateRect(&f, -3, -3);
        ::DrawFocusRect(dc, &f);
    }
}

// --- ListView ---------------------------------------------------------------

namespace {

// Holds a list's drawing back while its rows change, then has it drawn once,
// frame and header included, at the next paint. Without it a scroll bar that
// comes with the count is drawn at once, and again as the list lays itself
// out for it, each time outside any paint. The list's own WM_SETREDRAW keeps
// it from laying out and invalidating; the system's handling of that message
// (DefWindowProc), which not every list view passes it on to, keeps the
// window from drawing. A hidden list draws nothing anyway, and stays hidden.
class DrawingHeld {
public:
    explicit DrawingHeld(HWND list)
        : list_((::GetWindowLongA(list, GWL_STYLE) & WS_VISIBLE) ? list : nullptr) {
        if (!list_) return;
        ::SendMessageA(list_, WM_SETREDRAW, FALSE, 0);
        ::DefWindowProcA(list_, WM_SETREDRAW, FALSE, 0);
    }
    ~DrawingHeld() {
        if (!list_) return;
        // The list catches up on its layout and scroll bars while it cannot
        // draw yet, and is drawn whole at the next paint.
        ::SendMessageA(list_, WM_SETREDRAW, TRUE, 0);
        ::DefWindowProcA(list_, WM_SETREDRAW, TRUE, 0);
        ::RedrawWindow(list_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
    DrawingHeld(const DrawingHeld&) = delete;
    DrawingHeld& operator=(const DrawingHeld&) = delete;

private:
    HWND list_;
};

} // namespace

ListView::ListView(Container* parent, const Args& args) : ownerData_(args.ownerData) {
    CreateChild(parent, WC_LISTVIEWA, "",
                LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER | (ownerData_ ? LVS_OWNERDATA : 0),
                WS_EX_CLIENTEDGE, args.bounds);
    int index = 0;
    for (const Column& c : args.columns) {
        LVCOLUMNA col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        col.cx = c.width;
        col.pszText = const_cast<char*>(c.caption.c_str());
        col.iSubItem = index;
        ::SendMessageA(hwnd_, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&col));
        ++index;
    }
    ApplyArgs(args);
}

void ListView::AddItem(const std::string& caption, const std::string& subItem) {
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    // Past the last row appends, without asking the control for its count first.
    item.iItem = INT_MAX;
    item.pszText = const_cast<char*>(caption.c_str());
    auto row = ::SendMessageA(hwnd_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    if (row < 0) return;
    LVITEMA sub{};
    sub.iSubItem = 1;
    sub.pszText = const_cast<char*>(subItem.c_str());
    ::SendMessageA(hwnd_, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&sub));
}

bool ListView::SetRows(int count, RowText text) {
    if (!hwnd_) return false;
    DrawingHeld held(hwnd_);
    DeleteAll();
    if (!ownerData_ || count < 0 || count > kMaxOwnerDataRows) return false;
    text_ = std::move(text);
    if (!::SendMessageA(hwnd_, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), 0)) {
        text_ = nullptr;
        return false;
    }
    return true;
}

void ListView::Clear() {
    if (!hwnd_) return;
    // A list that holds no rows is left as it is, drawn or not.
    if (Count() == 0) return DeleteAll();
    DrawingHeld held(hwnd_);
    DeleteAll();
}

void ListView::DeleteAll() {
    ::SendMessageA(hwnd_, LVM_DELETEALLITEMS, 0, 0);
    // Only once the list has no rows left to ask for.
    text_ = nullptr;
}

namespace {

// Copies `text` into the buffer that the list gave, cut to fit, always
// zero-terminated: the list reads it at once, so nothing of ours need live on.
void CopyInto(const std::string& text, char* into, int size) {
    if (!into || size <= 0) return;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(into, text.data(), n);
    into[n] = '\0';
}

// The same for a list that asks in UTF-16: the 8-bit text is in the ANSI
// code page, as the text of a row added with LVM_SETITEMTEXTA would be.
void CopyInto(const std::string& text, wchar_t* into, int size) {
    if (!into || size <= 0) return;
    const std::wstring wide = quillmor::win::Widen(CP_ACP, text);
    const std::size_t n = std::min(wide.size(), static_cast<std::size_t>(size) - 1);
    std::wmemcpy(into, wide.data(), n);
    into[n] = L'\0';
}

} // namespace

LRESULT ListView::OnNotify(NMHDR* hdr) {
    if (!ownerData_ || !text_) return hdr->code == LVN_ODFINDITEMA || hdr->code == LVN_ODFINDITEMW ? -1 : 0;
    switch (hdr->code) {
    case LVN_GETDISPINFOA: {
        LVITEMA& item = reinterpret_cast<NMLVDISPINFOA*>(hdr)->item;
        if (item.mask & LVIF_TEXT) CopyInto(text_(item.iItem, item.iSubItem), item.pszText, item.cchTextMax);
        return 0;
    }
    case LVN_GETDISPINFOW: {
        LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(hdr)->item;
        if (item.mask & LVIF_TEXT) CopyInto(text_(item.iItem, item.iSubItem), item.pszText, item.cchTextMax);
        return 0;
    }
    case LVN_ODFINDITEMA:
    case LVN_ODFINDITEMW: {
        // Typing in the list looks for a row by its first column, as a list
        // that holds its rows does: from the row given, then from the top.
        int start = 0;
        UINT flags = 0;
        std::string key;
        if (hdr->code == LVN_ODFINDITEMA) {
            const auto* find = reinterpret_cast<NMLVFINDITEMA*>(hdr);
            start = find->iStart;
            flags = find->lvfi.flags;
            if (find->lvfi.psz) key = find->lvfi.psz;
        } else {
            const auto* find = reinterpret_cast<NMLVFINDITEMW*>(hdr);
            start = find->iStart;
            flags = find->lvfi.flags;
            key = find->lvfi.psz ? quillmor::win::Narrow(CP_ACP, find->lvfi.psz) : std::string();
        }
        if (!(flags & (LVFI_STRING | LVFI_PARTIAL))) return -1;
        const int count = Count();
        if (start < 0 || start >= count) start = 0;
        const int rows = (flags & LVFI_WRAP) ? count : count - start;
        for (int k = 0; k < rows; ++k) {
            const int row = (start + k) % count;
            std::string caption = text_(row, 0);
            if (flags & LVFI_PARTIAL) caption.resize(std::min(caption.size(), key.size()));
            if (quillmor::win::SameTextIgnoringCase(caption, key)) return row;
        }
        return -1;
    }
    default:
        return 0;
    }
}

int ListView::Count() const { return static_cast<int>(::SendMessageA(hwnd_, LVM_GETITEMCOUNT, 0, 0)); }

std::string ListView::ItemText(int row, int column) const {
    std::vector<char> buffer(1024, '\0');
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = buffer.data();
    item.cchTextMax = static_cast<int>(buffer.size());
    auto n = ::SendMessageA(hwnd_, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return std::string(buffer.data(), static_cast<size_t>(std::max<LRESULT>(0, n)));
}

// --- StatusBar --------------------------------------------------------------

StatusBar::StatusBar(Container* parent, const Args& args) {
    // Our layout places it (docked at the bottom), not the control itself.
    CreateChild(parent, STATUSCLASSNAMEA, "", SBARS_SIZEGRIP | CCS_NORESIZE | CCS_NOPARENTALIGN, 0, args.bounds);
    ::SendMessageA(hwnd_, SB_SIMPLE, TRUE, 0);
    ControlArgs placed = args;
    if (placed.dock == Dock::None) placed.dock = Dock::Bottom;
    ApplyArgs(placed);
}

} // namespace gui
