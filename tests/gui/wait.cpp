/*
 * Test helpers for GUI tests: waiting for a condition while pumping the calling thread's messages,
 * polling for a visible top-level window from any thread, reading a window's text and a dialog's
 * icon, running a body on a second thread, and faking keyboard input. Each wait polls against a
 * GetTickCount64 deadline instead of sleeping a fixed time. PumpUntil must run on the thread that
 * owns the windows. WaitForWindow and Helper are for a second thread that acts on a modal window
 * while that window blocks the first thread.
 */
#include "wait.h"

#include "gui/application.h"

namespace guitest {

// Checks done after each pump, so a condition that is already true returns at once, even with a
// deadline of 0. Between rounds it waits at most 20 ms, or less if new input arrives.
bool PumpUntil(const std::function<bool()>& done, DWORD deadlineMs) {
    const ULONGLONG end = ::GetTickCount64() + deadlineMs;
    for (;;) {
        gui::Application::Get().ProcessMessages(); // as the event loop would: keys of the form first
        if (done()) return true;
        if (::GetTickCount64() >= end) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

namespace {
struct Search {
    const std::string* caption;
    const char* className;
    HWND found = nullptr;
};
// EnumWindows callback: skips hidden windows and windows whose text differs. Returning FALSE stops
// the enumeration at the first match.
BOOL CALLBACK Visit(HWND hwnd, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    if (!::IsWindowVisible(hwnd) || TextOf(hwnd) != *s->caption) return TRUE;
    if (s->className) {
        char cls[64] = {};
        ::GetClassNameA(hwnd, cls, sizeof cls);
        // Class names compare without regard to case.
        if (lstrcmpiA(cls, s->className) != 0) return TRUE;
    }
    s->found = hwnd;
    return FALSE;
}
} // namespace

HWND WaitForWindow(const std::string& caption, const char* className, DWORD deadlineMs) {
    const ULONGLONG end = ::GetTickCount64() + deadlineMs;
    for (;;) {
        // A new Search each round, so found starts null.
        Search s{&caption, className};
        ::EnumWindows(&Visit, reinterpret_cast<LPARAM>(&s));
        if (s.found) return s.found;
        if (::GetTickCount64() >= end) return nullptr;
        ::Sleep(20);
    }
}

std::string TextOf(HWND hwnd) {
    char buf[1024] = {};
    ::GetWindowTextA(hwnd, buf, sizeof buf);
    return buf;
}

namespace {
BOOL CALLBACK FindIcon(HWND child, LPARAM lp) {
    // SS_TYPEMASK isolates the static control's type bits; only an icon static of class Static is
    // taken.
    if ((::GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) return TRUE;
    char cls[16] = {};
    ::GetClassNameA(child, cls, sizeof cls);
    if (lstrcmpiA(cls, "Static") != 0) return TRUE;
    *reinterpret_cast<HICON*>(lp) = reinterpret_cast<HICON>(::SendMessageA(child, STM_GETICON, 0, 0));
    return FALSE;
}
} // namespace

HICON IconOf(HWND dialog) {
    HICON icon = nullptr;
    ::EnumChildWindows(dialog, &FindIcon, reinterpret_cast<LPARAM>(&icon));
    return icon;
}

// Passes this to the new thread, which runs body_ immediately; Helper cannot be copied, so the
// pointer stays valid until Join.
Helper::Helper(std::function<void()> body) : body_(std::move(body)) {
    thread_.reset(::CreateThread(nullptr, 0, &Start, this, 0, nullptr));
}

Helper::~Helper() { Join(); }

// Join resets the handle, so a second call, including the one in the destructor, returns at once.
void Helper::Join() {
    if (!thread_) return;
    ::WaitForSingleObject(thread_.get(), INFINITE);
    thread_.reset();
}

DWORD WINAPI Helper::Start(LPVOID self) {
    static_cast<Helper*>(self)->body_();
    return 0;
}

void PressKeys(std::initializer_list<WORD> keys) {
    std::vector<INPUT> in;
    for (WORD k : keys) {
        INPUT i{};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = k;
        in.push_back(i);
    }
    // Releases in reverse: {VK_MENU, 'X'} gives Alt down, X down, X up, Alt up.
    for (auto it = keys.end(); it != keys.begin();) {
        INPUT i{};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = *--it;
        i.ki.dwFlags = KEYEVENTF_KEYUP;
        in.push_back(i);
    }
    ::SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

void PostKey(HWND hwnd, WORD vk, bool alt) {
    UINT down = alt ? WM_SYSKEYDOWN : WM_KEYDOWN, up = alt ? WM_SYSKEYUP : WM_KEYUP;
    // The key message lParam: repeat count 1 in the low bits, scan code in bits 16-23, bit 29 for
    // Alt held, and on release bits 30 and 31 for the previous state and the transition.
    LPARAM scan = static_cast<LPARAM>(::MapVirtualKeyA(vk, MAPVK_VK_TO_VSC)) << 16;
    LPARAM context = alt ? (1 << 29) : 0;
    ::PostMessageA(hwnd, down, vk, 1 | scan | context);
    ::PostMessageA(hwnd, up, vk, 1 | scan | context | (1u << 30) | (1u << 31));
}

} // namespace guitest
