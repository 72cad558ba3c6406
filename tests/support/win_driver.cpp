/*
 * Drives Windows programs for tests, from this process or another. It offers polling waits,
 * scratch folders and copies of test doubles, finding windows by class, caption, size and process,
 * reading their text, and pressing buttons with posted messages, keys or real mouse input. It also
 * reads list views, starts child processes, answers message boxes on a background thread and
 * captures pixels. Every wait polls through WaitUntil, or through PumpUntil when the windows
 * belong to the calling thread. MoveMouseTo finds the live Ticker through g_ticker, so a ticker
 * built on the GUI thread lets mouse moves wait for that thread to catch up.
 */
#include "tests/support/win_driver.h"


#include "gui/application.h"
#include "gui/handles.h"
#include "win/text.h"

#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <fstream>
#include <map>
#include <memory>
#include <type_traits>
#include <cstdint>
#include <sstream>
#include <stdexcept>

namespace quillmor::testing {

namespace {
// The pause between two polls of every wait here and of the dialog driver's loop, so a change is
// seen at most about 15 ms late.
constexpr milliseconds kPoll{15};
// How long a box may look unfinished (no text, a button without its
// caption) before it is taken as it is.
constexpr milliseconds kUnfinishedGrace{2000};

// Empty when the variable is unset or empty, and also when it is too long: GetEnvironmentVariableA
// then returns the size it needs, which is not below sizeof buf.
std::string GetEnv(const char* name) {
    char buf[32768] = {};
    const DWORD n = ::GetEnvironmentVariableA(name, buf, sizeof buf);
    return n && n < sizeof buf ? std::string(buf, n) : std::string();
}

// A top-level window's caption as Windows keeps it, read without a message,
// so it never waits for a thread that is busy.
std::string Caption(HWND w) {
    // The wide text is narrowed through the ANSI code page, so it compares with the narrow
    // captions of a WindowQuery.
    wchar_t wide[512] = {};
    const int n = ::InternalGetWindowText(w, wide, 512);
    if (n <= 0) return {};
    return quillmor::win::Narrow(CP_ACP, std::wstring_view(wide, static_cast<std::size_t>(n)));
}

// Carries the query and the result vector through EnumWindows' LPARAM; both live on FindWindows'
// stack for the length of the call.
struct FindState {
    const WindowQuery* q;
    std::vector<HWND>* out;
};

// Keeps each top-level window that passes every filter that is set: an empty class name or
// caption, or a zero process id, filters nothing. The caption, the costliest test, is read last.
// Returning TRUE in every case lets the enumeration visit all windows.
BOOL CALLBACK CollectTopLevel(HWND w, LPARAM lp) {
    auto* st = reinterpret_cast<FindState*>(lp);
    const WindowQuery& q = *st->q;
    if (q.visibleOnly && !::IsWindowVisible(w)) return TRUE;
    if (q.processId) {
        DWORD pid = 0;
        ::GetWindowThreadProcessId(w, &pid);
        if (pid != q.processId) return TRUE;
    }
    if (!q.className.empty() && ClassName(w) != q.className) return TRUE;
    if (!q.caption.empty() && Caption(w) != q.caption) return TRUE;
    st->out->push_back(w);
    return TRUE;
}

// Carries the filters and the result vector of FindChildren through EnumChildWindows' LPARAM.
struct ChildState {
    const std::string* className;
    const std::string* text;
    std::vector<HWND>* out;
};

// An empty class name or text matches any child. EnumChildWindows also visits children of
// children, so a match may be nested. The text is read with WindowText, so a hung control counts
// as having no text.
BOOL CALLBACK CollectChild(HWND w, LPARAM lp) {
    auto* st = reinterpret_cast<ChildState*>(lp);
    if (!st->className->empty() && ClassName(w) != *st->className) return TRUE;
    if (!st->text->empty() && WindowText(w) != *st->text) return TRUE;
    st->out->push_back(w);
    return TRUE;
}

// A box is a window of the system dialog class #32770, or any window captioned "Confirm".
bool IsBox(HWND w) { return ClassName(w) == "#32770" || Caption(w) == "Confirm"; }
} // namespace

// The condition is checked before the clock, so a condition that is already true passes even with
// a zero deadline, and it gets one last check after the deadline has passed. This sleeps between
// checks and dispatches no messages of the calling thread.
bool WaitUntil(const std::function<bool()>& condition, milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(kPoll);
    }
}

