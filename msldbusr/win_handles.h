// Move-only owners of the Windows handles the library takes, so that no early
// answer leaves a file open (the last client of a database deletes its lock
// file on leaving, which an open handle of ours would hold up) or a string
// allocated.
#pragma once

#include <windows.h>

#include <oleauto.h>

#include <utility>

namespace quillmor::msldbusr {

class FileHandle {
  public:
    FileHandle() = default;
    explicit FileHandle(HANDLE h) : h_(h) {}
    FileHandle(FileHandle&& o) noexcept : h_(std::exchange(o.h_, INVALID_HANDLE_VALUE)) {}
    FileHandle& operator=(FileHandle&& o) noexcept {
        if (this != &o) {
            reset();
            h_ = std::exchange(o.h_, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { reset(); }

    HANDLE get() const { return h_; }
    explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    void reset() {
        if (*this)
            CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
    }

  private:
    HANDLE h_ = INVALID_HANDLE_VALUE;
};

class Bstr {
  public:
    Bstr() = default;
    explicit Bstr(BSTR s) : s_(s) {}
    Bstr(Bstr&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
    Bstr& operator=(Bstr&& o) noexcept {
        if (this != &o) {
            SysFreeString(s_);
            s_ = std::exchange(o.s_, nullptr);
        }
        return *this;
    }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    ~Bstr() { SysFreeString(s_); }

    BSTR get() const { return s_; }
    explicit operator bool() const { return s_ != nullptr; }

  private:
    BSTR s_ = nullptr;
};

// Owns a safe array until released to its caller.
class SafeArray {
  public:
    SafeArray() = default;
    explicit SafeArray(SAFEARRAY* a) : a_(a) {}
    SafeArray(SafeArray&& o) noexcept : a_(std::exchange(o.a_, nullptr)) {}
    SafeArray& operator=(SafeArray&& o) noexcept {
        if (this != &o) {
            if (a_)
                SafeArrayDestroy(a_);
            a_ = std::exchange(o.a_, nullptr);
        }
        return *this;
    }
    SafeArray(const SafeArray&) = delete;
    SafeArray& operator=(const SafeArray&) = delete;
    ~SafeArray() {
        if (a_)
            SafeArrayDestroy(a_);
    }

    SAFEARRAY* get() const { return a_; }
    explicit operator bool() const { return a_ != nullptr; }
    SAFEARRAY* release() { return std::exchange(a_, nullptr); }

  private:
    SAFEARRAY* a_ = nullptr;
};

} // namespace quillmor::msldbusr
