// A report-style list view of owner data: it holds a count of rows and asks
// for the texts of those it shows.
#include "gui/controls.h"
#include "win/text.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>

namespace gui {

namespace {

// Holds a list's drawing back while its rows change, then has it drawn once,
// frame and header included, at the next paint. Without it a scroll bar that
// comes with the count is drawn at once, and again as the list lays itself
// out for it, each time outside any paint. The list's own WM_SETREDRAW keeps
// it from laying out and invalidating; the system's handling of that message
// (DefWindowProc), which not every list view passes it on to, keeps the
// window from drawing. A hidden list draws nothing anyway, and stays hidden.
class DrawingHeld {
public:
    explicit DrawingHeld(HWND list)
        : list_((::GetWindowLongA(list, GWL_STYLE) & WS_VISIBLE) ? list : nullptr) {
        if (!list_) return;
        ::SendMessageA(list_, WM_SETREDRAW, FALSE, 0);
        ::DefWindowProcA(list_, WM_SETREDRAW, FALSE, 0);
    }
    ~DrawingHeld() {
        if (!list_) return;
        // The list catches up on its layout and scroll bars while it cannot
        // draw yet, and is drawn whole at the next paint.
        ::SendMessageA(list_, WM_SETREDRAW, TRUE, 0);
        ::DefWindowProcA(list_, WM_SETREDRAW, TRUE, 0);
        ::RedrawWindow(list_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    }
    DrawingHeld(const DrawingHeld&) = delete;
    DrawingHeld& operator=(const DrawingHeld&) = delete;

private:
    HWND list_;
};

} // namespace

ListView::ListView(Container* parent, const Args& args) : ownerData_(args.ownerData) {
    CreateChild(parent, WC_LISTVIEWA, "",
                LVS_REPORT | LVS_SINGLESEL | LVS_NOSORTHEADER | (ownerData_ ? LVS_OWNERDATA : 0),
                WS_EX_CLIENTEDGE, args.bounds);
    int index = 0;
    for (const Column& c : args.columns) {
        LVCOLUMNA col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        col.cx = c.width;
        col.pszText = const_cast<char*>(c.caption.c_str());
        col.iSubItem = index;
        ::SendMessageA(hwnd_, LVM_INSERTCOLUMNA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&col));
        ++index;
    }
    ApplyArgs(args);
}

bool ListView::SetRows(int count, RowText text) {
    if (!hwnd_) return false;
    DrawingHeld held(hwnd_);
    DeleteAll();
    if (!ownerData_ || count < 0 || count > kMaxOwnerDataRows) return false;
    text_ = std::move(text);
    if (!::SendMessageA(hwnd_, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), 0)) {
        text_ = nullptr;
        return false;
    }
    return true;
}

void ListView::Clear() {
    if (!hwnd_) return;
    // A list that holds no rows is left as it is, drawn or not.
    if (Count() == 0) return DeleteAll();
    DrawingHeld held(hwnd_);
    DeleteAll();
}

void ListView::DeleteAll() {
    ::SendMessageA(hwnd_, LVM_DELETEALLITEMS, 0, 0);
    // Only once the list has no rows left to ask for.
    text_ = nullptr;
}

namespace {

// Copies `text` into the buffer that the list gave, cut to fit, always
// zero-terminated: the list reads it at once, so nothing of ours need live on.
void CopyInto(const std::string& text, char* into, int size) {
    if (!into || size <= 0) return;
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(into, text.data(), n);
    into[n] = '\0';
}

// The same for a list that asks in UTF-16: the 8-bit text is in the ANSI
// code page, as the text of a row added with LVM_SETITEMTEXTA would be.
void CopyInto(const std::string& text, wchar_t* into, int size) {
    if (!into || size <= 0) return;
    const std::wstring wide = quillmor::win::Widen(CP_ACP, text);
    const std::size_t n = std::min(wide.size(), static_cast<std::size_t>(size) - 1);
    std::wmemcpy(into, wide.data(), n);
    into[n] = L'\0';
}

} // namespace

LRESULT ListView::OnNotify(NMHDR* hdr) {
    if (!ownerData_ || !text_) return hdr->code == LVN_ODFINDITEMA || hdr->code == LVN_ODFINDITEMW ? -1 : 0;
    switch (hdr->code) {
    case LVN_GETDISPINFOA: {
        LVITEMA& item = reinterpret_cast<NMLVDISPINFOA*>(hdr)->item;
        if (item.mask & LVIF_TEXT) CopyInto(text_(item.iItem, item.iSubItem), item.pszText, item.cchTextMax);
        return 0;
    }
    case LVN_GETDISPINFOW: {
        LVITEMW& item = reinterpret_cast<NMLVDISPINFOW*>(hdr)->item;
        if (item.mask & LVIF_TEXT) CopyInto(text_(item.iItem, item.iSubItem), item.pszText, item.cchTextMax);
        return 0;
    }
    case LVN_ODFINDITEMA:
    case LVN_ODFINDITEMW: {
        // Typing in the list looks for a row by its first column, as a list
        // that holds its rows does: from the row given, then from the top.
        int start = 0;
        UINT flags = 0;
        std::string key;
        if (hdr->code == LVN_ODFINDITEMA) {
            const auto* find = reinterpret_cast<NMLVFINDITEMA*>(hdr);
            start = find->iStart;
            flags = find->lvfi.flags;
            if (find->lvfi.psz) key = find->lvfi.psz;
        } else {
            const auto* find = reinterpret_cast<NMLVFINDITEMW*>(hdr);
            start = find->iStart;
            flags = find->lvfi.flags;
            key = find->lvfi.psz ? quillmor::win::Narrow(CP_ACP, find->lvfi.psz) : std::string();
        }
        if (!(flags & (LVFI_STRING | LVFI_PARTIAL))) return -1;
        const int count = Count();
        if (start < 0 || start >= count) start = 0;
        const int rows = (flags & LVFI_WRAP) ? count : count - start;
        for (int k = 0; k < rows; ++k) {
            const int row = (start + k) % count;
            std::string caption = text_(row, 0);
            if (flags & LVFI_PARTIAL) caption.resize(std::min(caption.size(), key.size()));
            if (quillmor::win::SameTextIgnoringCase(caption, key)) return row;
        }
        return -1;
    }
    default:
        return 0;
    }
}

int ListView::Count() const { return static_cast<int>(::SendMessageA(hwnd_, LVM_GETITEMCOUNT, 0, 0)); }

} // namespace gui
