// Helpers shared by the sources of this layer; not part of its interface.
#pragma once

#include "gui/application.h"

#include <windows.h>

#include <functional>
#include <vector>

namespace gui::detail {

// Runs an event handler through the application's guard. The handler is
// taken by value: it may destroy the object that holds it (a menu item whose
// click rebuilds its menu) and must outlive that.
inline bool Fire(std::function<void()> handler) {
    if (!handler) return true;
    return Application::Get().Guard(handler);
}

// Disables the visible, enabled top-level windows of this thread (all but
// one) for the life of a modal window, and enables them again.
class ThreadWindowsDisabler {
public:
    explicit ThreadWindowsDisabler(HWND except);
    ~ThreadWindowsDisabler() { Restore(); }
    ThreadWindowsDisabler(const ThreadWindowsDisabler&) = delete;
    ThreadWindowsDisabler& operator=(const ThreadWindowsDisabler&) = delete;
    // Enables them again now (before the modal window hides, so that
    // activation returns to one of them).
    void Restore();

private:
    static BOOL CALLBACK Visit(HWND hwnd, LPARAM self);
    HWND except_;
    std::vector<HWND> disabled_;
};

} // namespace gui::detail
