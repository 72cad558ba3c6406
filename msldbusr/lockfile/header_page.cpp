#include "header_page.h"

#include <algorithm>
#include <string_view>

namespace quillmor::lockfile {

namespace {

constexpr std::uint8_t kMagic[kMagicSize] = {0x00, 0x01, 0x00, 0x00};
constexpr std::string_view kJetText = "Standard Jet DB";
constexpr std::string_view kAceText = "Standard ACE DB";

bool text_at(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view text) {
    if (bytes.size() < offset + text.size())
        return false;
    return std::equal(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char c, std::uint8_t b) { return static_cast<std::uint8_t>(c) == b; });
}

} // namespace

std::size_t page_size_of(DatabaseFormat format) {
    return format == DatabaseFormat::Jet3 ? 2048 : 4096;
}

std::optional<HeaderPage> parse_header_page(std::span<const std::uint8_t> bytes) {
    if (bytes.size() <= kVersionOffset)
        return std::nullopt;
    if (!std::equal(std::begin(kMagic), std::end(kMagic), bytes.begin()))
        return std::nullopt;
    if (!text_at(bytes, kEngineTextOffset, kJetText) &&
        !text_at(bytes, kEngineTextOffset, kAceText))
        return std::nullopt;

    HeaderPage page;
    const std::uint8_t version = bytes[kVersionOffset];
    page.format = version == 0   ? DatabaseFormat::Jet3
                  : version == 1 ? DatabaseFormat::Jet4
                                 : DatabaseFormat::Newer;
    page.page_size = page_size_of(page.format);
    if (bytes.size() < page.page_size)
        return std::nullopt;

    if (page.commit_known()) {
        for (std::size_t slot = 1; slot <= 255; ++slot) {
            const std::size_t at =
                kCommitOffset + 2 * slot; // slot 255 ends at 0x800, the page's end
            page.commit[slot] = static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
        }
    }
    return page;
}

} // namespace quillmor::lockfile
