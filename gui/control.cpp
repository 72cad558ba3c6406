#include "gui/control.h"

#include "gui/application.h"
#include "gui/form.h"
#include "gui/graphics.h"

#include <algorithm>
#include <climits>
#include <unordered_map>
#include "win/failure.h"

namespace gui {

namespace {
// What the layer knows of each of its windows: the object bound to it (null
// once the object has gone first) and the procedure beneath ours. A table of
// the process rather than a property of the window: a property is asked of
// the window manager, and under Wine every such question is a round trip to
// its server, on every message. The windows of this layer are made and used
// on the GUI thread alone.
struct Binding {
    Control* object;
    WNDPROC original;
    bool unicode;
};

std::unordered_map<HWND, Binding>& Bindings() {
    // Never destroyed: a window that goes during the program's exit, after
    // the statics have gone, still finds its entry.
    static auto* table = new std::unordered_map<HWND, Binding>;
    return *table;
}

LRESULT CallOriginal(const Binding& b, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    return b.unicode ? ::CallWindowProcW(b.original, hwnd, msg, wp, lp)
                     : ::CallWindowProcA(b.original, hwnd, msg, wp, lp);
}

// The window's procedure as seen in its own character set: our own, when
// nothing was put on top of it.
LONG_PTR TopProc(HWND hwnd, bool unicode) {
    return unicode ? ::GetWindowLongPtrW(hwnd, GWLP_WNDPROC) : ::GetWindowLongPtrA(hwnd, GWLP_WNDPROC);
}

LONG_PTR SetTopProc(HWND hwnd, bool unicode, LONG_PTR proc) {
    return unicode ? ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, proc) : ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, proc);
}

int NextControlId() {
    // Child window ids; menu commands live far above them (see menu.cpp).
    static int next = 100;
    if (next >= 0x4000) next = 100;
    return next++;
}
} // namespace

Control::~Control() {
    if (parent_) parent_->RemoveChild(this);
    if (HWND h = hwnd_) {
        // From here on the window's messages go past this half-destroyed
        // object, down its chain of procedures.
        Detach();
        ::DestroyWindow(h);
    }
}

Control* Control::FromHandle(HWND hwnd) {
    if (!hwnd) return nullptr;
    auto& table = Bindings();
    auto it = table.find(hwnd);
    return it == table.end() ? nullptr : it->second.object;
}

Form* Control::ParentForm() {
    Control* c = this;
    while (c) {
        if (auto* f = dynamic_cast<Form*>(c)) return f;
        c = c->parent_;
    }
    return nullptr;
}

void Control::Attach(HWND hwnd) {
    hwnd_ = hwnd;
    // Our procedure takes the messages in the character set the window
    // already takes them in, so that the procedure beneath gets them as before.
    unicode_ = ::IsWindowUnicode(hwnd) != FALSE;
    original_ = reinterpret_cast<WNDPROC>(SetTopProc(hwnd, unicode_, reinterpret_cast<LONG_PTR>(&WindowProc)));
    Bindings()[hwnd] = Binding{this, original_, unicode_};
}

void Control::Detach() {
    if (!hwnd_) return;
    auto& table = Bindings();
    if (auto it = table.find(hwnd_); it != table.end()) {
        // Our procedure steps out of the window's chain only from its top.
        // Beneath one put on later (a tooltip's), it stays and passes every
        // message down until the window goes.
        if (TopProc(hwnd_, unicode_) == reinterpret_cast<LONG_PTR>(&WindowProc)) {
            SetTopProc(hwnd_, unicode_, reinterpret_cast<LONG_PTR>(original_));
            table.erase(it);
        } else {
            it->second.object = nullptr;
        }
    }
    hwnd_ = nullptr;
}

void Control::CreateChild(Container* parent, const char* className, const std::string& text, DWORD style,
                          DWORD exStyle, const Bounds& b) {
    parent_ = parent;
    if (parent) font_ = parent->Font();
    int id = NextControlId();
    HWND h = ::CreateWindowExA(exStyle, className, text.c_str(), style | WS_CHILD | WS_VISIBLE, b.left, b.top,
                               b.width, b.height, parent ? parent->Handle() : nullptr,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               Application::Get().Instance(), nullptr);
    if (!h) throw quillmor::win::Failure(std::string("Cannot create a window of class ") + className);
    Attach(h);
    // A window just made paints whole when first shown: no redraw yet.
    ApplyFont(false);
    // Its margins are recorded once it has its arguments (ApplyArgs).
    if (parent) parent->AddChild(this);
}

void Control::ApplyArgs(const ControlArgs& args) {
    anchors_ = args.anchors;
    RecordMargins();
    tabOrder_ = args.tabOrder;
    if (parent_) parent_->PlaceInTabOrder(this);
    SetDock(args.dock);
    if (!args.hint.empty()) SetHint(args.hint);
    tag = args.tag;
}

