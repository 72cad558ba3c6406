#include "ldbusers/samba/samba_check.h"

#include <algorithm>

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

std::string finding_line(const Finding& f, std::string_view database) {
    Finding named = f;
    named.text = "'" + std::string(database) + "': " + f.text;
    return finding_line(named);
}

Severity worst(const std::vector<Finding>& findings) {
    Severity w = Severity::Ok;
    for (const Finding& f : findings)
        w = std::max(w, f.severity);
    return w;
}

std::string veto_line(std::string_view present) {
    std::string list(present);
    while (!list.empty() && list.back() == '/')
        list.pop_back();
    for (const char* pattern : {"*.ldb", "*.laccdb"}) {
        if (!in_name_list(list, pattern == std::string_view("*.ldb") ? "x.ldb" : "x.laccdb"))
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
        return out;
    }
    if (!samba_true(config.value(share, "posix locking", "Yes")))
        out.push_back({Severity::Error,
                       name + " has posix locking = no: its clients' locks stay inside Samba "
                              "and no program on this server can see them"});
    else
        out.push_back({Severity::Ok, name + " has posix locking = yes: its clients' user "
                                            "locks are locks on this server's files"});

    const bool oplocks = samba_true(config.value(share, "oplocks", "Yes")) &&
                         !samba_true(config.value(share, "fake oplocks", "No"));
    const std::string veto = config.value(share, "veto oplock files");
    const bool vetoed = in_name_list(veto, lock_file_name);
    if (oplocks && !vetoed) {
        const bool kernel = samba_true(config.value(share, "kernel oplocks", "No"));
        out.push_back(
            {Severity::Warning,
             name + " grants oplocks" +
                 (samba_true(config.global("smb2 leases", "Yes")) && !kernel ? " and leases" : "") +
                 " on lock files: a client alone in a database may keep its user lock on its "
                 "own machine, unseen here" +
                 (kernel ? ", and a program that reads the lock file breaks its oplock" : "") +
                 "; add to the share: " + veto_line(veto)});
    } else {
        out.push_back({Severity::Ok, name + " grants no oplock or lease on " +
                                         std::string(lock_file_name) +
                                         ": clients send their user locks to the server"});
    }
    return out;
}

} // namespace quillmor::ldbusers
