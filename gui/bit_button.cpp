// A bitmap button: an owner-drawn push button with a glyph and a caption.
#include "gui/controls.h"
#include "gui/fire.h"
#include "gui/form.h"
#include "gui/graphics.h"

#include <string>

namespace gui {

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
    // A window not shown yet is drawn whole when it is.
    if (hwnd_ && ::IsWindowVisible(hwnd_)) ::InvalidateRect(hwnd_, nullptr, FALSE);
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
    // window that a comctl32 subclass was put on costs a round trip to
    // Wine's server for every message.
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

} // namespace gui
