// Containers: the controls that hold others, in the tab order of their
// children, reflecting the children's notifications back to them.
#include "gui/control.h"

#include <climits>
#include <vector>

namespace gui {

Container::~Container() {
    for (Control* c : children_) c->parent_ = nullptr;
}

void Container::AddChild(Control* c) { children_.push_back(c); }

void Container::RemoveChild(Control* c) { std::erase(children_, c); }

void Container::PlaceInTabOrder(Control* c) {
    // The others stand in their tab order already: c goes right after the
    // one that comes last before it in that order (equal orders keep creation
    // order), with one move instead of one per child.
    // c was just made, and a window just made stands below its siblings:
    // when it comes last in the order as well, it is in its place already.
    if (!c->hwnd_) return;
    // A control that Tab never stops at and that holds none that it does (a
    // label, a status bar) has no place in the order: it stays where it was
    // made, and costs no move.
    if (!(::GetWindowLongA(c->hwnd_, GWL_STYLE) & WS_TABSTOP) && !dynamic_cast<Container*>(c)) return;
    HWND after = HWND_TOP;
    int afterOrder = INT_MIN;
    bool beforeC = true; // o was created before c
    bool last = true;    // no sibling comes after c in the order
    for (Control* o : children_) {
        if (o == c) {
            beforeC = false;
            continue;
        }
        if (!o->hwnd_) continue;
        const bool precedes = o->tabOrder_ < c->tabOrder_ || (o->tabOrder_ == c->tabOrder_ && beforeC);
        if (!precedes) last = false;
        // Of those, the last in the order: the highest tab order, the last created among equals.
        if (precedes && o->tabOrder_ >= afterOrder) {
            after = o->hwnd_;
            afterOrder = o->tabOrder_;
        }
    }
    if (last) return;
    ::SetWindowPos(c->hwnd_, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

LRESULT Container::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    if (Reflect(msg, wp, lp, &result)) return result;
    if (msg == WM_SIZE) {
        LRESULT r = DefaultProc(msg, wp, lp);
        if (wp != SIZE_MINIMIZED) Realign();
        return r;
    }
    return Control::HandleMessage(msg, wp, lp);
}

bool Container::Reflect(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    auto child = [this](HWND h) -> Control* {
        Control* c = FromHandle(h);
        return c && c->parent_ == this ? c : nullptr;
    };
    switch (msg) {
    case WM_COMMAND:
        if (Control* c = child(reinterpret_cast<HWND>(lp))) {
            c->OnCommand(HIWORD(wp));
            *result = 0;
            return true;
        }
        return false;
    case WM_NOTIFY: {
        auto* hdr = reinterpret_cast<NMHDR*>(lp);
        if (Control* c = hdr ? child(hdr->hwndFrom) : nullptr) {
            *result = c->OnNotify(hdr);
            return true;
        }
        return false;
    }
    case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        if (dis && dis->CtlType != ODT_MENU)
            if (Control* c = child(dis->hwndItem); c && c->OnDrawItem(dis)) {
                *result = TRUE;
                return true;
            }
        return false;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORLISTBOX:
        if (Control* c = child(reinterpret_cast<HWND>(lp)))
            if (HBRUSH b = c->OnCtlColor(reinterpret_cast<HDC>(wp))) {
                *result = reinterpret_cast<LRESULT>(b);
                return true;
            }
        return false;
    default:
        return false;
    }
}

} // namespace gui
