/*
 * Turns a share's Samba settings into findings on whether a program on the server can see its
 * clients' user locks, and formats those findings as lines. check_share_settings follows locking,
 * posix locking, then fake oplocks, oplocks and veto oplock files, and stops at locking = no.
 * share_access works out who can create the lock file through the share. check_lock_file_case
 * flags a lock file read under letters other than the ones the clients use. Severities are
 * declared Ok, Warning, Error, so std::max picks the worst.
 */
#include "ldbusers/samba/samba_check.h"

#include <algorithm>

#include "ldbusers/text/ascii_case.h"

namespace quillmor::ldbusers {

std::string finding_line(const Finding& f) {
    switch (f.severity) {
    case Severity::Error:
        return "error: " + f.text;
    case Severity::Warning:
        return "warning: " + f.text;
    default:
        return "ok: " + f.text;
    }
}

// Adds the quoted database to a copy of the finding's text, then lets the one-argument overload
// prefix the severity word.
std::string finding_line(const Finding& f, std::string_view database) {
    Finding named = f;
    named.text = "'" + std::string(database) + "': " + f.text;
    return finding_line(named);
}

// An empty list gives Ok.
Severity worst(const std::vector<Finding>& findings) {
    Severity w = Severity::Ok;
    for (const Finding& f : findings)
        w = std::max(w, f.severity);
    return w;
}

std::string veto_line(std::string_view present, bool case_sensitive) {
    std::string list(present);
    while (!list.empty() && list.back() == '/')
        list.pop_back();
    for (const char* pattern : {"*.ldb", "*.laccdb"}) {
        if (!in_name_list(list, pattern == std::string_view("*.ldb") ? "x.ldb" : "x.laccdb",
                          case_sensitive))
            list += std::string("/") + pattern;
    }
    return "veto oplock files = " + list + "/";
}

std::vector<Finding> check_share_settings(const SambaConfig& config, const SambaShare& share,
                                          std::string_view lock_file_name) {
    std::vector<Finding> out;
    const std::string name = "share [" + share.name + "]";
    if (!samba_true(config.value(share, "locking", "Yes"))) {
        out.push_back({Severity::Error,
                       name + " has locking = no: Samba grants every lock without keeping it, "
                              "so no client sees another's user lock"});
        // With locking off nothing else changes what a server program sees, so this finding is the
        // only one.
        return out;
    }
    if (!samba_true(config.value(share, "posix locking", "Yes")))
        out.push_back({Severity::Error,
                       name + " has posix locking = no: its clients' locks stay inside Samba "
                              "and no program on this server can see them"});
    else
        out.push_back({Severity::Ok, name + " has posix locking = yes: its clients' user "
                                            "locks are locks on this server's files"});

    // smbd answers every oplock request with what was asked when fake
    // oplocks are on, batch ones and several clients at once, whatever
    // oplocks and veto oplock files say.
    const bool fake = samba_true(config.value(share, "fake oplocks", "No"));
    const bool oplocks = samba_true(config.value(share, "oplocks", "Yes"));
    const std::string veto = config.value(share, "veto oplock files");
    const bool exact = case_sensitive(config, share);
    // Whether the share's veto list already matches this lock file's name, compared in letter case
    // only on a case-sensitive share.
    const bool vetoed = in_name_list(veto, lock_file_name, exact);
    if (fake) {
        out.push_back(
            {Severity::Warning,
             name + " has fake oplocks = yes: Samba tells every client that asks that it holds "
                    "an oplock, several clients at once and whatever veto oplock files says: a "
                    "client may keep its user lock on its own machine, unseen here and by the "
                    "others; set in the share: fake oplocks = no" +
                 (oplocks && !vetoed ? ", and add: " + veto_line(veto, exact) : std::string())});
    } else if (oplocks && !vetoed) {
        const bool kernel = samba_true(config.value(share, "kernel oplocks", "No"));
        // Leases are named only when the global smb2 leases is on and kernel oplocks is off.
        out.push_back(
            {Severity::Warning,
             name + " grants oplocks" +
                 (samba_true(config.global("smb2 leases", "Yes")) && !kernel ? " and leases" : "") +
                 " on lock files: a client alone in a database may keep its user lock on its "
                 "own machine, unseen here" +
                 (kernel ? ", and a program that reads the lock file breaks its oplock" : "") +
                 "; add to the share: " + veto_line(veto, exact)});
    } else {
        // Reached when fake oplocks is off and either oplocks is off or the lock file is vetoed.
        out.push_back({Severity::Ok, name + " grants no oplock or lease on " +
                                         std::string(lock_file_name) +
                                         ": clients send their user locks to the server"});
    }
    return out;
}

namespace {

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    // Joins with ", "; an empty list gives an empty string.
    for (const std::string& w : words)
        out += (out.empty() ? "" : ", ") + w;
    return out;
}

// The users a list names: groups (@, +, &) and substitutions (%) left out.
std::vector<std::string> users_of(const std::vector<std::string>& names) {
    std::vector<std::string> out;
    for (const std::string& n : names)
        if (n.find_first_of("@+&%") == std::string::npos)
            out.push_back(n);
    return out;
}

} // namespace

