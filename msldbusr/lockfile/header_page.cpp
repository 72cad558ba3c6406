/*
 * Recognises a database's header page, reads its commit area and classifies each two-byte commit
 * entry. parse_header_page checks the magic bytes and the engine text, takes the format from the
 * version byte and copies entries 0 to 255 into HeaderPage::commit. commit_state_of and
 * commit_state then judge one slot's entry. The offset helpers derive every position from the
 * format's page size.
 */
#include "msldbusr/lockfile/header_page.h"

#include <algorithm>

namespace quillmor::lockfile {

namespace {

constexpr std::uint8_t kMagic[kMagicSize] = {0x00, 0x01, 0x00, 0x00};
constexpr std::string_view kJetText = "Standard Jet DB";
constexpr std::string_view kAceText = "Standard ACE DB";

bool text_at(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view text) {
    // The length is checked first, so a short buffer is a mismatch rather than an out-of-range
    // read.
    if (bytes.size() < offset + text.size())
        return false;
    return std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

} // namespace

CommitState commit_state(CommitBytes entry) {
    if (entry == kNeutralEntry)
        return CommitState::Neutral;
    if (entry == kCommitInProgressEntry)
        return CommitState::CommitInProgress;
    if (entry == kCorruptedPageEntry)
        return CommitState::CorruptedPage;
    // Known values are checked first. Any other pair is a used counter when its second byte is
    // non-zero, otherwise it is unrecognised.
    return entry.second != 0 ? CommitState::UsedCounter : CommitState::Unrecognised;
}

bool is_suspect_state(CommitState state) {
    return state == CommitState::CommitInProgress || state == CommitState::CorruptedPage;
}

std::size_t page_size_of(DatabaseFormat format) {
    return format == DatabaseFormat::Jet3 ? 2048 : 4096;
}

DatabaseFormat format_of_version(std::uint8_t version) {
    // Any version above 1 counts as Newer, so an unlisted version byte still gets the 4096-byte
    // layout.
    return version == 0   ? DatabaseFormat::Jet3
           : version == 1 ? DatabaseFormat::Jet4
                          : DatabaseFormat::Newer;
}

std::size_t commit_area_offset(DatabaseFormat format) {
    return page_size_of(format) - kCommitAreaSize;
}

std::size_t commit_entry_offset(DatabaseFormat format, int entry) {
    // Entries are two bytes each from the area's start, so entry 3 starts 6 bytes in.
    return commit_area_offset(format) + 2 * static_cast<std::size_t>(entry);
}

std::string_view format_name(DatabaseFormat format) {
    switch (format) {
    case DatabaseFormat::Jet3:
        return "jet3";
    case DatabaseFormat::Jet4:
        return "jet4";
    case DatabaseFormat::Newer:
        // Newer, and any value outside the enum, fall through to "ace".
        break;
    }
    return "ace";
}

CommitState HeaderPage::commit_state_of(int slot) const {
    // Slot 0, the exclusive-use entry, and slots out of range read as Neutral, so they never count
    // as suspect.
    if (slot < 1 || slot > 255)
        return CommitState::Neutral;
    return commit_state(commit[static_cast<std::size_t>(slot)]);
}

std::optional<HeaderPage> parse_header_page(std::span<const std::uint8_t> bytes) {
    if (bytes.size() <= kVersionOffset)
        return std::nullopt;
    if (!std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin()))
        return std::nullopt;
    // Either text is accepted, whatever the version byte says.
    if (!text_at(bytes, kEngineTextOffset, kJetText) &&
        !text_at(bytes, kEngineTextOffset, kAceText))
        return std::nullopt;

    HeaderPage page;
    page.version = bytes[kVersionOffset];
    page.format = format_of_version(page.version);
    page.page_size = page_size_of(page.format);
    // A buffer shorter than the page its version implies is rejected. For example, version 1 needs
    // 4096 bytes, so 2048 bytes fail here.
    if (bytes.size() < page.page_size)
        return std::nullopt;

    // Entry 255 ends at the page's last byte.
    for (int entry = 0; entry <= 255; ++entry) {
        const std::size_t at = commit_entry_offset(page.format, entry);
        page.commit[static_cast<std::size_t>(entry)] = CommitBytes{bytes[at], bytes[at + 1]};
    }
    return page;
}

} // namespace quillmor::lockfile
