// The product's version as its files must carry it, read from the build
// (QUILLMOR_VERSION, made from project(VERSION)): the four numbers of a
// version resource, missing parts being 0, and their text "1.0.0.0". Parsed
// here rather than taken from the header's own four numbers, so that a test
// comparing against it sees a resource that does not follow the version.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "resources/version.h"

namespace quillmor::testing {

struct ProductVersion {
    std::array<std::uint32_t, 4> parts{}; // major, minor, patch, tweak
    std::string text;                     // "1.0.0.0"
    // VS_FIXEDFILEINFO's halves: major and minor, patch and tweak.
    std::uint32_t high() const { return parts[0] << 16 | parts[1]; }
    std::uint32_t low() const { return parts[2] << 16 | parts[3]; }
};

inline ProductVersion product_version() {
    ProductVersion v;
    const std::string s = QUILLMOR_VERSION;
    std::size_t at = 0;
    for (std::size_t i = 0; i < v.parts.size() && at <= s.size(); ++i) {
        std::size_t end = s.find('.', at);
        if (end == std::string::npos)
            end = s.size();
        if (end > at)
            v.parts[i] = static_cast<std::uint32_t>(std::stoul(s.substr(at, end - at)));
        at = end + 1;
    }
    for (std::size_t i = 0; i < v.parts.size(); ++i)
        v.text += (i ? "." : "") + std::to_string(v.parts[i]);
    return v;
}

} // namespace quillmor::testing
