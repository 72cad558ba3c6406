// What the benchmarks' plain-Win32 yardsticks share: the pieces of
// quillmor.exe's main window that they make with direct calls, as a program
// without a GUI layer would make them.
#pragma once

#include <windows.h>

#include <commctrl.h>

namespace quillmor::bench {

// The windows' font: "MS Sans Serif", 11 pixels high (8 points at 96 dpi).
inline HFONT CreatePlainFont() {
    LOGFONTA lf{};
    lf.lfHeight = -11;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(lf.lfFaceName, "MS Sans Serif", LF_FACESIZE);
    return ::CreateFontIndirectA(&lf);
}

// The result list's two columns, "#" and "Computer Name", at their widths.
inline void InsertResultColumns(HWND list) {
    const char* captions[] = {"#", "Computer Name"};
    const int widths[] = {50, 250};
    for (int i = 0; i < 2; ++i) {
        LVCOLUMNA col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        col.cx = widths[i];
        col.pszText = const_cast<char*>(captions[i]);
        col.iSubItem = i;
        ::SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&col));
    }
}

} // namespace quillmor::bench
