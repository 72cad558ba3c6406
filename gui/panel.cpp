// A panel: a plain container, with a bevel drawn inside its edge or none.
#include "gui/controls.h"
#include "gui/graphics.h"
#include "gui/window_classes.h"

namespace gui {

Panel::Panel(Container* parent, const Args& args) : bevel_(args.bevel) {
    CreateChild(parent, detail::kPanelClass, "", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, args.bounds);
    ApplyArgs(args);
}

RECT Panel::AlignArea() const {
    RECT r = Container::AlignArea();
    // Keeps aligned children off the one-pixel bevel; with no bevel the whole container area is
    // used.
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
        // The DC to draw into comes in wp: the face is filled over the whole client area first,
        // then the bevel is drawn over it.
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

} // namespace gui
