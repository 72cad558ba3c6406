#include "tests/about/about_driver.h"

#include "tests/support/win_driver.h"

#include <gtest/gtest.h>

#include <thread>

namespace about_test {

namespace qt = quillmor::testing;

namespace {

std::atomic<bool> g_modalReturned{false};
std::atomic<Ticker*> g_ticker{nullptr};

constexpr char kTickerClass[] = "QuillmorAboutTestTicker";
constexpr UINT_PTR kTickTimer = 1;

// Where the saved association waits while a test changes it.
constexpr char kSavedKey[] = "Software\\QuillmorTests\\SavedMailto";

} // namespace

BoxWindows WindowsOf(TAboutfrm& b) {
    return {b.Handle(),        b.Panel1.Handle(), b.Label1.Handle(), b.Label2.Handle(),
            b.Label3.Handle(), b.Label4.Handle(), b.Label5.Handle(), b.Label6.Handle(),
            b.Label7.Handle(), b.Bevel1.Handle(), b.BitBtn1.Handle()};
}

Ticker::Ticker() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = kTickerClass;
    ::RegisterClassA(&wc); // fails harmlessly when a former ticker registered it
    window_ = ::CreateWindowExA(0, kTickerClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                wc.hInstance, this);
    if (window_) ::SetTimer(window_, kTickTimer, 10, nullptr);
    g_ticker = this;
}

Ticker::~Ticker() {
    g_ticker = nullptr;
    if (window_) {
        ::KillTimer(window_, kTickTimer);
        ::DestroyWindow(window_);
    }
}

LRESULT CALLBACK Ticker::Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
        ::SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    } else if (msg == WM_TIMER && wp == kTickTimer) {
        if (auto* t = reinterpret_cast<Ticker*>(::GetWindowLongPtrA(w, GWLP_USERDATA))) ++t->ticks_;
        return 0;
    }
    return ::DefWindowProcA(w, msg, wp, lp);
}

bool Ticker::Settle() {
    if (!window_) return false;
    const long start = ticks_.load();
    // Once the modal loop has ended nobody dispatches the ticks: nothing
    // more can happen in the box then.
    return qt::WaitUntil([&] { return ticks_.load() >= start + 2 || ModalReturned(); });
}

bool ModalReturned() { return g_modalReturned.load(); }

int ShowModalWith(TAboutfrm& box, const std::function<void(const BoxWindows&)>& script) {
    const BoxWindows w = WindowsOf(box);
    g_modalReturned = false;
    std::thread driver([&] {
        if (!qt::WaitUntil([&] { return ::IsWindowVisible(w.box) != FALSE; })) {
            ADD_FAILURE() << "the About box did not appear";
        } else {
            script(w);
        }
        if (!qt::WaitUntil([] { return ModalReturned(); }, std::chrono::milliseconds(3000))) {
            POINT at{};
            ::GetCursorPos(&at);
            char cls[64] = {};
            ::GetClassNameA(::WindowFromPoint(at), cls, sizeof cls);
            ADD_FAILURE() << "the script left the About box open (pointer at " << at.x << "," << at.y
                          << " over a " << cls << "; foreground " << qt::WindowText(::GetForegroundWindow())
                          << ", OK at " << CentreOf(w.BitBtn1).x << "," << CentreOf(w.BitBtn1).y << ")";
            while (!ModalReturned()) {
                qt::ClickButton(w.BitBtn1);
                qt::WaitUntil([] { return ModalReturned(); }, std::chrono::milliseconds(2000));
            }
        }
    });
    const int result = box.ShowModal();
    g_modalReturned = true;
    driver.join();
    return result;
}

