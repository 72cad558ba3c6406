// Waiting for windows and conditions, with a deadline, never a fixed pause.
#pragma once

#include "gui/handles.h"

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace guitest {

// Long enough for a loaded machine; a test that needs it has failed anyway.
constexpr DWORD kDeadlineMs = 10000;

// Pumps this thread's messages until `done` holds or the deadline passes.
bool PumpUntil(const std::function<bool()>& done, DWORD deadlineMs = kDeadlineMs);

// From any thread: polls for a visible top-level window with this caption
// (and class, when given) until the deadline; null when none came.
HWND WaitForWindow(const std::string& caption, const char* className = nullptr, DWORD deadlineMs = kDeadlineMs);

// The text of a window.
std::string TextOf(HWND hwnd);

// The icon that a dialog shows (its SS_ICON static), or null.
HICON IconOf(HWND dialog);

// Runs `body` on a second thread while the calling thread goes on (for a
// modal box that blocks the caller). Join() waits for the thread's end.
class Helper {
public:
    explicit Helper(std::function<void()> body);
    ~Helper();
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;
    void Join();

private:
    static DWORD WINAPI Start(LPVOID self);
    std::function<void()> body_;
    gui::UniqueKernelHandle thread_;
};

// Presses the keys in order and releases them in reverse, through the
// system's input queue (to the window that has the keyboard focus), e.g.
// PressKeys({VK_MENU, 'X'}) for Alt+X.
void PressKeys(std::initializer_list<WORD> keys);

// Posts a key press and release to a window, as the keyboard would.
void PostKey(HWND hwnd, WORD vk, bool alt = false);

} // namespace guitest
