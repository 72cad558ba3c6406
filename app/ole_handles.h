// Move-only owners of the OLE Automation and module handles of the main window.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <utility>

// Owns a safe array. Its address can be handed to a library that may resize
// the array or store another array's pointer in its place: the owner then owns
// whatever pointer it holds.
class UniqueSafeArray {
public:
    UniqueSafeArray() = default;
    explicit UniqueSafeArray(SAFEARRAY* a) noexcept : a_(a) {}
    UniqueSafeArray(UniqueSafeArray&& o) noexcept : a_(std::exchange(o.a_, nullptr)) {}
    UniqueSafeArray& operator=(UniqueSafeArray&& o) noexcept {
        if (this != &o) reset(std::exchange(o.a_, nullptr));
        return *this;
    }
    UniqueSafeArray(const UniqueSafeArray&) = delete;
    UniqueSafeArray& operator=(const UniqueSafeArray&) = delete;
    ~UniqueSafeArray() { reset(); }

    SAFEARRAY* get() const noexcept { return a_; }
    SAFEARRAY** address() noexcept { return &a_; }
    explicit operator bool() const noexcept { return a_ != nullptr; }
    SAFEARRAY* release() noexcept { return std::exchange(a_, nullptr); }
    void reset(SAFEARRAY* a = nullptr) noexcept {
        if (a_) ::SafeArrayDestroy(a_);
        a_ = a;
    }

private:
    SAFEARRAY* a_ = nullptr;
};

// Owns a BSTR, such as the copy of an element that SafeArrayGetElement gives.
class UniqueBstr {
public:
    UniqueBstr() = default;
    explicit UniqueBstr(BSTR s) noexcept : s_(s) {}
    UniqueBstr(UniqueBstr&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
    UniqueBstr& operator=(UniqueBstr&& o) noexcept {
        if (this != &o) reset(std::exchange(o.s_, nullptr));
        return *this;
    }
    UniqueBstr(const UniqueBstr&) = delete;
    UniqueBstr& operator=(const UniqueBstr&) = delete;
    ~UniqueBstr() { reset(); }

    BSTR get() const noexcept { return s_; }
    // For an out-parameter: frees what it held first.
    BSTR* address() noexcept {
        reset();
        return &s_;
    }
    void reset(BSTR s = nullptr) noexcept {
        if (s_) ::SysFreeString(s_);
        s_ = s;
    }

private:
    BSTR s_ = nullptr;
};

// Owns one reference to a loaded module.
class UniqueModule {
public:
    UniqueModule() = default;
    explicit UniqueModule(HMODULE m) noexcept : m_(m) {}
    UniqueModule(UniqueModule&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
    UniqueModule& operator=(UniqueModule&& o) noexcept {
        if (this != &o) reset(std::exchange(o.m_, nullptr));
        return *this;
    }
    UniqueModule(const UniqueModule&) = delete;
    UniqueModule& operator=(const UniqueModule&) = delete;
    ~UniqueModule() { reset(); }

    HMODULE get() const noexcept { return m_; }
    explicit operator bool() const noexcept { return m_ != nullptr; }
    HMODULE release() noexcept { return std::exchange(m_, nullptr); }
    void reset(HMODULE m = nullptr) noexcept {
        if (m_) ::FreeLibrary(m_);
        m_ = m;
    }

private:
    HMODULE m_ = nullptr;
};
