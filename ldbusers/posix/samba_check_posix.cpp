// The Linux side of --check: the configuration from testparm, the share
// that holds the database, its folder's modes against the share's users,
// and a lock file left behind.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "ldbusers/posix/program_output.h"
#include "ldbusers/modes/platform_half.h"
#include "msldbusr/lockfile/lock_path.h"

namespace quillmor::ldbusers {

namespace {

std::string real_path(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> r(realpath(path.c_str(), nullptr), &std::free);
    return r ? std::string(r.get()) : std::string();
}

std::string folder_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == 0 ? "/" : slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The first line of what testparm says on standard error that is not its
// banner ("Load smb config files from ..."): its reason, as "Error loading
// services.".
std::string testparm_error(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && !line.starts_with("Load smb config files from"))
            return line;
    }
    return {};
}

// The system's reason why the configuration file cannot be read, or "".
std::string unreadable_reason(const std::string& file) {
    if (file.empty())
        return {};
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::strerror(errno);
    close(fd);
    return {};
}

// Whether `user` may create and delete files in the folder of `st`.
bool may_write(const passwd& user, const struct stat& st) {
    if (user.pw_uid == 0)
        return true;
    if (user.pw_uid == st.st_uid)
        return (st.st_mode & (S_IWUSR | S_IXUSR)) == (S_IWUSR | S_IXUSR);
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    if (getgrouplist(user.pw_name, user.pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        getgrouplist(user.pw_name, user.pw_gid, groups.data(), &count);
    }
    groups.resize(static_cast<std::size_t>(std::max(count, 0)));
    if (std::find(groups.begin(), groups.end(), st.st_gid) != groups.end())
        return (st.st_mode & (S_IWGRP | S_IXGRP)) == (S_IWGRP | S_IXGRP);
    return (st.st_mode & (S_IWOTH | S_IXOTH)) == (S_IWOTH | S_IXOTH);
}

void add_once(std::vector<Finding>& out, Finding finding) {
    if (std::find(out.begin(), out.end(), finding) == out.end())
        out.push_back(std::move(finding));
}

// What the folder's owner and modes let the users of each share (none: no
// share serves it) do there.
void check_folder(const std::string& folder, const SambaConfig* config,
                  const std::vector<const SambaShare*>& shares, std::vector<Finding>& out) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        out.push_back({Severity::Error,
                       "cannot look at the folder '" + folder + "': " + std::strerror(errno)});
        return;
    }
    const auto judge = [&](const SambaShare* share) {
        ShareAccess access = share ? share_access(*config, *share) : ShareAccess{};
        for (Finding& f : access.findings)
            add_once(out, std::move(f));
        // Nobody makes a file there: what the folder's modes allow is moot.
        if (!access.anyone_writes)
            return;
        const std::string whose = share ? access.whose : "the share's users";
        std::vector<std::string> cannot;
        for (const std::string& name : access.writers) {
            const passwd* user = getpwnam(name.c_str());
            if (user && !may_write(*user, st))
                cannot.push_back(name);
        }
        if (!cannot.empty()) {
            std::string who;
            for (const std::string& c : cannot)
                who += (who.empty() ? "" : ", ") + c;
            add_once(out, {Severity::Warning, whose + " " + who +
                                                  " cannot create and delete files in '" + folder +
                                                  "', where the lock file lies"});
        } else if (access.writers.empty() && st.st_uid == 0 &&
                   (st.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
            add_once(out, {Severity::Warning, "only root may create and delete files in '" +
                                                  folder + "', where the lock file lies"});
        } else {
            add_once(out, {Severity::Ok, whose + " may create and delete files in '" + folder + "'"});
        }
    };
    if (shares.empty())
        judge(nullptr);
    for (const SambaShare* share : shares)
        judge(share);
    if (st.st_mode & S_ISVTX)
        out.push_back({Severity::Warning,
                       "the folder '" + folder +
                           "' has the sticky bit: the last user to leave cannot delete a lock "
                           "file that another user made"});
}