// For windows owned by the calling thread, which only change while it pumps.
// MsgWaitForMultipleObjects with no handles wakes when input arrives or after kPoll, whichever
// comes first.
bool PumpUntil(const std::function<bool()>& condition, milliseconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        // The program's own pump, keys of its forms included; a WM_QUIT is
        // no concern of a wait.
        gui::Application::Get().Pump().DispatchPending();
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(kPoll.count()), QS_ALLINPUT);
    }
}

// The condition is never true, so this always pumps for the whole of kQuietSpan.
void PumpQuietSpan() { PumpUntil([] { return false; }, kQuietSpan); }

// Keeps the trailing backslash: "C:\t\a.exe" gives "C:\t\". A path without a backslash gives an
// empty string, since npos + 1 is 0.
std::string ProgramFolder() {
    char path[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path, n);
    return s.substr(0, s.find_last_of('\\') + 1);
}

// "/tmp/x" becomes "Z:\tmp\x". Only the drive is added and the slashes turned; nothing else in the
// path is checked.
std::string WinePath(const std::string& unixPath) {
    std::string p = "Z:" + unixPath;
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
}

// QUILLMOR_TEST_TMP holds a Unix path and is mapped to a drive path; without it the Windows temp
// folder is used. Trailing backslashes are stripped so callers can append "\name".
// CreateDirectoryA's result is ignored, so a folder that already exists is fine.
std::string ScratchDir() {
    std::string tmp = GetEnv("QUILLMOR_TEST_TMP");
    if (tmp.empty()) {
        char buf[MAX_PATH] = {};
        ::GetTempPathA(sizeof buf, buf);
        tmp = buf;
    } else {
        tmp = WinePath(tmp);
    }
    while (!tmp.empty() && tmp.back() == '\\') tmp.pop_back();
    ::CreateDirectoryA(tmp.c_str(), nullptr);
    return tmp;
}

// Names look like "<scratch>\lib-1234-1". The process id keeps concurrent test processes apart,
// and the per-process counter keeps folders within a process apart. A name left over from an
// earlier run is skipped by trying the next counter; any other failure throws.
std::string NewFolder(const std::string& name) {
    static int counter = 0;
    for (;;) {
        const std::string path = ScratchDir() + "\\" + name + "-" +
                                 std::to_string(::GetCurrentProcessId()) + "-" + std::to_string(++counter);
        if (::CreateDirectoryA(path.c_str(), nullptr)) return path;
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            throw std::runtime_error("cannot create folder " + path);
    }
}

// QUILLMOR_DOUBLES_DIR is a string literal pasted in at build time. Each double lives in a folder
// named after it, always as msldbusr.dll.
std::string DoublePath(const std::string& name) {
    return WinePath(QUILLMOR_DOUBLES_DIR "/" + name + "/msldbusr.dll");
}

// Overwrites any copy already in the folder, since bFailIfExists is FALSE.
bool CopyDouble(const std::string& name, const std::string& folder) {
    return ::CopyFileA(DoublePath(name).c_str(), (folder + "\\msldbusr.dll").c_str(), FALSE) != FALSE;
}

bool PathExists(const std::string& path) {
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A file that cannot be opened reads as empty, the same as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces any earlier content. False when the stream is in a failed state after the write, as
// when the file cannot be opened.
bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

std::vector<HWND> FindWindows(const WindowQuery& q) {
    std::vector<HWND> out;
    FindState st{&q, &out};
    ::EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&st));
    return out;
}

