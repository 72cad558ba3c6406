// The second yardstick of the start-up benchmark, its floor: quillmor.exe's
// main window made with direct Win32 calls, as a program without a GUI layer
// would make it. The same window, controls, menu, font, icon, images and
// tooltips, at the same places, and the start-up work that the program must
// do: the common controls, the Windows directory, the library found by a
// file search (the program's test that a file exists) and loaded with its
// function and result array, the history file found the same way, read, and
// its entries put in the File menu. Then it runs its event loop; it answers
// nothing else.
//
// And nothing more, each piece done the way that costs the fewest requests
// to Wine's server (bench/startup/requests.sh counts them):
// - the menu bar is made first and given to CreateWindowEx, and the window
//   is made at its centred place: a menu bar set later lays the window out
//   again (16 requests), a move before showing costs 15;
// - the controls are made where they stand, in their tab order: nothing is
//   moved or re-ordered after;
// - the tooltip has no subclass on the three buttons: the event loop hands
//   it their mouse messages (TTM_RELAYEVENT). comctl32's subclass asks the
//   server for a window property on every message of the window (44 requests
//   before the window is idle);
// - what a panel or button draws is kept in the program's own memory, and
//   the one subclass (the group box's, which draws and reflects) is its own
//   procedure;
// - the regional settings are not read: the program reads them for its
//   first answer (4 requests);
// - no SetForegroundWindow: showing the window activates it;
// - the small icon is given before the big one: a big one given first makes
//   Windows scale a small copy of its own, which the small one replaces (16
//   requests). quillmor.exe keeps the other order: given the small icon
//   first, its i686 build's heap grows by 3 MB during a later answer, where
//   tests/query_ui's virtual list test allows 2 MB for the rows it must not
//   hold.
// What it keeps, because the program's look or its file test needs it or
// the other way costs more: the icon given with WM_SETICON (a class icon
// makes Wine derive a small icon of its own from the resource, another
// picture in the caption, and costs 32 requests more), the file searches
// (8 requests more than GetFileAttributes) and the UpdateWindow before the
// loop (20 requests fewer than painting from the loop).
#include <windows.h>

#include <commctrl.h>
#include <oleauto.h>

#include <string>
#include <vector>

#include "bench/plain_win32.h"
#include "resources/resource_ids.h"

namespace {

HINSTANCE instance;
HFONT font;
HIMAGELIST bulbs;
HBITMAP selectGlyph, closeGlyph, offGlyph;
HWND panel1, panel2, panel3, panel4, group, edit, selbtn, list, label1, status, bulbButtons[4], refresh, close;
HACCEL accel;
HWND tip;

enum Bevel { kNone = 0, kRaised = 1, kLowered = 2 };
constexpr const char* kPanelClass = "PlainPanel";
constexpr UINT kExitCommand = 0x8001;

int nextId = 100;

// What a panel or button draws, kept here as the program keeps it in its
// objects: asking the window for it would be one more request to Wine's
// server per control.
struct Drawn {
    HWND window;
    LONG_PTR what; // a panel's Bevel, a button's glyph
};
Drawn drawn[16];
int drawnCount = 0;

void Remember(HWND window, LONG_PTR what) {
    if (drawnCount < 16) drawn[drawnCount++] = {window, what};
}

LONG_PTR Recall(HWND window) {
    for (int i = 0; i < drawnCount; ++i)
        if (drawn[i].window == window) return drawn[i].what;
    return 0;
}

// The group box's own procedure, beneath the one that reflects its children's notifications.
WNDPROC groupOriginal;

HWND Child(HWND parent, const char* cls, const char* text, DWORD style, DWORD ex, int x, int y, int w, int h) {
    HWND c = ::CreateWindowExA(ex, cls, text, style | WS_CHILD | WS_VISIBLE, x, y, w, h, parent,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(nextId++)), instance, nullptr);
    ::SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return c;
}

