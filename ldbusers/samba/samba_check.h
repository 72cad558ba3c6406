// `ldbusers --check`: whether this machine's Samba configuration lets a
// program on the server see the user locks of a database's clients, one
// finding a line. The rules on a share's settings are platform-free; the
// rest (the configuration read with testparm, the folder's owners and
// modes, the lock file) is Linux.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ldbusers/samba/samba_config.h"

namespace quillmor::ldbusers {

enum class Severity { Ok, Warning, Error };

struct Finding {
    Severity severity = Severity::Ok;
    std::string text; // UTF-8 or the file names' bytes; one line
    friend bool operator==(const Finding&, const Finding&) = default;
};

// "ok: ...", "warning: ..." or "error: ...".
std::string finding_line(const Finding& finding);

// The line of a finding about `database` (as the user named it): its
// severity, the database in single quotes and the finding, "warning:
// 'orders.mdb': share [data] grants oplocks ...", the same whether one
// database is checked or several.
std::string finding_line(const Finding& finding, std::string_view database);

// The worst severity among `findings` (Ok for none).
Severity worst(const std::vector<Finding>& findings);

// The pattern list that `veto oplock files` needs for lock files, given
// the share's present list (kept in front), matched in letter case on a
// case-sensitive share.
std::string veto_line(std::string_view present, bool case_sensitive = false);

// The share's locking settings for a lock file named `lock_file_name`, as
// smbd grants: locking, posix locking, then oplocks and leases (fake oplocks
// granted whatever else is set; veto oplock files matched in the share's
// letter case).
std::vector<Finding> check_share_settings(const SambaConfig& config, const SambaShare& share,
                                          std::string_view lock_file_name);

// Who may make the lock file through a share, as smbd decides a user's
// write access: read only, overridden by the write list; the read list
// read-only even on a writable share.
struct ShareAccess {
    std::vector<Finding> findings; // what keeps some or all of its users from writing
    bool anyone_writes = true;     // false: nobody makes a file through the share
    // The accounts whose rights on the folder decide: force user, else the
    // users (no groups) of the write list of a read-only share, else of
    // valid users; empty when it names none.
    std::vector<std::string> writers;
    // Whom the folder's findings speak of: "share [data]'s users", or
    // "share [data]'s write list's users" on a read-only share.
    std::string whose;
};
ShareAccess share_access(const SambaConfig& config, const SambaShare& share);

// What a case-sensitive share means for the lock file `found` (a name)
// read for the database `database` (a name) under other letters than the
// database's name gives: that share's clients make and lock the lock file
// of the database's own letters instead. Nothing when `found` has those
// letters, when it is no lock file name of that database in any letter case,
// or when the share ignores letter case.
std::optional<Finding> check_lock_file_case(const SambaConfig& config, const SambaShare& share,
                                            std::string_view database, std::string_view found);

// What the caller read of the database's lock file, for the finding of a
// lock file left behind.
struct LockFileState {
    bool exists = false;
    int users = 0;                        // who is in (who_is_in.h)
    int readers = 0;                      // processes with it open that are no users
    std::optional<int> opens;             // open handles, when known
    bool seen_whole = true;               // every source that could show a user was seen
    std::vector<std::string> suspects;    // "record N (COMPUTER)" of each suspect entry
};

// Every finding for `database` under the Samba configuration `config`
// (empty: the system's), with what the caller read of its lock file
// (`lock_file`: the one read, or "" when there is none: the lock file that
// the database's name gives is checked then). The texts do not name the
// database: finding_line does. Linux reads the configuration with
// testparm, the folder's owners and modes; Windows has none to read.
using CheckDatabase =
    std::function<std::vector<Finding>(const std::string& database, const std::string& config,
                                       const std::string& lock_file, const LockFileState& lock)>;

} // namespace quillmor::ldbusers
