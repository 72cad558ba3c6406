// The records of a lock file (".ldb" / ".laccdb"): one 64-byte record per
// user slot, the computer name in bytes 0-31 and the security name in bytes
// 32-63. Records are never cleared, so they tell who has been in since the
// file was made, not who is in now (that is what the user locks tell).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quillmor::lockfile {

inline constexpr std::size_t kRecordSize = 64;
inline constexpr std::size_t kNameSize = 32;
inline constexpr std::size_t kMaxRecords = 255;
inline constexpr std::size_t kMaxLockFileSize = kRecordSize * kMaxRecords; // 16,320

struct LockRecord {
    int slot = 0;         // 1 for the first 64 bytes of the file
    std::string computer; // 8-bit ANSI bytes, at most 32, never empty
    std::string security; // 8-bit ANSI bytes, at most 32, may be empty
};

enum class LockFileFault {
    None,
    TooLarge,         // more bytes than 255 records hold
    ControlCharacter, // a name holds a byte below 0x20 or 0x7F: not a lock record
};

struct LockFile {
    LockFileFault fault = LockFileFault::None;
    std::vector<LockRecord> records; // in slot order; empty slots left out
};

// One name field: its bytes up to the first zero byte or the end of the
// field, trailing blanks dropped. Bytes after the first zero are padding of
// unknown content and are ignored.
std::string decode_name(std::span<const std::uint8_t, kNameSize> field);

// True when the name holds a control character.
bool has_control_character(const std::string& name);

// Parses a whole lock file. Only complete 64-byte records count: a trailing
// part-record is a record still being written and is left out. A slot whose
// computer name is empty records nobody and is left out too. A fault leaves
// `records` empty.
LockFile parse_lock_file(std::span<const std::uint8_t> bytes);

} // namespace quillmor::lockfile