// Returns the first match, or nullptr once the deadline passes without one.
HWND WaitForWindow(const WindowQuery& q, milliseconds deadline) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            auto all = FindWindows(q);
            found = all.empty() ? nullptr : all.front();
            return found != nullptr;
        },
        deadline);
    return found;
}

bool WaitForNoWindow(const WindowQuery& q, milliseconds deadline) {
    return WaitUntil([&] { return FindWindows(q).empty(); }, deadline);
}

// Both messages use a five-second timeout with SMTO_ABORTIFHUNG, so a hung or busy window gives an
// empty string instead of blocking the test.
std::string WindowText(HWND w) {
    DWORD_PTR len = 0;
    if (!::SendMessageTimeoutA(w, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &len)) return {};
    // One extra byte leaves room for the terminator that WM_GETTEXT writes.
    std::string text(len + 1, '\0');
    DWORD_PTR got = 0;
    if (!::SendMessageTimeoutA(w, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                               SMTO_ABORTIFHUNG, 5000, &got))
        return {};
    // Clamping to len drops the terminator, and drops text that grew between the two messages. For
    // example, len 5 with got 5 gives 5 characters.
    text.resize(std::min<std::size_t>(got, len));
    return text;
}

std::string ClassName(HWND w) {
    char name[256] = {};
    const int n = ::GetClassNameA(w, name, sizeof name);
    return std::string(name, n > 0 ? static_cast<std::size_t>(n) : 0);
}

std::vector<HWND> FindChildren(HWND parent, const std::string& className, const std::string& text) {
    std::vector<HWND> out;
    ChildState st{&className, &text, &out};
    ::EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&st));
    return out;
}

HWND FindChild(HWND parent, const std::string& className, const std::string& text) {
    auto all = FindChildren(parent, className, text);
    return all.empty() ? nullptr : all.front();
}

