/*
 * Keeps the recent-path list using a case-insensitive match handed in; Histmaint moves or inserts
 * a path at the front, and Load replaces the list, cut to kMaxEntries. The free functions convert
 * entries to and from file bytes and menu captions.
 */
#include "history/history.h"

#include <utility>

namespace quillmor::history {

History::History(SameIgnoringCase same) : same_(std::move(same)) {}

void History::Histmaint(const std::string& path) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (same_(*it, path)) {
            // Erasing invalidates it, so the loop returns at once; e.g. [A, b, C] with path "B"
            // becomes [B, A, C], length unchanged.
            entries_.erase(it);
            entries_.insert(entries_.begin(), path);
            return;
        }
    }
    entries_.insert(entries_.begin(), path);
    // Only "exactly eleven": a list that is already longer is left as it is
    // (Load never makes one).
    if (entries_.size() == kMaxEntries + 1)
        entries_.pop_back();
}

void History::Load(Entries lines) {
    if (lines.size() > kMaxEntries)
        lines.resize(kMaxEntries);
    entries_ = std::move(lines);
}

Entries ParseHistoryText(std::string_view bytes, std::size_t max_lines) {
    Entries lines;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    // Stops at max_lines, the end, or a zero byte where a line would start; e.g. "a\r\n\nb" gives
    // "a", "", "b".
    while (lines.size() < max_lines && p != end && *p != '\0') {
        const char* start = p;
        while (p != end && *p != '\0' && *p != '\r' && *p != '\n')
            ++p;
        lines.emplace_back(start, p);
        if (p != end && *p == '\r')
            ++p;
        if (p != end && *p == '\n')
            ++p;
    }
    return lines;
}

std::string SerializeHistoryText(const Entries& entries) {
    std::size_t size = 0;
    for (const auto& e : entries)
        size += e.size() + 2;
    std::string text;
    text.reserve(size);
    for (const auto& e : entries) {
        text += e;
        text += "\r\n";
    }
    return text;
}

std::string HistoryMenuCaption(std::size_t index, std::string_view entry) {
    std::string caption = "&" + std::to_string(index) + " ";
    caption += entry;
    return caption;
}

std::string PathFromHistoryCaption(std::string_view caption) {
    // Skips "&", one digit and the blank, so only single-digit indices round-trip: "&3 C:\x.mdb"
    // gives "C:\x.mdb".
    return caption.size() > 3 ? std::string(caption.substr(3)) : std::string();
}

} // namespace quillmor::history
