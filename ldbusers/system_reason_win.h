// The system's text for a Windows error code, on one line.
#pragma once

#include <windows.h>

#include <string>

namespace quillmor::ldbusers {

inline std::string system_reason(DWORD code) {
    char* text = nullptr;
    // Because FORMAT_MESSAGE_ALLOCATE_BUFFER is set, the system allocates the text and writes its
    // address through &text, which is why LocalFree is called below.
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    // When no text is found, "error " followed by the code's number is used instead.
    std::string out = n && text ? std::string(text, n) : "error " + std::to_string(code);
    if (text)
        LocalFree(text);
    // Trailing line breaks, blanks and dots are cut so the reason can be placed inside a sentence.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out;
}

} // namespace quillmor::ldbusers