ShareAccess share_access(const SambaConfig& config, const SambaShare& share) {
    ShareAccess access;
    const std::string name = "share [" + share.name + "]";
    access.whose = name + "'s users";
    const std::vector<std::string> write_list = name_words(config.value(share, "write list"));
    const std::string force = config.value(share, "force user");
    // read only counts as Yes when unset; the write list is then the only way to write.
    if (samba_true(config.value(share, "read only", "Yes"))) {
        if (write_list.empty()) {
            access.anyone_writes = false;
            access.findings.push_back({Severity::Warning,
                                       name + " is read only: its users cannot make the lock "
                                              "file, so each can only open the database alone"});
            // Nobody writes, so writers stays empty.
            return access;
        }
        access.findings.push_back(
            {Severity::Warning, name + " is read only but for its write list (" +
                                    joined(write_list) +
                                    "): only they can make the lock file; any other of its users "
                                    "can only open the database alone"});
        // force user makes every write that account's, so it replaces the write list's users.
        access.writers = force.empty() ? users_of(write_list) : std::vector<std::string>{force};
        access.whose = name + "'s write list's users";
        return access;
    }
    // The write list wins over the read list.
    std::vector<std::string> readers;
    // A name on both lists can write, so only read-list names missing from the write list are
    // reported.
    for (const std::string& r : name_words(config.value(share, "read list")))
        if (std::find(write_list.begin(), write_list.end(), r) == write_list.end())
            readers.push_back(r);
    if (!readers.empty())
        access.findings.push_back({Severity::Warning,
                                   name + "'s read list (" + joined(readers) +
                                       ") cannot make the lock file: each of them can only "
                                       "open the database alone"});
    // Empty when there is no force user and valid users names no plain user.
    access.writers = !force.empty() ? std::vector<std::string>{force}
                                    : users_of(name_words(config.value(share, "valid users")));
    return access;
}

std::optional<Finding> check_lock_file_case(const SambaConfig& config, const SambaShare& share,
                                            std::string_view database, std::string_view found) {
    // With no dot in the database's name, the whole name is the stem.
    const auto dot = database.find_last_of('.');
    const std::string stem(database.substr(0, dot));
    const auto dot_found = found.find_last_of('.');
    const std::string_view extension =
        dot_found == std::string_view::npos ? std::string_view() : found.substr(dot_found);
    const std::string low = ascii_lowered(extension);
    // Only the two lock-file extensions count, in any letter case.
    if (low != ".ldb" && low != ".laccdb")
        return std::nullopt;
    // The engine names its lock file from the database's name as it opens
    // it, with the extension in lower case.
    const std::string expected = stem + low;
    // E.g. database "Orders.MDB" and found "orders.ldb": stem "Orders", expected "Orders.ldb". The
    // names match ignoring case but differ exactly, so only a case-sensitive share gets the
    // warning. A found "Orders.ldb" gives nothing.
    if (ascii_lowered(expected) != ascii_lowered(found) || expected == found || !case_sensitive(config, share))
        return std::nullopt;
    return Finding{Severity::Warning,
                   "share [" + share.name + "] has case sensitive = yes: its clients make and lock '" +
                       expected + "', not '" + std::string(found) +
                       "', which is read as the lock file"};
}

} // namespace quillmor::ldbusers