// Whether [homes] serves `real` (a path without links) as the home folder
// of the owner of one of the folders above it, as smbd serves each user's
// under the user's name.
bool homes_serve(const SambaConfig& config, const SambaShare& homes, const std::string& real) {
    for (std::string folder = folder_of(real);; folder = folder_of(folder)) {
        struct stat st {};
        const passwd* owner = stat(folder.c_str(), &st) == 0 ? getpwuid(st.st_uid) : nullptr;
        if (owner && owner->pw_dir && owner->pw_name) {
            const std::string home = homes_folder(config, homes, owner->pw_name, owner->pw_dir);
            if (!home.empty() && real_path(home) == folder)
                return true;
        }
        if (folder == "/" || folder == ".")
            return false;
    }
}

} // namespace

std::vector<Finding> check_database(const std::string& database, const std::string& config_file,
                                    const std::string& lock_file, const LockFileState& lock) {
    std::vector<Finding> out;
    const std::string real = real_path(database);
    if (real.empty()) {
        out.push_back({Severity::Error, std::string("cannot be found: ") + std::strerror(errno)});
        return out;
    }
    const std::string shown_config = config_file.empty() ? "the system's smb.conf" : config_file;
    std::vector<std::string> argv{"testparm", "-s", "-v"};
    if (!config_file.empty())
        argv.push_back(config_file);
    const auto printed = run_program(argv, std::chrono::seconds(20));
    std::optional<SambaConfig> config;
    if (!printed) {
        out.push_back({Severity::Warning,
                       "no Samba here (testparm not found): no share holds it; checked as a "
                       "plain file"});
    } else if (printed->status != 0) {
        // The system's reason when the file cannot be read, and testparm's own.
        const std::string system = unreadable_reason(config_file);
        const std::string own = testparm_error(printed->err);
        std::string why = system.empty() ? own : own.empty() ? system : system + " (testparm: " + own + ")";
        out.push_back({Severity::Error, "cannot read the Samba configuration " + shown_config +
                                            (why.empty() ? std::string() : ": " + why)});
    } else {
        config = parse_testparm(printed->out);
    }
    // Every share that serves it, each folder resolved as smbd resolves it
    // (links, %S, doubled slashes), in the configuration's order, and
    // [homes] where it lies in a user's home.
    std::vector<const SambaShare*> shares =
        config ? shares_serving(*config, real, real_path) : std::vector<const SambaShare*>{};
    if (const SambaShare* homes = config ? homes_share(*config) : nullptr;
        homes && homes_serve(*config, *homes, real))
        shares.push_back(homes);
    if (config && shares.empty()) {
        std::string unknown;
        for (const SambaShare& s : config->shares)
            if (depends_on_client(share_folder(*config, s)))
                unknown += (unknown.empty() ? "" : ", ") + ("[" + s.name + "]");
        out.push_back({Severity::Warning,
                       "no share of " + shown_config + " holds it; checked as a plain file" +
                           (unknown.empty() ? std::string()
                                            : " (the folders of " + unknown +
                                                  " depend on the client and are not judged)")});
    }
    // The lock file read, or the one the library would look for first.
    const std::string lock_name =
        !lock_file.empty() ? name_of(lock_file)
                           : name_of(lockfile::lock_file_path(real).value_or(std::string()));
    for (const SambaShare* share : shares) {
        const auto settings = check_share_settings(*config, *share, lock_name);
        out.insert(out.end(), settings.begin(), settings.end());
        if (!lock_file.empty())
            if (auto f = check_lock_file_case(*config, *share, name_of(real), lock_name))
                out.push_back(*f);
    }
    check_folder(folder_of(real), config ? &*config : nullptr, shares, out);
    // Left behind: nobody is in and nobody has it open, as far as a look
    // that saw every source can tell.
    if (lock.exists && lock.seen_whole && lock.users == 0 && lock.readers == 0 &&
        lock.opens.value_or(0) == 0) {
        if (!lock.suspects.empty()) {
            std::string which;
            for (const std::string& s : lock.suspects)
                which += (which.empty() ? "" : ", ") + s;
            out.push_back({Severity::Warning,
                           "the lock file '" + lock_file +
                               "' was left behind by a client that did not close the database, "
                               "with a suspect entry: " + which +
                               "; compact and repair the database before it is used again"});
        } else {
            out.push_back({Severity::Ok, "the lock file '" + lock_file +
                                             "' is left behind with no suspect entry"});
        }
    }
    return out;
}

} // namespace quillmor::ldbusers
