/*
 * Turns a --encoding name into a Windows code page number and counts the characters of UTF-8 text.
 * codepage_number lowercases the name, maps both UTF-8 spellings to 65001, strips a "windows-" or
 * "cp" prefix, and gives the rest to decimal.
 */
#include "ldbusers/encoding.h"

#include <algorithm>
#include <cctype>

namespace quillmor::ldbusers {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::optional<unsigned> decimal(std::string_view digits) {
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; }))
        return std::nullopt;
    unsigned n = 0;
    for (char c : digits)
        n = n * 10 + static_cast<unsigned>(c - '0');
    // At most five digits keep n within 99999 before this check, so it cannot overflow; "0",
    // "00000" and "70000" are all refused.
    if (n == 0 || n > 65535)
        return std::nullopt;
    return n;
}

} // namespace

std::optional<unsigned> codepage_number(std::string_view name) {
    const std::string n = lower(name);
    if (n == "utf-8" || n == "utf8")
        return 65001;
    for (std::string_view prefix : {"windows-", "cp"}) {
        if (n.starts_with(prefix))
            return decimal(std::string_view(n).substr(prefix.size()));
    }
    return decimal(n);
}

std::size_t text_width(std::string_view utf8) {
    // Counts every byte except UTF-8 continuation bytes (10xxxxxx), so "é" (C3 A9) counts as one
    // character.
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

} // namespace quillmor::ldbusers
