/*
 * Builds byte images for tests: name fields, lock-file records and header pages, laid out with the
 * same constants that the parsers read. make_lock_file is make_record repeated for each user.
 * make_header_page makes every commit entry neutral before writing the given ones, so any entry
 * left out reads as neutral. sample_fixture returns only a description, whose users and entries
 * feed make_lock_file and make_header_page.
 */
#include "msldbusr/lockfile/fixture_bytes.h"

#include <algorithm>
#include <cstring>

#include "msldbusr/lockfile/lock_records.h"

namespace quillmor::lockfile {

namespace {

void put_name(std::vector<std::uint8_t>& out, std::size_t at, std::string_view name,
              Padding padding) {
    // Longer names are cut at the field's size. A name that fills the field gets no padding, and
    // so no zero byte under any Padding.
    const std::size_t n = std::min(name.size(), kNameSize);
    std::copy_n(name.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(at));
    for (std::size_t i = n; i < kNameSize; ++i) {
        // For "ABC" with ZeroThenBlanks, byte 3 is zero and bytes 4 to 31 are blanks.
        const bool zero =
            padding == Padding::Zeros || (padding == Padding::ZeroThenBlanks && i == n);
        out[at + i] = zero ? 0x00 : ' ';
    }
}

} // namespace

std::vector<std::uint8_t> make_record(std::string_view computer, std::string_view security,
                                      Padding computer_padding, Padding security_padding) {
    // The security name starts right after the computer name's field, and bytes past the two
    // fields stay zero.
    std::vector<std::uint8_t> record(kRecordSize, 0);
    put_name(record, 0, computer, computer_padding);
    put_name(record, kNameSize, security, security_padding);
    return record;
}

std::vector<std::uint8_t> make_lock_file(const std::vector<FixtureUser>& users) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(users.size() * kRecordSize);
    // Records follow each other with no header or gap, so record k (from 1) starts at (k - 1) *
    // kRecordSize. No users give an empty vector.
    for (const FixtureUser& u : users) {
        const auto r = make_record(u.computer, u.security, u.computer_padding, u.security_padding);
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    return bytes;
}

CommitBytes used_counter(int n) {
    // For n = 1, first is 0x9C + 0x3B = 0xD7 and second is 1 + 7 % 31 = 8. For n >= 0, second
    // stays within 1 to 31, so it is never zero. The one pair equal to the neutral entry is
    // changed to 00 02.
    const auto first = static_cast<std::uint8_t>(0x9C + 0x3B * n);
    const auto second = static_cast<std::uint8_t>(1 + (n * 7) % 0x1F);
    if (first == 0x00 && second == 0x01)
        return CommitBytes{0x00, 0x02};
    return CommitBytes{first, second};
}

std::vector<std::uint8_t> make_header_page(DatabaseFormat format,
                                           const std::vector<EntryOf>& entries,
                                           std::optional<std::uint8_t> version) {
    std::vector<std::uint8_t> page(page_size_of(format), 0);
    // Together with the zero bytes around it, this matches the four magic bytes that
    // parse_header_page compares.
    page[1] = 0x01;
    // The text follows the version byte, not the format. A Jet3 page given version 2 gets the ACE
    // text and parses as a 4096-byte page, so its 2048 bytes fail parse_header_page.
    const std::uint8_t v = version.value_or(format == DatabaseFormat::Jet3   ? 0
                                            : format == DatabaseFormat::Jet4 ? 1
                                                                             : 2);
    const std::string_view text = v >= 2 ? "Standard ACE DB" : "Standard Jet DB";
    std::copy(text.begin(), text.end(), page.begin() + kEngineTextOffset);
    page[kVersionOffset] = v;
    // The masked block holds a pattern, as a real one holds scrambled bytes:
    // nothing in it may count as a commit entry or a version.
    for (std::size_t i = 0; i < 126; ++i)
        page[kMaskOffset + i] = static_cast<std::uint8_t>(0xA5 ^ (i * 7));
    // Entry 0, the exclusive-use entry, is made neutral too.
    for (int entry = 0; entry <= 255; ++entry) {
        const std::size_t at = commit_entry_offset(format, entry);
        page[at] = kNeutralEntry.first;
        page[at + 1] = kNeutralEntry.second;
    }
    for (const EntryOf& e : entries) {
        // Slots outside 0 to 255 are skipped silently; slot 0 is accepted here.
        if (e.slot < 0 || e.slot > 255)
            continue;
        const std::size_t at = commit_entry_offset(format, e.slot);
        page[at] = e.bytes.first;
        page[at + 1] = e.bytes.second;
    }
    return page;
}

std::vector<std::uint8_t> literal_layout_lock_file() {
    // 16,320 bytes is 255 records of 64 bytes.
    std::vector<std::uint8_t> bytes(16320, 0);
    const auto put = [&](std::size_t at, const char* text) {
        std::memcpy(bytes.data() + at, text, std::strlen(text));
    };
    put(0, "FIRST-PC");
    put(32, "Admin");
    put(64, "SECOND-PC");
    put(96, "admin");
    put(16256, "LAST-PC");
    put(16288, "Owner");
    return bytes;
}

SampleFixture sample_fixture() {
    SampleFixture s;
    for (const char* computer : {"ACCOUNTS-PC", "FRONTDESK", "WAREHOUSE-2"})
        s.users.push_back({computer, "Admin", Padding::Blanks, Padding::Zeros});
    // Slot 2 is written as a commit in progress, so it counts as suspect but not as connected.
    s.entries = {{1, used_counter(1)}, {2, kCommitInProgressEntry}, {3, used_counter(3)}};
    s.connected = {1, 3};
    return s;
}

} // namespace quillmor::lockfile
