// The command line of ldbusers, read with CLI11 (its help text is
// help_text.h). Platform-free.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ldbusers/base/exit_status.h"
#include "ldbusers/base/options.h"
#include "ldbusers/text/encoding.h"

namespace quillmor::ldbusers {

// What the command line asks: options to run with, or an exit at once
// (--help, --version: text for standard output and Done; a usage error: one
// line for standard error and Usage).
struct CommandLine {
    std::optional<Options> options;
    ExitStatus exit_status = ExitStatus::Done;
    std::string out;
    std::string err;
};

// `name_decoder` opens the code page of --encoding, for whether the
// system has it.
CommandLine parse_command_line(int argc, const char* const* argv, const OpenNameDecoder& name_decoder);

} // namespace quillmor::ldbusers
