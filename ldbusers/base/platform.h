// What the platform-free code of ldbusers knows of the platform it is built
// for, in one place: line ends, file names and the words the help gives for
// what differs, fixed when it is compiled (platform.cpp); nothing else of
// the platform-free code asks which platform it is on. What it asks the
// platform to do is in the sources that main hands it (model/sources.h).
#pragma once

#include <string_view>

namespace quillmor::ldbusers {

// The platform's facts.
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

} // namespace quillmor::ldbusers
