// Move-only owners of Windows handles, so that no early return leaks one.
// One template serves every kind; each kind names its null value and how it
// is released in a small traits type.
#pragma once

#include <windows.h>

#include <oleauto.h>

#include <utility>

namespace quillmor::win {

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
    // The address of the held handle, for a callee that may change it in
    // place or store another in its stead: the owner then owns what it left.
    H* address() noexcept { return &h_; }
    // For an out-parameter: releases what it held first.
    H* out() noexcept {
        reset();
        return &h_;
    }

private:
    H h_ = Traits::Null();
};

namespace traits {
// Handles whose null value is a null pointer, released by `close`.
template <typename T, auto close>
struct NullPointer {
    using Handle = T;
    static Handle Null() noexcept { return nullptr; }
    static void Close(Handle h) noexcept { close(h); }
};
// CreateFile and FindFirstFile give INVALID_HANDLE_VALUE on failure, not null.
template <auto close>
struct InvalidValue {
    using Handle = HANDLE;
    static Handle Null() noexcept { return INVALID_HANDLE_VALUE; }
    static void Close(Handle h) noexcept { close(h); }
};
} // namespace traits

using UniqueFile = UniqueHandle<traits::InvalidValue<::CloseHandle>>;
using UniqueFind = UniqueHandle<traits::InvalidValue<::FindClose>>;
using UniqueKernelHandle = UniqueHandle<traits::NullPointer<HANDLE, ::CloseHandle>>;
using UniqueModule = UniqueHandle<traits::NullPointer<HMODULE, ::FreeLibrary>>;
using UniqueBstr = UniqueHandle<traits::NullPointer<BSTR, ::SysFreeString>>;
// The address of a held safe array can be handed to a library that may resize
// the array or store another array's pointer in its place.
using UniqueSafeArray = UniqueHandle<traits::NullPointer<SAFEARRAY*, ::SafeArrayDestroy>>;

} // namespace quillmor::win
