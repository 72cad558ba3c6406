// Makes the bytes of made-up databases and lock files: a header page and
// 64-byte records. For tests, benchmarks and the sample database; it never
// copies a real database.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "header_page.h"

namespace quillmor::lockfile {

struct FixtureUser {
    std::string computer; // stored as at most 32 bytes, zero-padded
    std::string security; // likewise
};

// One 64-byte record. Names longer than 32 bytes are cut at 32.
std::vector<std::uint8_t> make_record(std::string_view computer, std::string_view security);

// The records of `users`, slot 1 first.
std::vector<std::uint8_t> make_lock_file(const std::vector<FixtureUser>& users);

// One header page of `format`, with commit bytes set for `writing_slots`
// (at the 2 KB-page format's place, whatever the format).
std::vector<std::uint8_t> make_header_page(DatabaseFormat format,
                                           const std::vector<int>& writing_slots);

} // namespace quillmor::lockfile