// Matches the exact outer size in pixels and returns the matches by top edge, top first.
// stable_sort keeps the enumeration order for controls on the same row.
std::vector<HWND> ChildrenOfSize(HWND parent, const std::string& className, int width, int height) {
    std::vector<std::pair<LONG, HWND>> found;
    for (HWND w : FindChildren(parent, className)) {
        RECT r;
        if (::GetWindowRect(w, &r) && r.right - r.left == width && r.bottom - r.top == height)
            found.emplace_back(r.top, w);
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<HWND> out;
    for (const auto& [top, w] : found) out.push_back(w);
    return out;
}

// Joins the text of every non-empty static control, one per line and in child order. Icon and
// bitmap statics are skipped, since their text is not message text.
std::string MessageText(HWND dialog) {
    std::string text;
    for (HWND s : FindChildren(dialog, "Static")) {
        const LONG style = ::GetWindowLongA(s, GWL_STYLE);
        const LONG kind = style & SS_TYPEMASK;
        if (kind == SS_ICON || kind == SS_BITMAP) continue;
        const std::string t = WindowText(s);
        if (t.empty()) continue;
        if (!text.empty()) text += "\n";
        text += t;
    }
    return text;
}

// Empty captions are kept, because the dialog driver counts them to tell a box that is still being
// filled in.
std::vector<std::string> ButtonCaptions(HWND dialog) {
    std::vector<std::string> out;
    for (HWND b : FindChildren(dialog, "Button")) out.push_back(WindowText(b));
    return out;
}

// The icon of the first icon-style static, or nullptr when the box has none.
HICON IconOf(HWND dialog) {
    for (HWND s : FindChildren(dialog, "Static"))
        if ((::GetWindowLongA(s, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
            return reinterpret_cast<HICON>(::SendMessageA(s, STM_GETICON, 0, 0));
    return nullptr;
}

// The caption must match exactly, '&' included. The click is posted to the parent as a BN_CLICKED
// command, so it needs neither focus nor the mouse, and this returns before the box has handled
// it.
bool PressButton(HWND dialog, const std::string& caption) {
    HWND button = FindChild(dialog, "Button", caption);
    if (!button) return false;
    const int id = ::GetDlgCtrlID(button);
    ::PostMessageA(::GetParent(button), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(button));
    return true;
}

void ClickButton(HWND button) {
    ::PostMessageA(::GetParent(button), WM_COMMAND,
                   MAKEWPARAM(::GetDlgCtrlID(button), BN_CLICKED), reinterpret_cast<LPARAM>(button));
}

// The key goes straight into the window's queue, bypassing focus and the system's input.
void PostKey(HWND w, UINT vk, bool alt) {
    // The key's flags as the 32 bits Windows gives them, whatever LPARAM's width.
    const UINT scan = ::MapVirtualKeyA(vk, MAPVK_VK_TO_VSC);
    // A repeat count of 1 in the low word and the scan code from bit 16. Bit 29 marks Alt held.
    // The release adds bit 30 (key was down) and bit 31 (key going up).
    UINT down = 1u | (scan << 16);
    if (alt) down |= 1u << 29;
    const UINT up = down | (1u << 30) | (1u << 31);
    ::PostMessageA(w, alt ? WM_SYSKEYDOWN : WM_KEYDOWN, vk, static_cast<LPARAM>(down));
    ::PostMessageA(w, alt ? WM_SYSKEYUP : WM_KEYUP, vk, static_cast<LPARAM>(up));
}

// Presses the modifiers in order, presses and releases the key, then releases the modifiers in
// reverse. All of it goes in one SendInput call, so no other input lands in between. The input
// goes to whichever window has the keyboard.
void TypeKeys(const std::vector<WORD>& modifiers, WORD vk) {
    std::vector<INPUT> in;
    auto key = [&](WORD k, bool up) {
        INPUT i{};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = k;
        i.ki.wScan = static_cast<WORD>(::MapVirtualKeyA(k, MAPVK_VK_TO_VSC));
        i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        in.push_back(i);
    };
    for (WORD m : modifiers) key(m, false);
    key(vk, false);
    key(vk, true);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) key(*it, true);
    ::SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

// Asks again on each poll until the window is in front. False when it never gets there within the
// default deadline.
bool BringToFront(HWND w) {
    return WaitUntil([&] {
        ::SetForegroundWindow(w);
        return ::GetForegroundWindow() == w;
    });
}

namespace {
constexpr char kTickerClass[] = "QuillmorTestTicker";
constexpr UINT_PTR kTickTimer = 1;
// The ticker of the GUI thread while one lives, for the mouse's moves.
std::atomic<Ticker*> g_ticker{nullptr};
// How long a move may take to show before the pointer is sent again.
constexpr milliseconds kMoveResend{500};
} // namespace

// On a screen 1024 pixels wide, x = 512 gives (512 × 65536 + 32768) / 1024 = 32800. Each round
// sends the move only if the pointer is elsewhere, then waits up to kMoveResend for it to arrive.
// It then lets a live ticker settle and checks once more, so a pointer that slips back starts a
// new round.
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
    // the move, or lose the move: it is sent again until the pointer stays
    // put while the GUI thread catches up.
    return WaitUntil([&] {
        if (!there()) ::SendInput(1, &in, sizeof in);
        if (!WaitUntil(there, kMoveResend)) return false;
        if (Ticker* t = g_ticker.load()) t->Settle();
        return there();
    });
}

// The buttons carry no position, so they go down and up wherever the pointer is. The click is sent
// even when the move failed; the result tells whether the pointer got there.
bool ClickMouse(POINT p) {
    const bool there = MoveMouseTo(p);
    INPUT in[2]{};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(2, in, sizeof(INPUT));
    return there;
}

// Screen coordinates of the window's outer rectangle; integer halving rounds toward zero.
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

// The outer rectangle of `w` in the client coordinates of `reference`; as two points, the
// rectangle's corners are mapped together.
RECT RectIn(HWND w, HWND reference) {
    RECT r{};
    ::GetWindowRect(w, &r);
    ::MapWindowPoints(HWND_DESKTOP, reference, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The cursor currently shown, or nullptr when GetCursorInfo fails.
HCURSOR PointerShape() {
    CURSORINFO ci{};
    ci.cbSize = sizeof ci;
    if (!::GetCursorInfo(&ci)) return nullptr;
    return ci.hCursor;
}

// Timer messages are dispatched only while the creating thread pumps, so the tick count shows how
// far that thread's pump has run. Passing `this` as the creation parameter lets Proc find the
// ticker. Only one ticker is reached through g_ticker at a time: a newer one replaces the older.
Ticker::Ticker(std::function<bool()> over) : over_(std::move(over)) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = kTickerClass;
    ::RegisterClassA(&wc); // fails harmlessly when a former ticker registered it
    window_ = ::CreateWindowExA(0, kTickerClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, this);
    if (window_) ::SetTimer(window_, kTickTimer, 10, nullptr);
    g_ticker = this;
}

// g_ticker is cleared first, so MoveMouseTo on another thread stops reaching this ticker before
// its window goes.
Ticker::~Ticker() {
    g_ticker = nullptr;
    if (window_) {
        ::KillTimer(window_, kTickTimer);
        ::DestroyWindow(window_);
    }
}

// The ticker is stored at WM_NCCREATE. A timer message that finds no ticker stored is left to
// DefWindowProcA.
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

// Called from another thread while the ticker's thread pumps. Waiting for two ticks past the count
// read at the start proves at least one whole dispatch ran after the call began; a single tick
// might already have been under way. The wait also ends when over_ reports true. Without a window
// it returns false at once.
bool Ticker::Settle() {
    if (!window_) return false;
    const long start = ticks_.load();
    return WaitUntil([&] { return ticks_.load() >= start + 2 || (over_ && over_()); });
}

// All rows, from the first to the last.
std::vector<std::vector<std::string>> ListViewRows(HWND list, int columns) {
    return ListViewRows(list, columns, 0, INT_MAX);
}

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The text of the cell at `row` and `column` of `list`, read with
// LVM_GETITEMTEXT and an LVITEM of the caller's own: in the list's process.
// At most 1,023 bytes.
std::string CellInProcess(HWND list, int row, int column) {
    char text[1024] = {};
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    const auto n = ::SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row),
                                  reinterpret_cast<LPARAM>(&item));
    return std::string(text, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text));
}

// In the test's own process: LVM_GETITEMTEXT with an LVITEM of its own.
Rows RowsInProcess(HWND list, int columns, int first, int count) {
    Rows rows;
    const auto total = static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    // With first 2, count INT_MAX and total 5: min(INT_MAX, 3) is 3, so rows 2 to 4 are read. A
    // negative first, or a first past the end, reads no rows.
    const int last = first < 0 ? -1 : first + std::min(count, total - first);
    for (int r = std::max(first, 0); r < last; ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < columns; ++c)
            row.push_back(CellInProcess(list, r, c));
        rows.push_back(row);
    }
    return rows;
}

