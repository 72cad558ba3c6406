/*
 * Shows a report list view in its own window, at the main form layout's list size, and times how
 * long it takes to be given a number of rows and painted. The constructor registers the window
 * class, then creates the window and the owner-data list, then sets the font and columns and shows
 * the window. The list holds no row text: Proc writes each cell's text when the list asks for it,
 * so 255 rows cost no more memory than one. Callers should check Ok() before ShowRows, since a
 * failed constructor leaves list_ null.
 */
#include "bench/query/plain_list.h"

#include "app/layouts/mainform.h"
#include "bench/plain_win32.h"

#include <commctrl.h>

#include <chrono>
#include <cstdio>

namespace quillmor::bench {

namespace {
constexpr const char* kClass = "QuillmorPlainListBench";
namespace layout = quillmor::layouts::mainform;
} // namespace

// Every list notification comes here, because the list's parent window has this class. Only the
// request for a cell's text is answered. Everything else goes to the default procedure.
LRESULT CALLBACK PlainList::Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == LVN_GETDISPINFOA) {
        LVITEMA& item = reinterpret_cast<NMLVDISPINFOA*>(lp)->item;
        // The text is made from the row index and truncated to the list's buffer. For example,
        // iItem 0 gives "1" in the "#" column and "COMPUTER-1" in the second.
        if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0)
            std::snprintf(item.pszText, static_cast<size_t>(item.cchTextMax),
                          item.iSubItem ? "COMPUTER-%d" : "%d", item.iItem + 1);
        return 0;
    }
    return ::DefWindowProcA(w, msg, wp, lp);
}

PlainList::PlainList() {
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = &Proc;
    wc.hInstance = instance;
    wc.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    // A system colour index plus one stands in for a brush, as Win32 class registration allows.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    wc.lpszClassName = kClass;
    ::RegisterClassA(&wc);
    window_ = ::CreateWindowExA(0, kClass, "Plain list", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40,
                                layout::kOuterWidth, layout::kOuterHeight, nullptr, nullptr, instance, nullptr);
    // An early return leaves list_ null, so Ok() is false. The destructor still cleans up whatever
    // was made.
    if (!window_) return;
    const layout::Item& at = layout::ListView1;
    list_ = ::CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "",
                              WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER | LVS_OWNERDATA,
                              at.bounds.left, at.bounds.top, at.bounds.width, at.bounds.height, window_, nullptr,
                              instance, nullptr);
    if (!list_) return;
    font_ = CreatePlainFont();
    ::SendMessageA(list_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    InsertResultColumns(list_);
    ::ShowWindow(window_, SW_SHOWNOACTIVATE);
    ::UpdateWindow(window_);
}

PlainList::~PlainList() {
    // Destroying the window also destroys the list, before the font it draws with is deleted.
    if (window_) ::DestroyWindow(window_);
    if (font_) ::DeleteObject(font_);
    ::UnregisterClassA(kClass, ::GetModuleHandleA(nullptr));
}

// LVM_SETITEMCOUNT only sets the count on an owner-data list. The forced repaint of the list is
// what makes Proc supply the visible cells before the clock stops.
double PlainList::ShowRows(int count) {
    const auto t0 = std::chrono::steady_clock::now();
    ::SendMessageA(list_, LVM_DELETEALLITEMS, 0, 0);
    ::SendMessageA(list_, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), 0);
    ::UpdateWindow(window_);
    ::RedrawWindow(list_, nullptr, nullptr, RDW_UPDATENOW);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace quillmor::bench
