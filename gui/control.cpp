// The base of every control: its child window made and given its font,
// text, visibility, focus, tab stop and hint.
#include "gui/control.h"

#include "gui/application.h"
#include "gui/form.h"
#include "win/failure.h"

#include <algorithm>

namespace gui {

namespace {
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

Form* Control::ParentForm() {
    Control* c = this;
    while (c) {
        if (auto* f = dynamic_cast<Form*>(c)) return f;
        c = c->parent_;
    }
    return nullptr;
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

LRESULT Control::HandleMessage(UINT msg, WPARAM wp, LPARAM lp) { return DefaultProc(msg, wp, lp); }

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

void Control::SetFocus() {
    if (hwnd_) ::SetFocus(hwnd_);
}

bool Control::Focused() const { return hwnd_ && ::GetFocus() == hwnd_; }

void Control::SetTabStop(bool stop) {
    if (!hwnd_) return;
    const LONG style = ::GetWindowLongA(hwnd_, GWL_STYLE);
    const LONG wanted = stop ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP);
    if (wanted != style) ::SetWindowLongA(hwnd_, GWL_STYLE, wanted);
}

void Control::SetHint(const std::string& hint) {
    if (Form* f = ParentForm(); f && f != this) f->SetToolHint(this, hint);
}

} // namespace gui