// As a user's tools read another process's list: an LVITEM and its buffer in
// memory of the list's process.
Rows RowsThroughProcessMemory(HWND list, int columns, int first, int count) {
    // An empty result when the process cannot be opened or no memory can be allocated in it.
    Rows rows;
    DWORD pid = 0;
    ::GetWindowThreadProcessId(list, &pid);
    const quillmor::win::UniqueKernelHandle owner(
        ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid));
    HANDLE proc = owner.get();
    if (!proc) return rows;
    constexpr SIZE_T kText = 1024;
    // One block in the list's process holds an LVITEMA followed by its 1,024-byte text buffer.
    void* remote = ::VirtualAllocEx(proc, nullptr, sizeof(LVITEMA) + kText, MEM_COMMIT, PAGE_READWRITE);
    if (remote) {
        auto* remoteText = static_cast<char*>(remote) + sizeof(LVITEMA);
        const auto total = static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
        const int last = first < 0 ? -1 : first + std::min(count, total - first);
        for (int r = std::max(first, 0); r < last; ++r) {
            std::vector<std::string> row;
            for (int c = 0; c < columns; ++c) {
                // The item is written again for each cell, because the column changes.
                LVITEMA item{};
                item.iSubItem = c;
                item.pszText = remoteText;
                item.cchTextMax = kText;
                ::WriteProcessMemory(proc, remote, &item, sizeof item, nullptr);
                const auto n = ::SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(r),
                                              reinterpret_cast<LPARAM>(remote));
                std::string text(kText, '\0');
                ::ReadProcessMemory(proc, remoteText, text.data(), kText, nullptr);
                // The whole buffer is read, then cut to the count the message returned, and never
                // past kText.
                text.resize(std::min<std::size_t>(static_cast<std::size_t>(n), kText));
                row.push_back(text);
            }
            rows.push_back(row);
        }
        ::VirtualFreeEx(proc, remote, 0, MEM_RELEASE);
    }
    return rows;
}

} // namespace

