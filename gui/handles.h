// Move-only owners of Win32 handles, so that no early return leaks one.
#pragma once

#include "win/unique_handle.h"

#include <windows.h>
#include <commctrl.h>

namespace gui {

using quillmor::win::UniqueHandle;
using quillmor::win::UniqueFile;
using quillmor::win::UniqueFind;
using quillmor::win::UniqueKernelHandle;
using quillmor::win::UniqueModule;

namespace detail {
inline void DeleteGdiObject(HGDIOBJ h) noexcept { ::DeleteObject(h); }
template <typename T>
using Gdi = quillmor::win::traits::NullPointer<T, DeleteGdiObject>;
template <typename T, auto close>
using Owned = quillmor::win::traits::NullPointer<T, close>;
} // namespace detail

using UniqueBitmap = UniqueHandle<detail::Gdi<HBITMAP>>;
using UniqueFont = UniqueHandle<detail::Gdi<HFONT>>;
using UniqueBrush = UniqueHandle<detail::Gdi<HBRUSH>>;
using UniqueRegion = UniqueHandle<detail::Gdi<HRGN>>;
using UniqueMemoryDC = UniqueHandle<detail::Owned<HDC, ::DeleteDC>>;
using UniqueAccel = UniqueHandle<detail::Owned<HACCEL, ::DestroyAcceleratorTable>>;
// A menu bar or drop-down. Destroying a menu destroys the drop-downs it
// still holds: take out those that have owners of their own first.
using UniqueMenu = UniqueHandle<detail::Owned<HMENU, ::DestroyMenu>>;
using UniqueImageList = UniqueHandle<detail::Owned<HIMAGELIST, ::ImageList_Destroy>>;
// A window that is no control of this layer (a tooltip), destroyed with its owner.
using UniqueWindow = UniqueHandle<detail::Owned<HWND, ::DestroyWindow>>;

// A device context of a window, released at the end of the scope.
class WindowDC {
public:
    explicit WindowDC(HWND hwnd) noexcept : hwnd_(hwnd), dc_(::GetDC(hwnd)) {}
    ~WindowDC() {
        if (dc_) ::ReleaseDC(hwnd_, dc_);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    HDC get() const noexcept { return dc_; }

private:
    HWND hwnd_;
    HDC dc_;
};

// BeginPaint ... EndPaint for one WM_PAINT.
class PaintScope {
public:
    explicit PaintScope(HWND hwnd) noexcept : hwnd_(hwnd) { ::BeginPaint(hwnd, &ps_); }
    ~PaintScope() { ::EndPaint(hwnd_, &ps_); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    HDC dc() const noexcept { return ps_.hdc; }

private:
    HWND hwnd_;
    PAINTSTRUCT ps_{};
};

// Selects an object into a DC for one scope and puts the old one back.
class SelectGuard {
public:
    SelectGuard(HDC dc, HGDIOBJ obj) noexcept : dc_(dc), old_(::SelectObject(dc, obj)) {}
    ~SelectGuard() { ::SelectObject(dc_, old_); }
    SelectGuard(const SelectGuard&) = delete;
    SelectGuard& operator=(const SelectGuard&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

} // namespace gui
