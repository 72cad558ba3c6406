// What the platform-free code of ldbusers needs to know of the platform it
// runs on, in one place: line ends, file names, the time of day, the standard
// streams and the words the help gives for what differs. platform_posix.cpp
// and platform_win.cpp are its two halves; nothing else of the platform-free
// code asks which platform it is on.
#pragma once

#include <ctime>
#include <string_view>

#include "ldbusers/text_of.h"

namespace quillmor::ldbusers {

// The line end of text for people and of json: "\r\n" on Windows, "\n"
// elsewhere. csv lines always end in "\r\n", as RFC 4180 has it.
extern const std::string_view kNewline;

// The characters that end a folder's name in a path ("\\/" on Windows, "/"
// elsewhere), and the one a path is joined with.
extern const std::string_view kPathSeparators;
extern const char kPathSeparator;

// Whether the file system compares file names ignoring case (Windows), so
// that a lock file's base name answers to its database's in any case.
extern const bool kNamesIgnoreCase;

// The help's words for the default code page of --encoding, and for how a
// user lock is tested.
extern const std::string_view kDefaultCodePageText;
extern const std::string_view kLockTestText;

// Sets the standard streams up for the program, before anything is written:
// the terminal's character set for the table (Linux), line ends written as
// they are meant, so that csv's CRLF does not grow a CR (Windows).
void prepare_standard_streams();

// The calendar time of `t`, in UTC or in the local time zone.
std::tm calendar_time(std::time_t t, bool utc);

// File names as UTF-8: in the system's ANSI code page on Windows; on Linux
// as they are (a file name is bytes, and UTF-8 almost everywhere).
ToUtf8 path_text();

} // namespace quillmor::ldbusers
