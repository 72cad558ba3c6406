#include "wait.h"

namespace guitest {

bool PumpUntil(const std::function<bool()>& done, DWORD deadlineMs) {
    const ULONGLONG end = ::GetTickCount64() + deadlineMs;
    for (;;) {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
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
BOOL CALLBACK Visit(HWND hwnd, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    if (!::IsWindowVisible(hwnd) || TextOf(hwnd) != *s->caption) return TRUE;
    if (s->className) {
        char cls[64] = {};
        ::GetClassNameA(hwnd, cls, sizeof cls);
        if (lstrcmpiA(cls, s->className) != 0) return TRUE;
    }
    s->found = hwnd;
    return FALSE;
}
} // namespace

HWND WaitForWindow(const std::string& caption, const char* className, DWORD deadlineMs) {
    const ULONGLONG end = ::GetTickCount64() + deadlineMs;
    for (;;) {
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

Helper::Helper(std::function<void()> body) : body_(std::move(body)) {
    thread_ = ::CreateThread(nullptr, 0, &Start, this, 0, nullptr);
}

Helper::~Helper() { Join(); }

void Helper::Join() {
    if (!thread_) return;
    ::WaitForSingleObject(thread_, INFINITE);
    ::CloseHandle(thread_);
    thread_ = nullptr;
}

DWORD WINAPI Helper::Start(LPVOID self) {
    static_cast<Helper*>(self)->body_();
    return 0;
}

void PostKey(HWND hwnd, WORD vk, bool alt) {
    UINT down = alt ? WM_SYSKEYDOWN : WM_KEYDOWN, up = alt ? WM_SYSKEYUP : WM_KEYUP;
    LPARAM scan = static_cast<LPARAM>(::MapVirtualKeyA(vk, MAPVK_VK_TO_VSC)) << 16;
    LPARAM context = alt ? (1 << 29) : 0;
    ::PostMessageA(hwnd, down, vk, 1 | scan | context);
    ::PostMessageA(hwnd, up, vk, 1 | scan | context | (1u << 30) | (1u << 31));
}

} // namespace guitest