// Chooses the reader by the process that owns the list: a list in the test's own process is read
// directly.
std::vector<std::vector<std::string>> ListViewRows(HWND list, int columns, int first, int count) {
    DWORD pid = 0;
    ::GetWindowThreadProcessId(list, &pid);
    if (pid == ::GetCurrentProcessId()) return RowsInProcess(list, columns, first, count);
    return RowsThroughProcessMemory(list, columns, first, count);
}

// The command line quotes the program path and appends the arguments. CreateProcessA may write to
// it, which is why it goes in as a mutable std::string. No handles are inherited.
Process Process::Start(const std::string& exe, const std::string& args,
                       const std::vector<std::string>& environment) {
    std::string cmd = "\"" + exe + "\"" + (args.empty() ? "" : " " + args);
    std::string block;
    // Given entries are added after a copy of this process's environment rather than replacing it.
    // With no entries, a null block makes the child inherit the environment unchanged.
    if (!environment.empty()) {
        if (char* env = ::GetEnvironmentStringsA()) {
            for (const char* p = env; *p; p += std::strlen(p) + 1) block.append(p).push_back('\0');
            ::FreeEnvironmentStringsA(env);
        }
        for (const auto& e : environment) block.append(e).push_back('\0');
        // The extra '\0' ends the block, as CreateProcessA requires.
        block.push_back('\0');
    }
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0,
                          block.empty() ? nullptr : block.data(), nullptr, &si, &pi))
        throw std::runtime_error("cannot start " + exe + ": error " + std::to_string(::GetLastError()));
    // The thread handle is held only by this guard; the process handle goes to the returned
    // Process.
    const quillmor::win::UniqueKernelHandle thread(pi.hThread);
    return Process(pi.hProcess, pi.dwProcessId);
}

// The moved-from object keeps its id but loses its handle, so its destructor leaves the process
// alone.
Process::Process(Process&& o) noexcept : process_(std::move(o.process_)), id_(o.id_) {}

// A child still running is killed with exit code 1, and the destructor waits up to five seconds
// for it to go.
Process::~Process() {
    if (process_ && Running()) {
        ::TerminateProcess(process_.get(), 1);
        ::WaitForSingleObject(process_.get(), 5000);
    }
}

// A zero-timeout wait: the process object stays unsignalled while the process runs.
bool Process::Running() const { return ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT; }

bool Process::WaitForExit(milliseconds deadline) {
    return ::WaitForSingleObject(process_.get(), static_cast<DWORD>(deadline.count())) == WAIT_OBJECT_0;
}

// STILL_ACTIVE while the process runs; 0 when the call fails.
DWORD Process::ExitCode() const {
    DWORD code = 0;
    ::GetExitCodeProcess(process_.get(), &code);
    return code;
}

