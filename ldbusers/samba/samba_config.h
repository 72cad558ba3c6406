// A Samba configuration as `testparm -s -v` prints it: the [global] section
// with every parameter (the defaults of the share parameters among them),
// then each share with the parameters it sets itself. Platform-free; the
// text is untrusted input.
#pragma once

#include <functional>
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

// The folder a share serves as its `path` names it, before links are
// resolved: %S (the share's own name) substituted, doubled slashes and a
// trailing one dropped, "" for a share with no absolute path ([homes],
// [printers]) and for one that smbd does not serve (available = no). In
// [homes] %S is each user's name, left for homes_folder.
std::string share_folder(const SambaConfig& config, const SambaShare& share);

// [homes], which smbd serves to each user under the user's own name, or
// nothing (none, or available = no).
const SambaShare* homes_share(const SambaConfig& config);

// The folder that [homes] serves to the user `user` whose home folder is
// `home`: the home folder when [homes] has no path, else its path with %S
// (and %U, %u: the same user) for the user's name, doubled slashes dropped;
// "" when it still depends on the client or is no absolute path.
std::string homes_folder(const SambaConfig& config, const SambaShare& homes, std::string_view user,
                         std::string_view home);

// Whether a share's folder still holds a substitution that only a client's
// connection gives (%U, %m, %I, ...): which folder it serves cannot be known
// beforehand.
bool depends_on_client(std::string_view folder);

// `folder` (a share's) made into the absolute path without symbolic links
// that smbd serves, or "" when it names no folder.
using ResolveFolder = std::function<std::string(const std::string& folder)>;

// Every share that serves `real_path` (an absolute path without symbolic
// links): those whose folder, resolved, is `real_path` or a folder above it
// on a folder boundary, in the configuration's order. Without `resolve` the
// folders are taken as they are written (share_folder).
std::vector<const SambaShare*> shares_serving(const SambaConfig& config, std::string_view real_path,
                                              const ResolveFolder& resolve = {});

// Of those, the one with the longest folder; nothing when no share holds it.
const SambaShare* share_holding(const SambaConfig& config, std::string_view real_path,
                                const ResolveFolder& resolve = {});

// Whether smbd compares the share's names in letter case for a Windows
// client: only with case sensitive = yes (auto, the default, and no ignore
// letter case for them).
bool case_sensitive(const SambaConfig& config, const SambaShare& share);

// The names of a Samba list of users and groups ("root @staff", commas
// too; a name in double quotes may hold blanks: "@domain users").
std::vector<std::string> name_words(std::string_view list);

// Samba's boolean spellings: yes/true/1/on, any letter case.
bool samba_true(std::string_view value);

// Whether `name` (a file name without folder) matches one of the patterns
// of a Samba name list such as "/*.ldb/*.laccdb/" ('*' and '?' wildcards),
// letter case ignored unless `case_sensitive`, as smbd matches them on a
// share (case_sensitive above).
bool in_name_list(std::string_view list, std::string_view name, bool case_sensitive = false);

} // namespace quillmor::ldbusers
