// The text of --help: the usage lines, every option with what it does, the
// code pages and the exit statuses, written once (the man page is held to it
// by a test). Platform-free.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillmor::ldbusers {

// One option as --help and the man page show it.
struct OptionHelp {
    std::string_view option; // "--format=FORMAT"
    std::string text;        // what it does, one paragraph
};

// Every option, in the order --help lists them.
std::vector<OptionHelp> option_help();

// What an open of a database with no lock file means, as --help, the man
// page and the server's guide say it, word for word (a test holds them to
// it): the engine makes a lock file for every shared open, but a backup
// program's read that shares everything makes none.
inline constexpr std::string_view kOpenWithoutLockFile =
    "With no lock file, a database open sharing neither reading nor writing is "
    "open exclusively, and in use; one that Samba's clients alone have open, "
    "each sharing reading or writing (a backup program's read, which makes no "
    "lock file), is not in use; one that a process of this machine has open is "
    "in use, with exclusive not known (null), since its share mode cannot be "
    "seen. A database that nobody has open is not in use: an answer, not a "
    "failure.";

// The text of --help.
std::string help_text();

} // namespace quillmor::ldbusers