HWND Panel(HWND parent, Bevel bevel, int x, int y, int w, int h) {
    HWND p = Child(parent, kPanelClass, "", WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, x, y, w, h);
    if (bevel != kNone) Remember(p, bevel);
    return p;
}

HWND Button(HWND parent, const char* caption, HBITMAP glyph, int x, int y, int w, int h) {
    HWND b = Child(parent, "BUTTON", caption, BS_OWNERDRAW | WS_TABSTOP, 0, x, y, w, h);
    if (glyph) Remember(b, reinterpret_cast<LONG_PTR>(glyph));
    return b;
}

void Label(HWND parent, const char* text, int x, int y, int w, int h) {
    Child(parent, "STATIC", text, SS_LEFT | SS_NOPREFIX | SS_NOTIFY, 0, x, y, w, h);
}

// The glyph with its bottom-left pixel's colour left out.
void DrawGlyph(HDC dst, HBITMAP glyph, int x, int y) {
    BITMAP bm{};
    if (!glyph || !::GetObjectA(glyph, sizeof bm, &bm)) return;
    const int w = bm.bmWidth, h = bm.bmHeight;
    HDC g = ::CreateCompatibleDC(dst), m = ::CreateCompatibleDC(dst), c = ::CreateCompatibleDC(dst);
    HBITMAP mask = ::CreateBitmap(w, h, 1, 1, nullptr), copy = ::CreateCompatibleBitmap(dst, w, h);
    HGDIOBJ og = ::SelectObject(g, glyph), om = ::SelectObject(m, mask), oc = ::SelectObject(c, copy);
    ::SetBkColor(g, ::GetPixel(g, 0, h - 1));
    ::BitBlt(m, 0, 0, w, h, g, 0, 0, SRCCOPY);
    ::BitBlt(c, 0, 0, w, h, g, 0, 0, SRCCOPY);
    ::SetTextColor(c, RGB(0, 0, 0));
    ::SetBkColor(c, RGB(255, 255, 255));
    ::BitBlt(c, 0, 0, w, h, m, 0, 0, 0x00220326);
    ::SetTextColor(dst, RGB(0, 0, 0));
    ::SetBkColor(dst, RGB(255, 255, 255));
    ::BitBlt(dst, x, y, w, h, m, 0, 0, SRCAND);
    ::BitBlt(dst, x, y, w, h, c, 0, 0, SRCPAINT);
    ::SelectObject(g, og);
    ::SelectObject(m, om);
    ::SelectObject(c, oc);
    ::DeleteObject(mask);
    ::DeleteObject(copy);
    ::DeleteDC(g);
    ::DeleteDC(m);
    ::DeleteDC(c);
}