// Boxes with the same caption are passed over. The wait ends early, with nullptr, once the process
// has exited.
HWND Process::WaitForMainWindow(const std::string& caption, milliseconds deadline) {
    WindowQuery q;
    q.caption = caption;
    q.processId = id_;
    HWND found = nullptr;
    WaitUntil(
        [&] {
            for (HWND w : FindWindows(q))
                if (!IsBox(w)) {
                    found = w;
                    return true;
                }
            return !Running();
        },
        deadline);
    return found;
}

// Loop starts as soon as thread_ is built and reads script_ and extra_ from then on, so both must
// already hold their values.
DialogDriver::DialogDriver(std::vector<DialogAnswer> script, std::string extraButton)
    : script_(std::move(script)), extra_(std::move(extraButton)), thread_([this] { Loop(); }) {}

// Stops the loop without waiting for the script to be used up.
DialogDriver::~DialogDriver() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

// Looks only at the test process's own windows. A box takes the next script entry only when its
// caption equals that entry's caption. Any other box gets extra_, and an empty extra_ leaves it
// for the test. For example, with one "Confirm"/"Yes" entry, an "Error" box that comes first gets
// extra_, and a later "Confirm" gets "Yes".
void DialogDriver::Loop() {
    // Each box answered, with the button it was given (none: left to the test).
    std::map<HWND, std::string> answered;
    // When each box that still looks unfinished was first seen.
    std::map<HWND, std::chrono::steady_clock::time_point> unfinished;
    std::size_t next = 0;
    WindowQuery q;
    q.processId = ::GetCurrentProcessId();
    while (!stop_) {
        for (HWND w : FindWindows(q)) {
            if (!IsBox(w)) continue;
            if (const auto it = answered.find(w); it != answered.end()) {
                // A press that reaches a box before its modal loop runs is
                // lost: the box is pressed again until it is gone.
                if (!it->second.empty()) PressButton(w, it->second);
                continue;
            }
            // A box is ready once its buttons are there, each with its
            // caption, and its text is read: on a loaded machine a box can
            // be seen, and a read of it fail, while it is still being filled
            // in. A box that stays so for a while is taken as it is.
            if (ButtonCaptions(w).empty()) continue;
            SeenDialog seen{Caption(w), MessageText(w), ButtonCaptions(w), ::GetWindow(w, GW_OWNER)};
            const bool filling = seen.text.empty() ||
                                 std::find(seen.buttons.begin(), seen.buttons.end(), std::string()) !=
                                     seen.buttons.end();
            if (filling) {
                const auto now = std::chrono::steady_clock::now();
                // emplace keeps the time when the box was first seen, so the grace period counts
                // from then.
                const auto first = unfinished.emplace(w, now).first->second;
                if (now - first < kUnfinishedGrace) continue;
            }
            unfinished.erase(w);
            std::string button = extra_;
            // The entry is used up only when its caption matches.
            if (next < script_.size() && script_[next].caption == seen.caption) button = script_[next++].button;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                seen_.push_back(seen);
            }
            answered.emplace(w, button);
            // Each box is recorded once, before the press, so the record follows the order in
            // which boxes became ready.
            if (!button.empty()) PressButton(w, button);
        }
        // Forget boxes that are gone, so a new box that reuses a handle counts.
        for (auto it = answered.begin(); it != answered.end();)
            it = ::IsWindow(it->first) && ::IsWindowVisible(it->first) ? std::next(it) : answered.erase(it);
        // Polls again after kPoll.
        std::this_thread::sleep_for(kPoll);
    }
}

// Waits until there are as many recorded boxes as script entries, unscripted boxes counting too,
// then stops the thread. On timeout the thread is stopped all the same and the record returned as
// it stands.
std::vector<SeenDialog> DialogDriver::Finish(milliseconds deadline) {
    WaitUntil(
        [&] {
            std::lock_guard<std::mutex> lock(mutex_);
            return seen_.size() >= script_.size();
        },
        deadline);
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return Seen();
}

// A copy taken under the lock, so it can be read while the driver runs.
std::vector<SeenDialog> DialogDriver::Seen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
}

