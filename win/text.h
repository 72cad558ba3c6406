// 8-bit text and UTF-16 through the system's code pages, and the user
// locale's comparison of 8-bit text: the one place the program, the GUI
// layer, the history file and ldbusers.exe convert or compare text.
#pragma once

#include <windows.h>

#include <climits>
#include <string>
#include <string_view>

namespace quillmor::win {

// `bytes` in `codepage` as UTF-16. With MB_ERR_INVALID_CHARS in `flags`, a
// text holding a byte sequence that the code page does not define gives an
// empty answer, as the system does.
inline std::wstring Widen(UINT codepage, std::string_view bytes, DWORD flags = 0) {
    if (bytes.empty() || bytes.size() > INT_MAX) return {};
    const int size = static_cast<int>(bytes.size());
    const int n = ::MultiByteToWideChar(codepage, flags, bytes.data(), size, nullptr, 0);
    if (n <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(codepage, flags, bytes.data(), size, wide.data(), n);
    return wide;
}

// `wide` in `codepage`; a character the code page lacks becomes `fallback`
// (which must be null for UTF-8, whose conversion takes no default).
inline std::string Narrow(UINT codepage, std::wstring_view wide, const char* fallback = nullptr) {
    if (wide.empty() || wide.size() > INT_MAX) return {};
    const int size = static_cast<int>(wide.size());
    const int n = ::WideCharToMultiByte(codepage, 0, wide.data(), size, nullptr, 0, fallback, nullptr);
    if (n <= 0) return {};
    std::string narrow(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(codepage, 0, wide.data(), size, narrow.data(), n, fallback, nullptr);
    return narrow;
}

// Whether two 8-bit texts are the same but for case, by the user's locale,
// as the shell compares paths.
inline bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() > INT_MAX || b.size() > INT_MAX) return false;
    return ::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                            static_cast<int>(b.size())) == CSTR_EQUAL;
}

} // namespace quillmor::win