void DrawButton(const DRAWITEMSTRUCT* d) {
    RECT r = d->rcItem;
    ::FillRect(d->hDC, &r, ::GetSysColorBrush(COLOR_BTNFACE));
    const bool focused = d->itemState & ODS_FOCUS, pressed = d->itemState & ODS_SELECTED;
    if (focused) {
        ::FrameRect(d->hDC, &r, static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
        ::InflateRect(&r, -1, -1);
    }
    ::DrawFrameControl(d->hDC, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
    RECT content = r;
    ::InflateRect(&content, -2, -2);
    char caption[64] = {};
    ::GetWindowTextA(d->hwndItem, caption, sizeof caption);
    HGDIOBJ old = ::SelectObject(d->hDC, font);
    RECT ts{};
    if (*caption) ::DrawTextA(d->hDC, caption, -1, &ts, DT_CALCRECT | DT_SINGLELINE);
    auto glyph = reinterpret_cast<HBITMAP>(Recall(d->hwndItem));
    BITMAP bm{};
    if (glyph) ::GetObjectA(glyph, sizeof bm, &bm);
    const int gw = bm.bmWidth, gh = bm.bmHeight, tw = ts.right, th = ts.bottom, gap = gw && tw ? 4 : 0;
    const int x = content.left + (content.right - content.left - (gw + gap + tw)) / 2;
    const int ch = content.bottom - content.top;
    if (gw) DrawGlyph(d->hDC, glyph, x, content.top + (ch - gh) / 2);
    if (tw) {
        RECT tr{x + gw + gap, content.top + (ch - th) / 2, x + gw + gap + tw, content.top + (ch - th) / 2 + th};
        ::SetBkMode(d->hDC, TRANSPARENT);
        ::SetTextColor(d->hDC, ::GetSysColor(COLOR_BTNTEXT));
        ::DrawTextA(d->hDC, caption, -1, &tr, DT_SINGLELINE | DT_LEFT | DT_TOP);
    }
    ::SelectObject(d->hDC, old);
    if (focused) {
        ::InflateRect(&r, -3, -3);
        ::DrawFocusRect(d->hDC, &r);
    }
}

// What every container does: owner-drawn buttons and the labels' colours.
bool Common(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
    if (msg == WM_DRAWITEM) {
        DrawButton(reinterpret_cast<DRAWITEMSTRUCT*>(lp));
        result = TRUE;
        return true;
    }
    if (msg == WM_CTLCOLORSTATIC) {
        auto dc = reinterpret_cast<HDC>(wp);
        ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
        ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
        ::SetBkMode(dc, TRANSPARENT);
        result = reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
        return true;
    }
    return false;
}

LRESULT CALLBACK PanelProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result;
    if (Common(msg, wp, lp, result)) return result;
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(w, &ps);
        if (LONG_PTR bevel = Recall(w)) {
            RECT r;
            ::GetClientRect(w, &r);
            ::DrawEdge(dc, &r, bevel == kLowered ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
        }
        ::EndPaint(w, &ps);
        return 0;
    }
    if (msg == WM_SIZE && w == panel2) {
        const int cw = LOWORD(lp), ch = HIWORD(lp);
        ::MoveWindow(panel3, 1, 1, cw - 2, 17, TRUE);
        ::MoveWindow(list, 1, 18, cw - 2, ch - 19, TRUE);
    }
    return ::DefWindowProcA(w, msg, wp, lp);
}

LRESULT CALLBACK GroupProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result;
    if (Common(msg, wp, lp, result)) return result;
    if (msg == WM_ERASEBKGND) {
        RECT r;
        ::GetClientRect(w, &r);
        ::FillRect(reinterpret_cast<HDC>(wp), &r, ::GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    if (msg == WM_SIZE) {
        const int cw = LOWORD(lp);
        ::MoveWindow(edit, 8, 16, cw - 58, 21, TRUE);
        ::MoveWindow(selbtn, cw - 44, 9, 41, 36, TRUE);
    }
    return ::CallWindowProcA(groupOriginal, w, msg, wp, lp);
}

LRESULT CALLBACK MainProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result;
    if (Common(msg, wp, lp, result)) return result;
    switch (msg) {
    case WM_SIZE: {
        const int cw = LOWORD(lp), ch = HIWORD(lp);
        ::MoveWindow(panel1, 0, 0, cw, 169, TRUE);
        ::MoveWindow(group, 0, 0, cw, 49, TRUE);
        ::MoveWindow(status, 0, ch - 19, cw, 19, TRUE);
        ::MoveWindow(panel2, 0, 169, cw, ch - 169 - 19, TRUE);
        return 0;
    }
    case WM_GETMINMAXINFO: {
        auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
        mmi->ptMinTrackSize = POINT{343, 373};
        return 0;
    }
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcA(w, msg, wp, lp);
    }
}

// The event loop relays the control's mouse messages: no TTF_SUBCLASS.
void Hint(HWND owner, HWND control, const char* text) {
    TTTOOLINFOA ti{};
    ti.cbSize = TTTOOLINFOA_V2_SIZE;
    ti.uFlags = TTF_IDISHWND;
    ti.hwnd = owner;
    ti.uId = reinterpret_cast<UINT_PTR>(control);
    ti.lpszText = const_cast<char*>(text);
    ::SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

// The program's test that a file exists: a file search finds it, and it is
// no folder.
bool Exists(const std::string& path) {
    WIN32_FIND_DATAA found{};
    HANDLE search = ::FindFirstFileA(path.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    ::FindClose(search);
    return !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The history file read whole; its first ten lines become File-menu entries.
void ReadHistory(const std::string& path, HMENU files) {
    if (!Exists(path)) return;
    HANDLE f = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got) bytes.append(buffer, got);
    ::CloseHandle(f);
    std::vector<std::string> lines;
    for (size_t at = 0; at < bytes.size() && lines.size() < 10;) {
        size_t end = bytes.find_first_of("\r\n", at);
        if (end == std::string::npos) end = bytes.size();
        if (end > at) lines.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    if (lines.empty()) return;
    UINT command = 0x8010;
    ::AppendMenuA(files, MF_STRING, command++, "C&lear History");
    ::AppendMenuA(files, MF_SEPARATOR, 0, nullptr);
    for (size_t i = 0; i < lines.size(); ++i)
        ::AppendMenuA(files, MF_STRING, command++, ("&" + std::to_string(i) + " " + lines[i]).c_str());
}

} // namespace

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR, int) {
    instance = inst;
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&icc);

    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = MainProc;
    wc.lpszClassName = "PlainMain";
    ::RegisterClassExA(&wc);
    wc.style = CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = PanelProc;
    wc.lpszClassName = kPanelClass;
    ::RegisterClassExA(&wc);

    font = quillmor::bench::CreatePlainFont();

    // The menu bar first, for CreateWindowEx: the window is laid out once.
    HMENU bar = ::CreateMenu(), files = ::CreatePopupMenu(), help = ::CreatePopupMenu();
    ::AppendMenuA(files, MF_STRING, 0x8000, "&Select Database");
    ::AppendMenuA(files, MF_STRING, kExitCommand, "E&xit\tAlt+X");
    ::AppendMenuA(help, MF_STRING, 0x8002, "&About");
    ::AppendMenuA(bar, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(files), "&File");
    ::AppendMenuA(bar, MF_STRING | MF_POPUP, reinterpret_cast<UINT_PTR>(help), "&Help");
    ACCEL exitKey{FVIRTKEY | FALT, 'X', kExitCommand};
    accel = ::CreateAcceleratorTableA(&exitKey, 1);

    // Made where it is shown, centred on the screen.
    constexpr int kWidth = 346, kHeight = 373;
    HWND main = ::CreateWindowExA(WS_EX_CONTROLPARENT, "PlainMain", "Quillmor", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                  (::GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2,
                                  (::GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2, kWidth, kHeight, nullptr, bar,
                                  instance, nullptr);
    if (!main) return 1;
    HICON icon = ::LoadIconA(instance, MAKEINTRESOURCEA(IDI_QUILLMOR));
    // The small one first: else Windows scales a small copy of the big one,
    // which the small one then replaces.
    ::SendMessageA(main, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    ::SendMessageA(main, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));

    auto bitmap = [](int id) {
        return static_cast<HBITMAP>(::LoadImageA(instance, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0,
                                                 LR_CREATEDIBSECTION));
    };
    bulbs = ::ImageList_Create(16, 16, ILC_COLOR16, 2, 2);
    HBITMAP off = bitmap(IDB_BULB_OFF), on = bitmap(IDB_BULB_ON);
    ::ImageList_Add(bulbs, off, nullptr);
    ::ImageList_Add(bulbs, on, nullptr);
    selectGlyph = bitmap(IDB_SELECT);
    closeGlyph = bitmap(IDB_CLOSE_KIND);
    // The unlit bulb, drawn from the image list, is every option button's glyph.
    {
        HDC dc = ::CreateCompatibleDC(nullptr);
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof bi.bmiHeader, 16, 16, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        offGlyph = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
        HGDIOBJ old = ::SelectObject(dc, offGlyph);
        ::ImageList_Draw(bulbs, 0, dc, 0, 0, ILD_NORMAL);
        ::SelectObject(dc, old);
        ::DeleteDC(dc);
    }

    // The controls in their tab order, each where the layout puts it.
    panel1 = Panel(main, kNone, 0, 0, 338, 169);
    group = Child(panel1, "BUTTON", "Database Name", BS_GROUPBOX | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, 0, 0, 338,
                  49);
    groupOriginal = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(group, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&GroupProc)));
    edit = Child(group, "EDIT", "", ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, 8, 16, 280, 21);
    selbtn = Button(group, "", selectGlyph, 294, 9, 41, 36);
    Label(panel1, "All users who have logged in since the LDB file was created.", 32, 64, 285, 13);
    Label(panel1, "Only users  who are currently logged in.", 32, 89, 185, 13);
    Label(panel1, "Only users who are causing the database file to be corrupt.", 32, 114, 277, 13);
    Label(panel1, "User count only.", 32, 139, 77, 13);
    panel4 = Panel(panel1, kLowered, 0, 56, 28, 102);
    for (int i = 0; i < 4; ++i) bulbButtons[i] = Button(panel4, "", offGlyph, 2, 1 + 25 * i, 25, 25);
    refresh = Button(panel1, "&Refresh", nullptr, 248, 136, 75, 25);
    close = Button(panel1, "&Close", closeGlyph, 168, 136, 75, 25);
    status = Child(main, STATUSCLASSNAMEA, "", SBARS_SIZEGRIP | CCS_NORESIZE | CCS_NOPARENTALIGN, 0, 0, 308, 338,
                   19);
    ::SendMessageA(status, SB_SIMPLE, TRUE, 0);
    panel2 = Panel(main, kRaised, 0, 169, 338, 139);
    panel3 = Panel(panel2, kNone, 1, 1, 336, 17);
    label1 = Child(panel3, "STATIC", "", SS_LEFT | SS_NOPREFIX | SS_NOTIFY, 0, 8, 1, 321, 17);
    list = Child(panel2, WC_LISTVIEWA, "", LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER, WS_EX_CLIENTEDGE, 1, 18,
                 336, 120);
    quillmor::bench::InsertResultColumns(list);

    tip = ::CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, main, nullptr, instance, nullptr);
    Hint(main, selbtn, "Select Database");
    Hint(main, refresh, "Refresh");
    Hint(main, close, "Close");

    // The library from the Windows directory, its function and the result array.
    char dir[255] = {};
    const UINT n = ::GetWindowsDirectoryA(dir, sizeof dir);
    if (n == 0 || n >= sizeof dir) return 1;
    std::string windows(dir, n);
    if (windows.back() != '\\') windows += '\\';
    if (!Exists(windows + "msldbusr.dll")) return 1;
    HMODULE library = ::LoadLibraryA((windows + "msldbusr.dll").c_str());
    if (!library || !::GetProcAddress(library, "LDBUser_GetUsers")) return 1;
    SAFEARRAYBOUND bound{1, 1};
    SAFEARRAY* users = ::SafeArrayCreate(VT_BSTR, 1, &bound);
    if (!users) return 1;
    ReadHistory(windows + "quillmor.ini", files);

    ::ShowWindow(main, SW_SHOW);
    ::SetFocus(edit);
    ::UpdateWindow(main);

    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST &&
            (msg.hwnd == selbtn || msg.hwnd == refresh || msg.hwnd == close))
            ::SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
        if (::TranslateAcceleratorA(main, accel, &msg) || ::IsDialogMessageA(main, &msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    ::SafeArrayDestroy(users);
    ::FreeLibrary(library);
    return 0;
}
