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

// The text of --help.
std::string help_text();

} // namespace quillmor::ldbusers
