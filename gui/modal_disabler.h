// What keeps the other windows of the program from input while a modal
// window (a modal form, the confirmation box) shows.
#pragma once

#include <windows.h>

#include <vector>

namespace gui::detail {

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
