// The command line of ldbusers, read with CLI11. Platform-free.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ldbusers/output.h"
#include "ldbusers/report.h"

namespace quillmor::ldbusers {

struct Options {
    Mode mode = Mode::All;
    Format format = Format::Table;
    std::string encoding;          // empty: the default code page
    std::optional<double> timeout; // seconds; none: wait for ever
    double interval = 1.0;         // seconds between looks under --wait-empty
    std::string samba_config;      // --samba-config; empty: the system's smb.conf
    std::vector<std::string> databases;
};

// What the command line asks: options to run with, or an exit at once
// (--help, --version: text for standard output and 0; a usage error: one
// line for standard error and 1).
struct CommandLine {
    std::optional<Options> options;
    int exit_code = 0;
    std::string out;
    std::string err;
};

CommandLine parse_command_line(int argc, const char* const* argv);

// The text of --help.
std::string help_text();

} // namespace quillmor::ldbusers
