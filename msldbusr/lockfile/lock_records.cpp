/*
 * Turns the bytes of a lock file into LockRecords. Each complete 64-byte block is cut into two
 * 32-byte name fields, which are decoded and checked for control characters; a block is kept only
 * when its computer name is not empty. A fault ends parsing with no records.
 */
#include "msldbusr/lockfile/lock_records.h"

#include <algorithm>

namespace quillmor::lockfile {

std::string decode_name(std::span<const std::uint8_t, kNameSize> field) {
    // A field with no zero byte keeps all 32 bytes.
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    std::string name(field.begin(), end);
    // A field of blanks alone gives an empty name.
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

bool has_control_character(const std::string& name) {
    return std::any_of(name.begin(), name.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
}

LockFile parse_lock_file(std::span<const std::uint8_t> bytes) {
    LockFile result;
    // Exactly 16,320 bytes is accepted; one byte more is TooLarge, checked before any record is
    // read.
    if (bytes.size() > kMaxLockFileSize) {
        result.fault = LockFileFault::TooLarge;
        return result;
    }
    // Integer division drops a trailing part-record: 130 bytes give 2 records.
    const std::size_t complete = bytes.size() / kRecordSize;
    // Room for every record at once: a lock file read every interval is
    // parsed without moving its records as the list grows.
    result.records.reserve(complete);
    for (std::size_t i = 0; i < complete; ++i) {
        const auto record = bytes.subspan(i * kRecordSize, kRecordSize);
        LockRecord r;
        // The slot follows the record's position in the file, not its place in the list, since
        // empty slots are skipped.
        r.slot = static_cast<int>(i + 1);
        r.computer = decode_name(record.first<kNameSize>());
        r.security = decode_name(record.subspan<kNameSize, kNameSize>());
        if (has_control_character(r.computer) || has_control_character(r.security)) {
            result.fault = LockFileFault::ControlCharacter;
            // Drops the records parsed before the bad one.
            result.records.clear();
            return result;
        }
        if (!r.computer.empty())
            result.records.push_back(std::move(r));
    }
    return result;
}

} // namespace quillmor::lockfile
