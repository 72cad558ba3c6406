// Letter case as file systems, Samba and the engine's computer names
// ignore it: A to Z only, whatever the locale, as file names are bytes.
// Platform-free.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace quillmor::ldbusers {

constexpr char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ascii_lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
    return out;
}

inline bool same_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_lower(x) == ascii_lower(y);
           });
}

} // namespace quillmor::ldbusers
