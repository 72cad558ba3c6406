// The table of this layer's windows and the subclass that binds each window
// to its object: every message of a window of this layer comes through
// Control::WindowProc, which hands it to the object, and what the object
// leaves goes down the chain of procedures beneath.
#include "gui/control.h"

#include "gui/application.h"
#include "gui/cursors.h"

#include <unordered_map>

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
} // namespace

Control* Control::FromHandle(HWND hwnd) {
    if (!hwnd) return nullptr;
    auto& table = Bindings();
    auto it = table.find(hwnd);
    return it == table.end() ? nullptr : it->second.object;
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
        // Beneath one put on later (a comctl32 subclass), it stays and
        // passes every message down until the window goes.
        if (TopProc(hwnd_, unicode_) == reinterpret_cast<LONG_PTR>(&WindowProc)) {
            SetTopProc(hwnd_, unicode_, reinterpret_cast<LONG_PTR>(original_));
            table.erase(it);
        } else {
            it->second.object = nullptr;
        }
    }
    hwnd_ = nullptr;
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
        ScreenCursors::Get().Show(c->cursor_);
        return TRUE;
    }
    try {
        return c->HandleMessage(msg, wp, lp);
    } catch (...) {
        Application::Get().ReportCurrentException();
        return 0;
    }
}

LRESULT Control::DefaultProc(UINT msg, WPARAM wp, LPARAM lp) {
    if (!hwnd_ || !original_) return 0;
    return CallOriginal(Binding{this, original_, unicode_}, hwnd_, msg, wp, lp);
}

} // namespace gui
