// The history file on disk (Windows only): read whole at start-up, replaced
// whole at shutdown, and the user-locale comparison that History needs.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "history/history.h"
#include "win/failure.h"

namespace quillmor::history {

// A failure to read or write the history file. what() is the text the user
// is shown, without the full stop that the error report adds.
class HistoryFileError : public quillmor::win::Failure {
  public:
    using quillmor::win::Failure::Failure;
};

// The lines of the file (see ParseHistoryText), every one of them or the
// first max_lines; the file is read whole either way. While it reads, others
// may read the file too but not write it.
// Throws HistoryFileError "Cannot open file " + path when the file cannot be
// opened, "Stream read error" when reading fails part way.
Entries LoadHistoryFile(const std::string& path,
                        std::size_t max_lines = std::numeric_limits<std::size_t>::max());

// Replaces the file with the text of entries (see SerializeHistoryText),
// written in one piece; no one else may open the file meanwhile.
// Throws HistoryFileError "Cannot create file " + path when the file cannot be
// created (an existing file is then left as it was), "Stream write error" when
// the text cannot be written in full (the file then holds what reached it).
void SaveHistoryFile(const std::string& path, const Entries& entries);

// Equal ignoring letter case by the rules of the user's locale
// (CompareStringA, NORM_IGNORECASE); the comparison to give History.
bool SameTextIgnoringCase(std::string_view a, std::string_view b);

} // namespace quillmor::history
