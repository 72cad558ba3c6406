// Which Samba configuration an smbd process was started with, from its
// command line (untrusted input: whatever its arguments are). Platform-free.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillmor::ldbusers {

// The configuration file that `argv` (smbd's arguments, the program first)
// names with `-s FILE`, `-sFILE`, `--configfile=FILE` or `--configfile
// FILE`, the last one winning as in smbd's own parsing; "" when none does
// (then smbd reads its built-in one, which `smbd -b` prints as CONFIGFILE
// and smbstatus reads by default too).
std::string smbd_config_file(const std::vector<std::string>& argv);

// The arguments of a /proc/PID/cmdline: NUL-separated, the last one ended
// by NUL or by the end of the text.
std::vector<std::string> command_line_words(std::string_view cmdline);

} // namespace quillmor::ldbusers
