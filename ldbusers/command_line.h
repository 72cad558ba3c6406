// The command line of ldbusers, read with CLI11, and its help text.
// Platform-free.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ldbusers/exit_status.h"
#include "ldbusers/output.h"
#include "ldbusers/report.h"
#include "ldbusers/tree_walk.h"

namespace quillmor::ldbusers {

struct Options {
    Mode mode = Mode::All;
    Format format = Format::Table;
    std::string encoding;          // empty: the default code page
    std::optional<double> timeout; // seconds; none: wait for ever
    double interval = 1.0;         // seconds between looks under --wait-empty and --watch
    std::string samba_config;      // --samba-config; empty: the system's smb.conf
    bool recursive = false;        // the arguments are folders, walked for databases
    WalkOptions walk;              // how they are walked
    bool watch = false;            // events until stopped
    bool utc = false;              // event times in UTC
    std::string output;            // the file the answer replaces; empty: standard output
    std::vector<std::string> databases; // or folders, under --recursive
};

// What the command line asks: options to run with, or an exit at once
// (--help, --version: text for standard output and Done; a usage error: one
// line for standard error and Usage).
struct CommandLine {
    std::optional<Options> options;
    ExitStatus exit_status = ExitStatus::Done;
    std::string out;
    std::string err;
};

CommandLine parse_command_line(int argc, const char* const* argv);

// One option as --help and the man page show it.
struct OptionHelp {
    std::string_view option; // "--format=FORMAT"
    std::string text;        // what it does, one paragraph
};

// Every option, in the order --help lists them.
std::vector<OptionHelp> option_help();

// The text of --help.
std::string help_text();

} // namespace quillmor::ldbusers