bool MoveMouseTo(POINT p) {
    const int w = ::GetSystemMetrics(SM_CXSCREEN), h = ::GetSystemMetrics(SM_CYSCREEN);
    INPUT in{};
    in.type = INPUT_MOUSE;
    // Absolute positions run from 0 to 65535 over the screen; aim at the
    // middle of the pixel so rounding lands on it.
    in.mi.dx = static_cast<LONG>((p.x * 65536LL + 32768) / w);
    in.mi.dy = static_cast<LONG>((p.y * 65536LL + 32768) / h);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    auto there = [&] {
        POINT now{};
        ::GetCursorPos(&now);
        return now.x == p.x && now.y == p.y;
    };
    // The X server may still report an older position of the pointer after
    // the move; the move counts once the pointer stays put while the GUI
    // thread catches up.
    return qt::WaitUntil([&] {
        if (!there()) ::SendInput(1, &in, sizeof in);
        if (!qt::WaitUntil(there, std::chrono::milliseconds(500))) return false;
        Ticker* t = g_ticker.load();
        if (t) t->Settle();
        return there();
    });
}

void ClickMouse(POINT p) {
    if (!MoveMouseTo(p)) ADD_FAILURE() << "the pointer did not reach " << p.x << "," << p.y;
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(2, in, sizeof(INPUT));
}

POINT CentreOf(HWND w) {
    RECT r{};
    ::GetWindowRect(w, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

POINT ClientToScreenPoint(HWND w, int x, int y) {
    POINT p{x, y};
    ::ClientToScreen(w, &p);
    return p;
}

HCURSOR PointerShape() {
    CURSORINFO ci{};
    ci.cbSize = sizeof ci;
    if (!::GetCursorInfo(&ci)) return nullptr;
    return ci.hCursor;
}

RECT RectIn(HWND w, HWND reference) {
    RECT r{};
    ::GetWindowRect(w, &r);
    ::MapWindowPoints(HWND_DESKTOP, reference, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

namespace {

// An open registry key, closed when it goes.
class Key {
public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (h_) ::RegCloseKey(h_);
    }
    bool Open(HKEY parent, const char* path, REGSAM access = KEY_READ) {
        return ::RegOpenKeyExA(parent, path, 0, access, &h_) == ERROR_SUCCESS;
    }
    bool Create(HKEY parent, const char* path) {
        return ::RegCreateKeyExA(parent, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h_,
                                 nullptr) == ERROR_SUCCESS;
    }
    bool SetText(const char* name, const std::string& value) {
        return ::RegSetValueExA(h_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
    }
    HKEY get() const { return h_; }

private:
    HKEY h_ = nullptr;
};

} // namespace

MailtoAssociation::MailtoAssociation() {
    ::RegDeleteTreeA(HKEY_CURRENT_USER, kSavedKey);
    Key mailto, saved;
    if (mailto.Open(HKEY_CLASSES_ROOT, "mailto") && saved.Create(HKEY_CURRENT_USER, kSavedKey))
        saved_ = ::RegCopyTreeA(mailto.get(), nullptr, saved.get()) == ERROR_SUCCESS;
}

MailtoAssociation::~MailtoAssociation() {
    Remove();
    if (!saved_) return;
    {
        Key saved, mailto;
        if (saved.Open(HKEY_CURRENT_USER, kSavedKey) && mailto.Create(HKEY_CLASSES_ROOT, "mailto"))
            ::RegCopyTreeA(saved.get(), nullptr, mailto.get());
    }
    ::RegDeleteTreeA(HKEY_CURRENT_USER, kSavedKey);
}

bool MailtoAssociation::Remove() {
    // The classes root may show the user's classes over the machine's: take
    // both away, so that no mailto key remains in the merged view.
    ::RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Classes\\mailto");
    ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Classes\\mailto");
    ::RegDeleteTreeA(HKEY_CLASSES_ROOT, "mailto");
    Key left;
    return !left.Open(HKEY_CLASSES_ROOT, "mailto");
}

bool MailtoAssociation::Set(const std::string& command) {
    if (!Remove()) return false;
    Key open, root;
    return open.Create(HKEY_CLASSES_ROOT, "mailto\\shell\\open\\command") &&
           open.SetText(nullptr, command) && root.Open(HKEY_CLASSES_ROOT, "mailto", KEY_ALL_ACCESS) &&
           root.SetText(nullptr, "URL:MailTo Protocol") && root.SetText("URL Protocol", "");
}

std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of('\\') + 1);
}

} // namespace about_test
