#include "fixture_bytes.h"

#include <algorithm>

#include "lock_records.h"

namespace quillmor::lockfile {

namespace {

void put_name(std::vector<std::uint8_t>& out, std::size_t at, std::string_view name) {
    const std::size_t n = std::min(name.size(), kNameSize);
    std::copy_n(name.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(at));
}

} // namespace

std::vector<std::uint8_t> make_record(std::string_view computer, std::string_view security) {
    std::vector<std::uint8_t> record(kRecordSize, 0);
    put_name(record, 0, computer);
    put_name(record, kNameSize, security);
    return record;
}

std::vector<std::uint8_t> make_lock_file(const std::vector<FixtureUser>& users) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(users.size() * kRecordSize);
    for (const FixtureUser& u : users) {
        const auto r = make_record(u.computer, u.security);
        bytes.insert(bytes.end(), r.begin(), r.end());
    }
    return bytes;
}

std::vector<std::uint8_t> make_header_page(DatabaseFormat format,
                                           const std::vector<int>& writing_slots) {
    std::vector<std::uint8_t> page(page_size_of(format), 0);
    page[1] = 0x01;
    const std::string_view text =
        format == DatabaseFormat::Newer ? "Standard ACE DB" : "Standard Jet DB";
    std::copy(text.begin(), text.end(), page.begin() + kEngineTextOffset);
    page[kVersionOffset] = format == DatabaseFormat::Jet3   ? 0
                           : format == DatabaseFormat::Jet4 ? 1
                                                            : 2;
    // The masked block holds a pattern, as a real one holds scrambled bytes:
    // nothing in it may count as a commit byte or a version.
    for (std::size_t i = 0; i < 126; ++i)
        page[kMaskOffset + i] = static_cast<std::uint8_t>(0xA5 ^ (i * 7));
    for (int slot : writing_slots) {
        if (slot < 1 || slot > 255)
            continue;
        const std::size_t at = kCommitOffset + 2 * static_cast<std::size_t>(slot);
        page[at] = 0x01;
        page[at + 1] = 0x00;
    }
    return page;
}

} // namespace quillmor::lockfile
