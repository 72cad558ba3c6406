// The layout engine: where a control stands, and how the controls of a
// container follow its size - docked to a side or filling what the docked
// ones leave, or keeping their distances to the anchored edges.
#include "gui/control.h"
#include "gui/form.h"

#include <algorithm>

namespace gui {

void Control::SetBounds(const Bounds& b) {
    Place(b);
    RecordMargins();
}

void Control::Place(const Bounds& b) {
    // A window that stands there already is left alone: under Wine every
    // move is a round trip to its server, and a layout places most of its
    // controls where they are.
    if (hwnd_ && GetBounds() != b)
        ::SetWindowPos(hwnd_, nullptr, b.left, b.top, b.width, b.height, SWP_NOZORDER | SWP_NOACTIVATE);
}

Bounds Control::GetBounds() const {
    Bounds b;
    if (!hwnd_) return b;
    RECT r;
    ::GetWindowRect(hwnd_, &r);
    HWND parent = ::GetParent(hwnd_);
    if (parent && (::GetWindowLongA(hwnd_, GWL_STYLE) & WS_CHILD))
        ::MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    b.left = int(r.left);
    b.top = int(r.top);
    b.width = int(r.right - r.left);
    b.height = int(r.bottom - r.top);
    return b;
}

void Control::RecordMargins() {
    if (!parent_ || !parent_->Handle() || !hwnd_) return;
    RECT pr;
    ::GetClientRect(parent_->Handle(), &pr);
    Bounds b = GetBounds();
    rightMargin_ = int(pr.right) - (b.left + b.width);
    bottomMargin_ = int(pr.bottom) - (b.top + b.height);
}

void Control::SetDock(Dock d) {
    // An undocked control that stays undocked changes no one's place: its
    // anchors keep it where its recorded margins already put it.
    const bool moves = d != Dock::None || dock_ != Dock::None;
    dock_ = d;
    if (parent_ && moves) parent_->Realign();
}

RECT Container::AlignArea() const {
    RECT r{};
    if (hwnd_) ::GetClientRect(hwnd_, &r);
    return r;
}

void Container::RealignTree() {
    Realign();
    for (Control* c : children_)
        if (auto* child = dynamic_cast<Container*>(c)) child->RealignTree();
}

void Container::Realign() {
    if (!hwnd_) return;
    // A form that is still being made lays itself out once, when whole.
    if (const Form* f = ParentForm(); f && f->LayoutHeld()) return;
    RECT ra = AlignArea();
    RECT rc;
    ::GetClientRect(hwnd_, &rc);
    struct Box {
        int left, top, right, bottom;
    };
    Box area{int(ra.left), int(ra.top), int(ra.right), int(ra.bottom)};
    Box client{int(rc.left), int(rc.top), int(rc.right), int(rc.bottom)};
    auto height = [](Control* c) { return c->GetBounds().height; };
    for (Control* c : children_)
        if (c->dock_ == Dock::Top) {
            int h = height(c);
            c->Place({area.left, area.top, area.right - area.left, h});
            area.top += h;
        }
    for (Control* c : children_)
        if (c->dock_ == Dock::Bottom) {
            int h = height(c);
            area.bottom -= h;
            c->Place({area.left, area.bottom, area.right - area.left, h});
        }
    for (Control* c : children_)
        if (c->dock_ == Dock::Fill)
            c->Place({area.left, area.top, std::max(0, area.right - area.left),
                      std::max(0, area.bottom - area.top)});
    for (Control* c : children_) {
        if (c->dock_ != Dock::None) continue;
        const Anchors& a = c->anchors_;
        if (!a.right && !a.bottom) continue;
        Bounds b = c->GetBounds();
        if (a.right) {
            int right = client.right - c->rightMargin_;
            if (a.left) b.width = std::max(0, right - b.left);
            else b.left = right - b.width;
        }
        if (a.bottom) {
            int bottom = client.bottom - c->bottomMargin_;
            if (a.top) b.height = std::max(0, bottom - b.top);
            else b.top = bottom - b.height;
        }
        c->Place(b);
    }
}

} // namespace gui
