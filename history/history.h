// The recent-database list: ordered paths, most recent first, and the text of
// the history file and of the File-menu entries built from it.
//
// Platform-free. The case-insensitive comparison is handed in, so that the
// Windows side can follow the user's locale (SameTextIgnoringCase in
// history/history_file_win.h) and tests can pass their own.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace quillmor::history {

using Entries = std::vector<std::string>;

// True when the two texts are the same but for letter case.
using SameIgnoringCase = std::function<bool(std::string_view, std::string_view)>;

// The program's own insertions never make the list longer than this, and a
// longer file is cut to it on loading: the menu's access keys are the digits
// 0 to 9 and a caption's path starts at its fourth character.
inline constexpr std::size_t kMaxEntries = 10;

class History {
  public:
    explicit History(SameIgnoringCase same);

    // Puts path at index 0. The first entry equal to it ignoring case is
    // removed (the new spelling wins); otherwise an insertion that makes the
    // list exactly eleven long drops the oldest entry.
    void Histmaint(const std::string& path);

    // Replaces the whole list with the lines read from the history file,
    // keeping the first kMaxEntries of them (the most recent).
    void Load(Entries lines);

    void Clear() noexcept { entries_.clear(); }

    const Entries& entries() const noexcept { return entries_; }
    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }

  private:
    SameIgnoringCase same_;
    Entries entries_;
};

// The lines of a history file's bytes. A line ends at CR, LF or a zero byte;
// after its text one CR, then one LF, is passed over if next (so LF CR ends a
// line and begins an empty one). A zero byte ends the whole text. A last line
// without a break is kept; a break at the very end adds no empty line. Lines
// are kept byte for byte, empty ones and duplicates included, however many.
// With max_lines, only the first max_lines lines are split out: the rest of
// the text is not looked at (a hand-edited file can be very long, and the
// list keeps only its first kMaxEntries lines).
Entries ParseHistoryText(std::string_view bytes,
                         std::size_t max_lines = std::numeric_limits<std::size_t>::max());

// The bytes of a history file: every entry followed by CR LF; no entries give
// no bytes.
std::string SerializeHistoryText(const Entries& entries);

// The File-menu caption of entry `index`: "&", the index in decimal, a blank,
// then the entry unchanged ("&" inside it included).
std::string HistoryMenuCaption(std::size_t index, std::string_view entry);

// The path of a history menu entry: its caption from the fourth character on
// (empty when the caption is shorter).
std::string PathFromHistoryCaption(std::string_view caption);

} // namespace quillmor::history
