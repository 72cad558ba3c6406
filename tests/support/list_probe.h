// What the list probe library (list_probe.cpp) and its reader
// (ListViewRows in win_driver.cpp) agree on, and the one way both read a
// cell of a list view in the list's own process.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quillmor::testing {

// The registered message sent to the list view: WPARAM the reader's window,
// LPARAM the first row (20 bits), the row count (8 bits, at most 255) and
// the column count (4 bits).
inline constexpr const char* kProbeMessage = "QuillmorListProbe";
inline constexpr std::uint32_t kProbeFirstMask = 0xfffff;
inline constexpr int kProbeCountShift = 20;
inline constexpr int kProbeColumnsShift = 28;
// WM_COPYDATA's dwData of the answer: the list's row count, the number of
// rows that follow, and each cell as its length and bytes (uint32 each).
inline constexpr unsigned kProbeAnswer = 0x51554c50;

// The text of the cell at `row` and `column` of `list`, read with
// LVM_GETITEMTEXT and an LVITEM of the caller's own: in the list's process
// (or one whose memory the list shares). At most 1,023 bytes.
inline std::string ListCellText(HWND list, int row, int column) {
    char text[1024] = {};
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    const auto n = ::SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row),
                                  reinterpret_cast<LPARAM>(&item));
    return std::string(text, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text));
}

} // namespace quillmor::testing
