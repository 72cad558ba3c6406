// What the platform-free code of ldbusers needs to know of the platform it
// runs on, in one place: line ends, file names, the time of day, the standard
// streams and the words the help gives for what differs. platform_posix.cpp
// and platform_win.cpp are its two halves; nothing else of the platform-free
// code asks which platform it is on.
#pragma once

#include <ctime>
#include <string_view>

#include "ldbusers/base/text_of.h"

namespace quillmor::ldbusers {

// The platform's facts, each half defining them once.
struct PlatformFacts {
    // The line end of text for people and of json: "\r\n" on Windows, "\n"
    // elsewhere. csv lines always end in "\r\n", as RFC 4180 has it.
    std::string_view newline;
    // The characters that end a folder's name in a path ("\\/" on Windows,
    // "/" elsewhere); the first joins a path.
    std::string_view path_separators;
    // Whether the file system compares file names ignoring case (Windows),
    // so that a lock file's base name answers to its database's in any case.
    bool names_ignore_case;
    // The help's words for the default code page of --encoding, and for how
    // a user lock is tested.
    std::string_view default_code_page;
    std::string_view lock_test;
    // Whether file names are bytes that csv, json and the metrics' labels
    // give escaped (name_escape.h), valid UTF-8 whatever the bytes and never
    // two as one (Linux); else they are text, UTF-8 once converted (Windows).
    bool names_are_bytes;
    // Whether a lock test takes no lock (Linux: F_OFD_GETLK), so that every
    // mode tests every record and who is in is whole in every answer;
    // else (Windows, where a test takes the lock for a moment) the suspect
    // rows test only their candidates.
    bool lock_tests_free;
};
extern const PlatformFacts kPlatform;

inline const std::string_view& kNewline = kPlatform.newline;

// Sets the standard streams up for the program, before anything is written:
// the terminal's character set for the table (Linux), line ends written as
// they are meant, so that csv's CRLF does not grow a CR (Windows); a closed
// pipe a failed write rather than a signal (POSIX).
void prepare_standard_streams();

// The calendar time of `t` into `tm`, in UTC or in the local time zone.
void calendar_time(std::time_t t, bool utc, std::tm& tm);

// File names as UTF-8: in the system's ANSI code page on Windows; on Linux
// as they are (a file name is bytes, and UTF-8 almost everywhere).
ToUtf8 path_text();

} // namespace quillmor::ldbusers
