// Page 0 of a database file: the 00 01 00 00 magic, the engine text at 4,
// the format version at 0x14, and, in its last 512 bytes, the commit area:
// one two-byte entry per user slot. The block at 0x18 is masked and holds
// nothing read here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace quillmor::lockfile {

enum class DatabaseFormat {
    Jet3,  // version 0: 2 KB pages, ".ldb" lock file
    Jet4,  // version 1: 4 KB pages, ".ldb" lock file
    Newer, // version 2 and above: 4 KB pages, ".laccdb" lock file
};

inline constexpr std::size_t kMagicSize = 4;
inline constexpr std::size_t kEngineTextOffset = 4;
inline constexpr std::size_t kVersionOffset = 0x14;
inline constexpr std::size_t kMaskOffset = 0x18;
inline constexpr std::size_t kLargestPage = 4096;
// The commit area fills the header page's last 512 bytes: 256 entries of two
// bytes, entry n for user slot n (entry 0 is for exclusive use, no user's).
inline constexpr std::size_t kCommitAreaSize = 512;

// The two bytes of one commit entry, in file order.
struct CommitBytes {
    std::uint8_t first = 0x00;
    std::uint8_t second = 0x01;
    friend bool operator==(const CommitBytes&, const CommitBytes&) = default;
};

inline constexpr CommitBytes kNeutralEntry{0x00, 0x01};
inline constexpr CommitBytes kCommitInProgressEntry{0x00, 0x00};
inline constexpr CommitBytes kCorruptedPageEntry{0x01, 0x00};

// What a commit entry says of the user who last had its slot.
enum class CommitState {
    Neutral,          // 00 01: the slot's users, if any, left normally
    UsedCounter,      // any other pair whose second byte is not zero: also neutral
    CommitInProgress, // 00 00: a commit was going on
    CorruptedPage,    // 01 00: a corrupted page was accessed
    Unrecognised,     // any other pair ending in 00: never seen, never reported
};

// The state of one entry's two bytes.
CommitState commit_state(CommitBytes entry);

// True for the two states that make a user suspect when its user lock is free
// (00 00 and 01 00); every other state is never reported.
bool is_suspect_state(CommitState state);

// The page size of a format: 2048 for version 0, 4096 for every other.
std::size_t page_size_of(DatabaseFormat format);

// The format that a version byte names.
DatabaseFormat format_of_version(std::uint8_t version);

// Where the commit area starts: 0x600 in the 2 KB-page format, 0xE00 in the
// 4 KB-page ones.
std::size_t commit_area_offset(DatabaseFormat format);

// Where entry `entry` (0 to 255) lies: commit_area_offset + 2 * entry.
std::size_t commit_entry_offset(DatabaseFormat format, int entry);

// A short name of the format for people and scripts: "jet3", "jet4", "ace".
std::string_view format_name(DatabaseFormat format);

struct HeaderPage {
    DatabaseFormat format = DatabaseFormat::Jet3;
    std::uint8_t version = 0; // the byte at 0x14 as it is
    std::size_t page_size = 2048;
    // The commit entries 0 to 255 (neutral until read).
    std::array<CommitBytes, 256> commit{};

    // The state of slot `slot`'s entry; neutral outside slots 1 to 255.
    CommitState commit_state_of(int slot) const;
};

// Parses the start of a database file. Nothing when the bytes are not a
// database header, or shorter than the header page of the format they name.
std::optional<HeaderPage> parse_header_page(std::span<const std::uint8_t> bytes);

} // namespace quillmor::lockfile
