// Page 0 of a database file: the 00 01 00 00 magic, the engine text at 4,
// the format version at 0x14 and, in the 2 KB-page format, the commit bytes
// of each user slot at 0x600 + 2n. The block at 0x18 is masked and holds
// nothing read here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quillmor::lockfile {

enum class DatabaseFormat {
    Jet3,  // version 0: 2 KB pages, commit bytes documented
    Jet4,  // version 1: 4 KB pages
    Newer, // version 2 and above: 4 KB pages
};

inline constexpr std::size_t kMagicSize = 4;
inline constexpr std::size_t kEngineTextOffset = 4;
inline constexpr std::size_t kVersionOffset = 0x14;
inline constexpr std::size_t kMaskOffset = 0x18;
inline constexpr std::size_t kCommitOffset = 0x600;
inline constexpr std::size_t kLargestPage = 4096;

struct HeaderPage {
    DatabaseFormat format = DatabaseFormat::Jet3;
    std::size_t page_size = 2048;
    // Commit bytes of slots 1 to 255 (index 0 unused); all zero where the
    // format does not document them.
    std::array<std::uint16_t, 256> commit{};

    // True only where the format documents the commit bytes.
    bool commit_known() const { return format == DatabaseFormat::Jet3; }
    bool writing(int slot) const { return slot >= 1 && slot <= 255 && commit[slot] != 0; }
};

std::size_t page_size_of(DatabaseFormat format);

// Parses the start of a database file. Nothing when the bytes are not a
// database header, or shorter than the header page of the format they name.
std::optional<HeaderPage> parse_header_page(std::span<const std::uint8_t> bytes);

} // namespace quillmor::lockfile
