// Move-only owners of Win32 handles, so that no early return leaks one.
#pragma once

#include <windows.h>

#include <utility>

namespace gui {

// Owns one handle described by Traits (Traits::Handle, Traits::Null(),
// Traits::Close(h)), released unless it is the null value.
template <typename Traits>
class UniqueHandle {
public:
    using H = typename Traits::Handle;
    UniqueHandle() = default;
    explicit UniqueHandle(H h) noexcept : h_(h) {}
    UniqueHandle(UniqueHandle&& o) noexcept : h_(std::exchange(o.h_, Traits::Null())) {}
    UniqueHandle& operator=(UniqueHandle&& o) noexcept {
        if (this != &o) reset(std::exchange(o.h_, Traits::Null()));
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    H get() const noexcept { return h_; }
    explicit operator bool() const noexcept { return h_ != Traits::Null(); }
    H release() noexcept { return std::exchange(h_, Traits::Null()); }
    void reset(H h = Traits::Null()) noexcept {
        if (h_ != Traits::Null()) Traits::Close(h_);
        h_ = h;
    }

private:
    H h_ = Traits::Null();
};

namespace detail {
template <typename T, BOOL(WINAPI* CloseFn)(T)>
struct NullTraits {
    using Handle = T;
    static Handle Null() noexcept { return nullptr; }
    static void Close(Handle h) noexcept { CloseFn(h); }
};
template <typename T>
struct GdiTraits {
    using Handle = T;
    static Handle Null() noexcept { return nullptr; }
    static void Close(Handle h) noexcept { ::DeleteObject(h); }
};
struct FileTraits {
    using Handle = HANDLE;
    // CreateFile and FindFirstFile give INVALID_HANDLE_VALUE on failure, not null.
    static Handle Null() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Handle h) noexcept { ::CloseHandle(h); }
};
struct FindTraits {
    using Handle = HANDLE;
    static Handle Null() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Handle h) noexcept { ::FindClose(h); }
};
} // namespace detail

using UniqueBitmap = UniqueHandle<detail::GdiTraits<HBITMAP>>;
using UniqueFont = UniqueHandle<detail::GdiTraits<HFONT>>;
using UniqueBrush = UniqueHandle<detail::GdiTraits<HBRUSH>>;
using UniqueRegion = UniqueHandle<detail::GdiTraits<HRGN>>;
using UniqueMemoryDC = UniqueHandle<detail::NullTraits<HDC, ::DeleteDC>>;
using UniqueIcon = UniqueHandle<detail::NullTraits<HICON, ::DestroyIcon>>;
using UniqueAccel = UniqueHandle<detail::NullTraits<HACCEL, ::DestroyAcceleratorTable>>;
using UniqueMenu = UniqueHandle<detail::NullTraits<HMENU, ::DestroyMenu>>;
using UniqueModule = UniqueHandle<detail::NullTraits<HMODULE, ::FreeLibrary>>;
using UniqueKernelHandle = UniqueHandle<detail::NullTraits<HANDLE, ::CloseHandle>>;
using UniqueFile = UniqueHandle<detail::FileTraits>;
using UniqueFind = UniqueHandle<detail::FindTraits>;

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
