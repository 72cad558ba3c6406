/*
 * Finds the configuration file named on smbd's command line, and splits a NUL-separated /proc
 * command line into its words.
 */
#include "ldbusers/samba/smbd_config.h"

namespace quillmor::ldbusers {

std::string smbd_config_file(const std::vector<std::string>& argv) {
    std::string file;
    // Starting at 1 skips the program name, "--" ends the scan, and each later option overwrites
    // an earlier one. A final "-s" with no value is ignored, and "-s" followed directly by '-' is
    // not taken as a file.
    for (std::size_t i = 1; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (a == "--")
            break;
        if ((a == "-s" || a == "--configfile") && i + 1 < argv.size())
            file = argv[++i];
        else if (a.starts_with("--configfile="))
            file = a.substr(std::string_view("--configfile=").size());
        else if (a.starts_with("-s") && a.size() > 2 && a[2] != '-')
            file = a.substr(2);
    }
    return file;
}

std::vector<std::string> command_line_words(std::string_view cmdline) {
    std::vector<std::string> words;
    while (!cmdline.empty()) {
        // A trailing NUL leaves nothing, so no empty last word is added: "a\0b\0" gives a and b.
        // "a\0\0b" still gives an empty word in the middle.
        const auto end = cmdline.find('\0');
        words.emplace_back(cmdline.substr(0, end));
        if (end == std::string_view::npos)
            break;
        cmdline.remove_prefix(end + 1);
    }
    return words;
}

} // namespace quillmor::ldbusers
