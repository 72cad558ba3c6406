// What the list probe library (list_probe.cpp) and its reader
// (ListViewRows in win_driver.cpp) agree on.
#pragma once

#include <cstdint>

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

} // namespace quillmor::testing
