// A bevel: a lowered frame whose window is the frame alone.
#include "gui/controls.h"
#include "gui/window_classes.h"

#include <algorithm>

namespace gui {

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

} // namespace gui
