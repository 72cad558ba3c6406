// Makes the bytes of made-up databases and lock files in the shapes that real
// ones have: a header page with its commit area, and 64-byte records with the
// paddings that real writers use. For tests, benchmarks and the sample
// database; it never copies a real file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "msldbusr/lockfile/header_page.h"

namespace quillmor::lockfile {

// What fills a name field after the name.
enum class Padding {
    Zeros,          // zero bytes to the field's end
    ZeroThenBlanks, // one zero byte, then blanks to the field's end
    Blanks,         // blanks to the field's end, no zero byte
};

struct FixtureUser {
    std::string computer; // stored as at most 32 bytes
    std::string security; // likewise
    Padding computer_padding = Padding::Zeros;
    Padding security_padding = Padding::Zeros;
};

// One 64-byte record. Names longer than 32 bytes are cut at 32.
std::vector<std::uint8_t> make_record(std::string_view computer, std::string_view security,
                                      Padding computer_padding = Padding::Zeros,
                                      Padding security_padding = Padding::Zeros);

// The records of `users`, slot 1 first.
std::vector<std::uint8_t> make_lock_file(const std::vector<FixtureUser>& users);

// A lock file written byte by byte at literal offsets, not with the format's
// constants, so that it pins the record layout: "FIRST-PC" and "Admin" at 0
// and 32, "SECOND-PC" and "admin" at 64 and 96, "LAST-PC" and "Owner" at
// 16,256 and 16,288 (the 255th record), zeros elsewhere, 16,320 bytes in all.
std::vector<std::uint8_t> literal_layout_lock_file();

// Two bytes such as an entry holds once users have used its slot: a counter
// whose second byte is never zero, never the neutral 00 01, different for
// different n as in real files.
CommitBytes used_counter(int n);

// One slot's commit entry in a fixture.
struct EntryOf {
    int slot = 0; // 1 to 255 (0 is the exclusive-use entry)
    CommitBytes bytes;
};

// One header page of `format`: the magic, the engine text ("Standard ACE DB"
// for version 2 and above, else "Standard Jet DB"), the version byte (the
// format's own 0, 1 or 2 unless `version` is given), a patterned masked
// block, and the commit area at the format's place with every entry neutral
// (00 01) but those in `entries`.
std::vector<std::uint8_t> make_header_page(DatabaseFormat format,
                                           const std::vector<EntryOf>& entries = {},
                                           std::optional<std::uint8_t> version = std::nullopt);

// The sample database that the demonstration and the README's examples show:
// the 2 KB-page format, three computers recorded (ACCOUNTS-PC, FRONTDESK,
// WAREHOUSE-2, each as "Admin"), written as that format's engine writes them
// (computer names padded with blanks, security names with zeros); slots 1
// and 3 connected, with used counters, FRONTDESK's slot 2 left in the middle
// of a commit.
struct SampleFixture {
    DatabaseFormat format = DatabaseFormat::Jet3;
    std::vector<FixtureUser> users; // slot 1 first
    std::vector<EntryOf> entries;
    std::vector<int> connected; // the slots whose user locks a holder takes
};
SampleFixture sample_fixture();

} // namespace quillmor::lockfile
