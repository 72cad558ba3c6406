// A Samba configuration as `testparm -s -v` prints it: the [global] section
// with every parameter (the defaults of the share parameters among them),
// then each share with the parameters it sets itself. Platform-free; the
// text is untrusted input.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmor::ldbusers {

struct SambaShare {
    std::string name;
    std::map<std::string, std::string> parameters; // names in lower case, as testparm writes them
};

struct SambaConfig {
    std::map<std::string, std::string> globals;
    std::vector<SambaShare> shares;

    // The share's own value of `parameter`, else the global one, else `fallback`.
    std::string value(const SambaShare& share, const std::string& parameter,
                      const std::string& fallback = {}) const;
    std::string global(const std::string& parameter, const std::string& fallback = {}) const;
};

SambaConfig parse_testparm(std::string_view text);

// The share whose path is the longest prefix of `real_path` (an absolute
// path without symbolic links), ending on a folder boundary; nothing when
// no share holds it. Shares without a path ([homes], [printers]) hold nothing.
const SambaShare* share_holding(const SambaConfig& config, std::string_view real_path);

// Samba's boolean spellings: yes/true/1/on, any letter case.
bool samba_true(std::string_view value);

// Whether `name` (a file name without folder) matches one of the patterns
// of a Samba name list such as "/*.ldb/*.laccdb/" ('*' and '?' wildcards,
// letter case ignored).
bool in_name_list(std::string_view list, std::string_view name);

} // namespace quillmor::ldbusers