LRESULT CALLBACK Control::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto& table = Bindings();
    auto it = table.find(hwnd);
    if (it == table.end())
        return ::IsWindowUnicode(hwnd) ? ::DefWindowProcW(hwnd, msg, wp, lp) : ::DefWindowProcA(hwnd, msg, wp, lp);
    // A copy: the entry goes when the window does, during this call.
    const Binding b = it->second;
    Control* c = b.object;
    if (msg == WM_NCDESTROY) {
        // The window goes away before its object: the object forgets it.
        // No message of this window comes after this one.
        if (c && c->hwnd_ == hwnd) c->Detach();
        table.erase(hwnd);
        return CallOriginal(b, hwnd, msg, wp, lp);
    }
    if (!c || c->hwnd_ != hwnd) return CallOriginal(b, hwnd, msg, wp, lp);
    if (msg == WM_SETCURSOR && reinterpret_cast<HWND>(wp) == hwnd && LOWORD(lp) == HTCLIENT && c->cursor_ != 0) {
        if (HCURSOR cur = ScreenCursors::Get().Find(c->cursor_)) {
            ::SetCursor(cur);
            return TRUE;
        }
        ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
        return TRUE;
    }
    try {
        return c->HandleMessage(msg, wp, lp);
    } catch (...) {
        Application::Get().ReportCurrentException();
        return 0;
    }
}

LRESULT Control::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) { return DefaultProc(msg, wp, lp); }

LRESULT Control::DefaultProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (!hwnd_ || !original_) return 0;
    return CallOriginal(Binding{this, original_, unicode_}, hwnd_, msg, wp, lp);
}

HBRUSH Control::OnCtlColor(HDC) { return nullptr; }

void Control::ApplyFont(bool redraw) {
    if (!hwnd_) return;
    HFONT f = SharedFont(font_);
    if (!f) return; // the control keeps the system font
    ::SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(f), redraw ? TRUE : FALSE);
}

void Control::SetFont(const FontSpec& font) {
    font_ = font;
    ApplyFont();
}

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

void Control::SetAnchors(Anchors a) {
    anchors_ = a;
    RecordMargins();
}

void Control::SetText(const std::string& text) {
    if (!hwnd_ || Text() == text) return;
    ::SetWindowTextA(hwnd_, text.c_str());
}

std::string Control::Text() const {
    if (!hwnd_) return {};
    // Most texts fit a small buffer: one message to the window, not two.
    char small[256];
    const int fits = ::GetWindowTextA(hwnd_, small, int(sizeof small));
    if (fits >= 0 && fits < int(sizeof small) - 1) return std::string(small, static_cast<size_t>(fits));
    int n = ::GetWindowTextLengthA(hwnd_);
    std::string s(static_cast<size_t>(n) + 1, '\0');
    int got = ::GetWindowTextA(hwnd_, s.data(), n + 1);
    s.resize(static_cast<size_t>(std::max(got, 0)));
    return s;
}

void Control::SetVisible(bool visible) {
    if (hwnd_) ::ShowWindow(hwnd_, visible ? SW_SHOW : SW_HIDE);
}

void Control::SetEnabled(bool enabled) {
    if (hwnd_) ::EnableWindow(hwnd_, enabled ? TRUE : FALSE);
}

void Control::SetFocus() {
    if (hwnd_) ::SetFocus(hwnd_);
}

bool Control::Focused() const { return hwnd_ && ::GetFocus() == hwnd_; }

void Control::SetTabOrder(int order) {
    tabOrder_ = order;
    if (parent_) parent_->ApplyTabOrder();
}

void Control::SetTabStop(bool stop) {
    if (!hwnd_) return;
    LONG style = ::GetWindowLongA(hwnd_, GWL_STYLE);
    style = stop ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
    ::SetWindowLongA(hwnd_, GWL_STYLE, style);
}

void Control::SetHint(const std::string& hint) {
    hint_ = hint;
    if (Form* f = ParentForm(); f && f != this) f->SetToolHint(this, hint);
}

// --- Container --------------------------------------------------------------

Container::~Container() {
    for (Control* c : children_) c->parent_ = nullptr;
}

void Container::AddChild(Control* c) { children_.push_back(c); }

void Container::RemoveChild(Control* c) { std::erase(children_, c); }

RECT Container::AlignArea() const {
    RECT r{};
    if (hwnd_) ::GetClientRect(hwnd_, &r);
    return r;
}

void Container::ApplyTabOrder() {
    // Windows walks the tab order in z-order; equal orders keep creation order.
    std::vector<Control*> order = children_;
    std::stable_sort(order.begin(), order.end(),
                     [](const Control* a, const Control* b) { return a->tabOrder_ < b->tabOrder_; });
    HWND after = HWND_TOP;
    for (Control* c : order) {
        if (!c->hwnd_) continue;
        ::SetWindowPos(c->hwnd_, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        after = c->hwnd_;
    }
}

void Container::PlaceInTabOrder(Control* c) {
    // The others stand in their tab order already: c goes right after the
    // one that comes last before it in that order (equal orders keep creation
    // order), where ApplyTabOrder would put it, with one move instead of one
    // per child.
    // c was just made, and a window just made stands below its siblings:
    // when it comes last in the order as well, it is in its place already.
    if (!c->hwnd_) return;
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

void Container::Realign() {
    if (!hwnd_) return;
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