namespace {

// What `source` shows in the rectangle of `width` x `height` at (x, y), as
// the bits of a DIB of `bitCount` bits a pixel, its rows padded to 4 bytes,
// top-down when `topDown` (else bottom-up, as in a BMP file). No bits when
// the capture fails.
struct Capture {
    // The header describing the bits, and the bits themselves copied out of the DIB section.
    BITMAPINFO info{};
    std::string bits;
};

// Draws `source` into a DIB section selected into a memory DC, then copies the bits out before the
// section is freed at the end of the function.
Capture CaptureDC(HDC source, int x, int y, int width, int height, WORD bitCount, bool topDown) {
    Capture c;
    if (!source || width <= 0 || height <= 0) return c;
    BITMAPINFOHEADER& h = c.info.bmiHeader;
    h.biSize = sizeof h;
    h.biWidth = width;
    // A negative height makes the DIB top-down.
    h.biHeight = topDown ? -height : height;
    h.biPlanes = 1;
    h.biBitCount = bitCount;
    void* bits = nullptr;
    const gui::UniqueMemoryDC mem(::CreateCompatibleDC(source));
    const gui::UniqueBitmap bmp(::CreateDIBSection(source, &c.info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!mem || !bmp) return c;
    {
        const gui::SelectGuard sel(mem.get(), bmp.get());
        ::BitBlt(mem.get(), 0, 0, width, height, source, x, y, SRCCOPY);
    }
    // Rows are padded to whole 32-bit words: 3 pixels at 24 bits give (72 + 31) / 32 × 4 = 12
    // bytes.
    const std::size_t stride = (std::size_t(width) * bitCount + 31) / 32 * 4;
    c.bits.assign(static_cast<const char*>(bits), stride * std::size_t(height));
    return c;
}

} // namespace

// The whole window, frame included, as 32-bit pixels row by row from the top, each row as wide as
// the window; at 32 bits rows need no padding. FrameDC releases the DC on every return path.
std::vector<std::uint32_t> WindowPixels(HWND w) {
    RECT r{};
    if (!::GetWindowRect(w, &r)) return {};
    struct FrameDC {
        HWND w;
        HDC dc;
        ~FrameDC() {
            if (dc) ::ReleaseDC(w, dc);
        }
    } frame{w, ::GetWindowDC(w)};
    const Capture c = CaptureDC(frame.dc, 0, 0, int(r.right - r.left), int(r.bottom - r.top), 32, true);
    std::vector<std::uint32_t> pixels(c.bits.size() / sizeof(std::uint32_t));
    std::memcpy(pixels.data(), c.bits.data(), pixels.size() * sizeof(std::uint32_t));
    // The top byte is cleared, so each pixel compares as 0x00RRGGBB.
    for (std::uint32_t& p : pixels) p &= 0x00FFFFFFu;
    return pixels;
}

// The whole screen at 24 bits, bottom-up, which is the BMP file's own row order, so the bits are
// written as captured.
bool SaveScreenshotBmp(const std::string& bmpPath) {
    const gui::WindowDC screen(nullptr);
    const Capture c = CaptureDC(screen.get(), 0, 0, ::GetSystemMetrics(SM_CXSCREEN),
                                ::GetSystemMetrics(SM_CYSCREEN), 24, false);
    if (c.bits.empty()) return false;
    BITMAPFILEHEADER fh{};
    fh.bfType = 0x4D42;
    // The bits start right after the file header and the info header; no colour table is written.
    fh.bfOffBits = sizeof fh + sizeof c.info.bmiHeader;
    fh.bfSize = fh.bfOffBits + static_cast<DWORD>(c.bits.size());
    std::string bytes(reinterpret_cast<const char*>(&fh), sizeof fh);
    bytes.append(reinterpret_cast<const char*>(&c.info.bmiHeader), sizeof c.info.bmiHeader);
    bytes.append(c.bits);
    return WriteFile(bmpPath, bytes);
}

} // namespace quillmor::testing
