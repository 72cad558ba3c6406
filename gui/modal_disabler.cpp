/*
 * Disables this thread's visible, enabled windows except one at construction, recording each, and
 * re-enables only the recorded ones on Restore or destruction.
 */
#include "gui/modal_disabler.h"

namespace gui::detail {

ThreadWindowsDisabler::ThreadWindowsDisabler(HWND except) : except_(except) {
    ::EnumThreadWindows(::GetCurrentThreadId(), &Visit, reinterpret_cast<LPARAM>(this));
}

BOOL CALLBACK ThreadWindowsDisabler::Visit(HWND hwnd, LPARAM self) {
    auto* d = reinterpret_cast<ThreadWindowsDisabler*>(self);
    if (hwnd != d->except_ && ::IsWindowVisible(hwnd) && ::IsWindowEnabled(hwnd)) {
        d->disabled_.push_back(hwnd);
        ::EnableWindow(hwnd, FALSE);
    }
    return TRUE;
}

void ThreadWindowsDisabler::Restore() {
    // A recorded window may have been destroyed meanwhile, so IsWindow guards each re-enable.
    for (HWND h : disabled_)
        if (::IsWindow(h)) ::EnableWindow(h, TRUE);
    disabled_.clear();
}

} // namespace gui::detail
