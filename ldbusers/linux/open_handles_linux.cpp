#include "ldbusers/linux/platform_linux.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string_view>

#include "ldbusers/posix/program_output.h"
#include "ldbusers/posix/unique_fd_posix.h"
#include "ldbusers/samba/samba_status.h"
#include "ldbusers/samba/smbd_config.h"
#include "msldbusr/lockfile/lock_records.h"

namespace quillmor::ldbusers {

namespace {

struct FileKey {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path = {}; // its path as given
};

std::string_view base_name(std::string_view path) {
    const auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// `path` from the root, its folder's symbolic links resolved, as the kernel
// names an open file (the file itself need not exist); "" when its folder
// cannot be resolved.
std::string absolute_path(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char resolved[PATH_MAX];
    if (name.empty() || !realpath(folder.c_str(), resolved))
        return {};
    const std::string root = resolved;
    return (root == "/" ? "" : root) + "/" + name;
}

FileKey key_of(const std::string& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino, path};
}

bool same_file(const FileKey& key, std::uint64_t device, std::uint64_t inode) {
    return key.present && device == static_cast<std::uint64_t>(key.device) &&
           inode == static_cast<std::uint64_t>(key.inode);
}

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

bool all_digits(const char* s) {
    if (!*s)
        return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9')
            return false;
    return true;
}

// A small file of /proc, whole (at most `limit` bytes); "" when it cannot be read.
std::string read_small(const std::string& path, std::size_t limit = 65536) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || out.size() >= limit)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return out;
}

// One descriptor of a regular file in another process.
struct Holder {
    long pid = 0;
    int fd = 0;
};

// Every process's descriptors of regular files, looked at with fstatat on
// /proc/PID/fd/N, which gives the file's device and inode without opening
// it; and the processes whose descriptors could not be looked at.
struct ProcessFiles {
    std::map<std::pair<dev_t, ino_t>, std::vector<Holder>> holders;
    // The files that no name leads to any more (deleted while held open),
    // by the path their holders' links give ("PATH (deleted)").
    std::multimap<std::string, std::pair<dev_t, ino_t>> deleted;
    // Whether process `pid` holds the file of this device and inode.
    bool holds(long pid, dev_t device, ino_t inode) const {
        const auto it = holders.find({device, inode});
        return it != holders.end() && std::any_of(it->second.begin(), it->second.end(),
                                                  [&](const Holder& h) { return h.pid == pid; });
    }
    int unseen = 0; // processes whose open files this process may not see
    bool hidepid = false; // /proc hides other users' processes from this process
};

// This process's effective capabilities, as /proc/self/status gives them.
unsigned long long effective_capabilities() {
    const std::string status = read_small("/proc/self/status");
    const auto cap = status.find("CapEff:\t");
    return cap == std::string::npos ? 0 : std::strtoull(status.c_str() + cap + 8, nullptr, 16);
}

constexpr unsigned long long kDacOverride = 1ull << 1, kDacReadSearch = 1ull << 2,
                             kSysPtrace = 1ull << 19;

// Whether this process may look at every process's open files: as root
// has it, CAP_SYS_PTRACE and CAP_DAC_READ_SEARCH (or CAP_DAC_OVERRIDE). A
// process that even these may not look at (one that a security module
// keeps, the container's own init) is no blind spot of ldbusers' rights.
bool may_see_every_process() {
    const unsigned long long caps = effective_capabilities();
    return (caps & kSysPtrace) != 0 && (caps & (kDacReadSearch | kDacOverride)) != 0;
}

// Whether /proc is mounted with hidepid (other than 0, "off") and this
// process lacks CAP_SYS_PTRACE, so that other users' processes are not
// listed at all.
bool processes_hidden() {
    const std::string mounts = read_small("/proc/self/mountinfo", 1u << 20);
    bool hidden = false;
    std::size_t at = 0;
    while (at < mounts.size()) {
        const auto end = std::min(mounts.find('\n', at), mounts.size());
        const std::string line = mounts.substr(at, end - at);
        at = end + 1;
        // "ID PARENT MAJ:MIN ROOT MOUNTPOINT OPTIONS ... - TYPE SOURCE SUPEROPTIONS"
        if (line.find(" /proc ") == std::string::npos || line.find(" - proc ") == std::string::npos)
            continue;
        const auto option = line.find("hidepid=");
        if (option == std::string::npos)
            continue;
        const std::string value = line.substr(option + 8, line.find_first_of(", ", option) - option - 8);
        hidden = value != "0" && value != "off";
    }
    return hidden && (effective_capabilities() & kSysPtrace) == 0;
}

// A kernel thread (or a process that has just ended) has no command line
// and no open file.
bool is_kernel_thread(const std::string& pid) {
    return read_small("/proc/" + pid + "/cmdline", 1).empty();
}

std::unique_ptr<const ProcessFiles> read_process_files() {
    auto files = std::make_unique<ProcessFiles>();
    files->hidepid = processes_hidden();
    Dir proc(opendir("/proc"));
    if (!proc) {
        files->unseen = 1;
        return files;
    }
    const std::string self = std::to_string(getpid());
    while (const dirent* e = readdir(proc.get())) {
        if (!all_digits(e->d_name) || self == e->d_name)
            continue;
        const std::string pid = e->d_name;
        const int fd_dir = open(("/proc/" + pid + "/fd").c_str(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_dir < 0) {
            // A process that ended meanwhile has nothing open; one whose
            // descriptors we may not see leaves the answer incomplete.
            if ((errno == EACCES || errno == EPERM) && !is_kernel_thread(pid))
                ++files->unseen;
            continue;
        }
        Dir fds(fdopendir(fd_dir));
        if (!fds) {
            close(fd_dir);
            continue;
        }
        const long number = std::strtol(pid.c_str(), nullptr, 10);
        while (const dirent* f = readdir(fds.get())) {
            if (f->d_name[0] == '.')
                continue;
            struct stat st {};
            if (fstatat(dirfd(fds.get()), f->d_name, &st, 0) != 0) {
                // Listed but not to be looked at: the folder was readable
                // (CAP_DAC_READ_SEARCH) but its links need CAP_SYS_PTRACE.
                if (errno == EACCES || errno == EPERM) {
                    ++files->unseen;
                    break;
                }
                continue;
            }
            if (!S_ISREG(st.st_mode))
                continue;
            auto& holders = files->holders[{st.st_dev, st.st_ino}];
            // A file deleted while held is found by the path it had; its
            // link is read once, and only for such a file.
            if (st.st_nlink == 0 && holders.empty()) {
                char link[4096];
                const ssize_t n = readlinkat(dirfd(fds.get()), f->d_name, link, sizeof link);
                constexpr std::string_view kDeleted = " (deleted)";
                const std::string target(link, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
                if (target.ends_with(kDeleted))
                    files->deleted.emplace(target.substr(0, target.size() - kDeleted.size()),
                                           std::make_pair(st.st_dev, st.st_ino));
            }
            holders.push_back({number, static_cast<int>(std::strtol(f->d_name, nullptr, 10))});
        }
    }
    if (may_see_every_process())
        files->unseen = 0;
    return files;
}

// The locks taken through the descriptor `fd` of `pid`, as its
// /proc/PID/fdinfo/FD "lock:" lines give them: the user locks' slots, and
// whether a lease is held through it. Reading them opens nothing.
struct DescriptorLocks {
    std::set<int> slots;
    bool lease = false;
};

DescriptorLocks locks_through(long pid, int fd) {
    const std::string info =
        read_small("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
    constexpr unsigned long long kFirst = 0x10000001, kLast = 0x100000FF;
    DescriptorLocks out;
    std::size_t at = 0;
    while ((at = info.find("lock:", at)) != std::string::npos) {
        const auto end = std::min(info.find('\n', at), info.size());
        const std::string line = info.substr(at, end - at);
        at = end;
        // "lock:\t1: POSIX  ADVISORY  WRITE 1234 08:01:5678 268435457 268435457",
        // "lock:\t2: LEASE  ACTIVE    WRITE 1234 08:01:5678 0 EOF"
        if (line.find(" LEASE ") != std::string::npos || line.find("\tLEASE ") != std::string::npos ||
            line.find(":LEASE ") != std::string::npos) {
            out.lease = true;
            continue;
        }
        const auto last = line.find_last_of(' ');
        const auto before = line.find_last_of(' ', last - 1);
        if (last == std::string::npos || before == std::string::npos)
            continue;
        const unsigned long long start = std::strtoull(line.c_str() + before + 1, nullptr, 10);
        const std::string end_text = line.substr(last + 1);
        const unsigned long long stop =
            end_text == "EOF" ? ~0ull : std::strtoull(end_text.c_str(), nullptr, 10);
        for (unsigned long long b = std::max(start, kFirst); b <= std::min(stop, kLast); ++b)
            out.slots.insert(static_cast<int>(b - 0x10000000));
    }
    return out;
}

// Whether the descriptor `fd` of `pid` holds a lock on a user lock's byte.
bool holds_user_lock(long pid, int fd) {
    return !locks_through(pid, fd).slots.empty();
}

// Each process's facts that a look needs, read once a snapshot.
struct ProcessFacts {
    bool smbd = false;
    std::string config; // smbd: the configuration it was started with ("": the built-in one)
};

ProcessFacts facts_of(long pid) {
    ProcessFacts f;
    const std::string base = "/proc/" + std::to_string(pid);
    const std::string comm = read_small(base + "/comm", 64);
    f.smbd = comm == "smbd\n" || comm == "smbd";
    if (!f.smbd)
        return f;
    f.config = smbd_config_file(command_line_words(read_small(base + "/cmdline")));
    // A relative path is the process's own working folder's.
    if (!f.config.empty() && f.config[0] != '/') {
        char cwd[4096];
        const ssize_t n = readlink((base + "/cwd").c_str(), cwd, sizeof cwd - 1);
        if (n > 0)
            f.config = std::string(cwd, static_cast<std::size_t>(n)) + "/" + f.config;
    }
    return f;
}

// Samba's view as one configuration gives it, or why it could not be had.
struct ViewRead {
    std::optional<SambaView> view;
    BlindSpot failure;
};

ViewRead read_samba_view(const std::string& config) {
    // -B adds the byte-range locks to the opens and the sessions.
    std::vector<std::string> argv{"smbstatus", "--json", "-B"};
    if (!config.empty())
        argv.insert(argv.end(), {"-s", config});
    const std::string which = config.empty() ? std::string("the built-in configuration") : config;
    ViewRead r;
    const auto out = run_program(argv, std::chrono::seconds(10));
    if (!out) {
        r.failure = {Blind::SambaMissing, {}};
    } else if (out->status == -1) {
        r.failure = {Blind::SambaTimedOut, which};
    } else if (out->status != 0) {
        std::string why = out->err.substr(0, out->err.find('\n'));
        r.failure = {Blind::SambaFailed,
                     which + ": exit status " + std::to_string(out->status) + (why.empty() ? "" : ": " + why)};
    } else if (!(r.view = parse_samba_status(out->out))) {
        r.failure = {Blind::SambaFailed, which + ": its answer is not the json expected"};
    }
    return r;
}

bool lists_session(const SambaView& view, long pid) {
    return view.machines.count(pid) > 0 ||
           std::any_of(view.opens.begin(), view.opens.end(), [&](const SambaOpen& o) { return o.pid == pid; });
}

std::string machine_of(const SambaView& view, long pid) {
    const auto it = view.machines.find(pid);
    return it != view.machines.end() ? it->second : std::string();
}

// Whether Samba's open or lock (of `device`, `inode` and `path`, by smbd
// process `pid`) is of the file `key`. Samba lists the opens and locks of
// two files of one name (one deleted while held, a new one made in its
// place) under one device and inode, the last file's: where smbd's
// descriptors are seen (`files`), the file that its process holds tells
// which it is; a view given whole (`files` null) is taken as it is.
bool samba_file_is(const FileKey& key, std::uint64_t device, std::uint64_t inode,
                   const std::string& path, long pid, const ProcessFiles* files) {
    if (!files)
        return same_file(key, device, inode);
    // Another device and inode under the same name (its base name first,
    // which is cheap, then the whole path).
    if (!same_file(key, device, inode) &&
        (base_name(path) != base_name(key.path) || absolute_path(key.path) != path))
        return false;
    return files->holds(pid, key.device, key.inode);
}

void add_samba_opens(FileOpens& opens, const FileKey& key, const SambaView& view,
                     const std::set<long>* sessions, const ProcessFiles* files = nullptr) {
    for (const SambaOpen& o : view.opens) {
        if (!key.present || !samba_file_is(key, o.device, o.inode, o.path, o.pid, files) ||
            (sessions && !sessions->count(o.pid)))
            continue;
        opens.exclusive = opens.exclusive || shares_nothing(o);
        const std::string machine = machine_of(view, o.pid);
        opens.openers.push_back(machine);
        opens.samba_opens.push_back({o.pid, machine, shares_nothing(o)});
        if (!machine.empty())
            opens.clients.push_back(machine);
        ++opens.count;
    }
}

// The user locks among Samba's byte-range locks on the lock file.
void add_samba_locks(std::vector<SambaUserLock>& into, const FileKey& key, const SambaView& view,
                     const std::set<long>* sessions, const ProcessFiles* files = nullptr) {
    for (const SambaLock& l : view.locks) {
        if (!key.present || !samba_file_is(key, l.device, l.inode, l.path, l.pid, files) ||
            (sessions && !sessions->count(l.pid)))
            continue;
        if (const auto slot = user_lock_slot(l.start, l.size))
            into.push_back({*slot, machine_of(view, l.pid), l.pid});
    }
}

void tidy(OpenHandles& h) {
    for (FileOpens* f : {&h.database, &h.lock_file}) {
        std::sort(f->clients.begin(), f->clients.end());
        f->clients.erase(std::unique(f->clients.begin(), f->clients.end()), f->clients.end());
    }
    std::sort(h.samba_locks.begin(), h.samba_locks.end(),
              [](const SambaUserLock& a, const SambaUserLock& b) { return a.record < b.record; });
    h.samba_locks.erase(std::unique(h.samba_locks.begin(), h.samba_locks.end(),
                                    [](const SambaUserLock& a, const SambaUserLock& b) {
                                        return a.record == b.record;
                                    }),
                        h.samba_locks.end());
}

// Whether process `pid` still has the file `key` open through a descriptor
// that held it when /proc was read (the descriptor's link followed, which
// opens nothing).
bool still_holds(const ProcessFiles& files, const FileKey& key, long pid) {
    if (!key.present)
        return false;
    const auto it = files.holders.find({key.device, key.inode});
    if (it == files.holders.end())
        return false;
    return std::any_of(it->second.begin(), it->second.end(), [&](const Holder& holder) {
        struct stat st {};
        const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(holder.fd);
        return holder.pid == pid && stat(link.c_str(), &st) == 0 && st.st_dev == key.device &&
               st.st_ino == key.inode;
    });
}

struct SnapshotSources {
    bool samba = true;
    std::string config; // given: every smbd's view is read with it
    // Read when first needed, then kept: the snapshot is one moment.
    std::unique_ptr<const ProcessFiles> processes;
    std::map<long, ProcessFacts> facts;
    std::map<std::string, ViewRead> views; // by configuration
    std::optional<SambaView> given;        // a view given, for whoever holds the files

    const ProcessFiles& process_files() {
        if (!processes)
            processes = read_process_files();
        return *processes;
    }
    const ProcessFacts& facts_for(long pid) {
        auto it = facts.find(pid);
        if (it == facts.end())
            it = facts.emplace(pid, facts_of(pid)).first;
        return it->second;
    }
    const ViewRead& view(const std::string& smbd_config) {
        const std::string& which = config.empty() ? smbd_config : config;
        auto it = views.find(which);
        if (it == views.end())
            it = views.emplace(which, read_samba_view(which)).first;
        return it->second;
    }

    OpenHandles handles(const FileKey& database, const FileKey& lock_file) {
        OpenHandles h;
        if (given) {
            h.samba = true;
            add_samba_opens(h.database, database, *given, nullptr);
            add_samba_opens(h.lock_file, lock_file, *given, nullptr);
            add_samba_locks(h.samba_locks, lock_file, *given, nullptr);
        }
        // The smbd processes holding either file, by the configuration
        // that each was started with, and their descriptors of each.
        std::map<std::string, std::set<long>> smbd_by_config;
        std::map<long, std::pair<int, int>> smbd_descriptors; // pid -> database, lock file
        const ProcessFiles& files = process_files();
        const auto scan = [&](const FileKey& key, FileOpens& opens, bool is_lock_file) {
            if (!key.present)
                return;
            const auto it = files.holders.find({key.device, key.inode});
            if (it == files.holders.end())
                return;
            std::map<long, bool> local; // pid -> holds a user lock
            for (const Holder& holder : it->second) {
                const ProcessFacts& f = facts_for(holder.pid);
                if (f.smbd && samba && !given) {
                    smbd_by_config[f.config].insert(holder.pid);
                    auto& d = smbd_descriptors[holder.pid];
                    ++(is_lock_file ? d.second : d.first);
                    continue;
                }
                if (f.smbd && given)
                    continue; // the view given counts smbd's opens
                ++opens.count;
                ++opens.local;
                bool& locks = local[holder.pid];
                locks = locks || (is_lock_file && holds_user_lock(holder.pid, holder.fd));
            }
            for (const auto& [pid, locks] : local)
                ++(locks ? opens.local_lockers : opens.readers);
        };
        scan(database, h.database, false);
        scan(lock_file, h.lock_file, true);
        for (const auto& [smbd_config, holding] : smbd_by_config) {
            const ViewRead& read = view(smbd_config);
            // Samba's view is read after /proc: an smbd whose client left
            // in between no longer holds the files, and is not one that the
            // view leaves out.
            std::set<long> sessions;
            for (long pid : holding)
                if (still_holds(files, database, pid) || still_holds(files, lock_file, pid))
                    sessions.insert(pid);
            if (sessions.empty())
                continue;
            const auto unlisted = [&](long pid) {
                h.database.smbd_unlisted += smbd_descriptors[pid].first;
                h.database.count += smbd_descriptors[pid].first;
                h.lock_file.smbd_unlisted += smbd_descriptors[pid].second;
                h.lock_file.count += smbd_descriptors[pid].second;
            };
            if (!read.view) {
                add_blind_spot(h.unseen, read.failure);
                for (long pid : sessions)
                    unlisted(pid);
                continue;
            }
            h.samba = true;
            std::set<long> listed;
            for (long pid : sessions) {
                if (lists_session(*read.view, pid))
                    listed.insert(pid);
                else
                    unlisted(pid);
            }
            const std::string which = config.empty() ? (smbd_config.empty() ? std::string("the built-in configuration") : smbd_config) : config;
            if (listed.empty())
                add_blind_spot(h.unseen, {Blind::SambaOtherServer, which});
            else if (listed.size() < sessions.size())
                add_blind_spot(h.unseen, {Blind::SmbdUnlisted, which});
            add_samba_opens(h.database, database, *read.view, &listed, &files);
            add_samba_opens(h.lock_file, lock_file, *read.view, &listed, &files);
            add_samba_locks(h.samba_locks, lock_file, *read.view, &listed, &files);
        }
        tidy(h);
        return h;
    }
};

// A deleted file's bytes, read through the descriptor `holder` holds of it
// (/proc/PID/fd/N), or nothing. Opening that link opens the file anew, as
// an open of its name would, and an open for reading breaks a write lease
// on it: Samba with kernel oplocks = yes holds one for a client with a
// batch or exclusive oplock or a write-caching lease. So it is opened only
// where no holder holds a lease (`leased`, from fdinfo, which opens
// nothing); Samba's own leases (kernel oplocks = no, its default) are not
// the kernel's, and a local open does not touch them. Read-only, without
// waiting, and no lock is taken or tested through it: the locks held come
// from fdinfo too.
std::optional<std::vector<std::uint8_t>> bytes_through(const Holder& holder, dev_t device, ino_t inode,
                                                       bool leased) {
    if (leased)
        return std::nullopt;
    const std::string link = "/proc/" + std::to_string(holder.pid) + "/fd/" + std::to_string(holder.fd);
    const UniqueFd fd(open(link.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!fd || fstat(fd.get(), &st) != 0 || st.st_dev != device || st.st_ino != inode)
        return std::nullopt;
    std::vector<std::uint8_t> bytes(lockfile::kMaxLockFileSize + 1);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = pread(fd.get(), bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

class ProcSnapshot final : public OpenFilesSnapshot {
  public:
    ProcSnapshot() : sources_(std::make_unique<SnapshotSources>()) {}
    SnapshotSources& sources() { return *sources_; }

    std::optional<OpenHandles> of(const std::string& database,
                                  const std::string& lock_file) const override {
        if (!visible())
            return std::nullopt;
        return sources_->handles(key_of(database), key_of(lock_file));
    }

    bool visible() const override {
        const ProcessFiles& files = sources_->process_files();
        return files.unseen == 0 && !files.hidepid;
    }

    std::vector<BlindSpot> blind_spots() const override {
        const ProcessFiles& files = sources_->process_files();
        std::vector<BlindSpot> out;
        if (files.unseen > 0)
            out.push_back({Blind::Processes, std::to_string(files.unseen) +
                                                 (files.unseen == 1 ? " process" : " processes")});
        if (files.hidepid)
            out.push_back({Blind::HiddenProcesses, {}});
        return out;
    }

    bool held_open(std::uint64_t device, std::uint64_t inode) const override {
        const ProcessFiles& files = sources_->process_files();
        return files.holders.count({static_cast<dev_t>(device), static_cast<ino_t>(inode)}) > 0;
    }

    std::vector<DeletedLockFile> deleted_lock_files(const std::string& lock_file) const override {
        std::vector<DeletedLockFile> out;
        if (!visible())
            return out;
        const ProcessFiles& files = sources_->process_files();
        // Files deleted while held are few, and seldom lock files: the
        // folder's path is resolved only where one has this base name.
        const std::string_view name = base_name(lock_file);
        if (std::none_of(files.deleted.begin(), files.deleted.end(),
                         [&](const auto& d) { return base_name(d.first) == name; }))
            return out;
        const std::string path = absolute_path(lock_file);
        if (path.empty())
            return out;
        const auto [from, to] = files.deleted.equal_range(path);
        for (auto it = from; it != to; ++it) {
            const auto [device, inode] = it->second;
            const auto held = files.holders.find({device, inode});
            if (held == files.holders.end() || held->second.empty())
                continue;
            DeletedLockFile d;
            d.device = static_cast<std::uint64_t>(device);
            d.inode = static_cast<std::uint64_t>(inode);
            std::set<int> slots;
            bool leased = false;
            std::map<long, bool> smbd_locking; // smbd process -> holds a user lock on it
            for (const Holder& h : held->second) {
                const DescriptorLocks locks = locks_through(h.pid, h.fd);
                slots.insert(locks.slots.begin(), locks.slots.end());
                leased = leased || locks.lease;
                ++d.opens;
                if (sources_->samba && sources_->facts_for(h.pid).smbd)
                    smbd_locking[h.pid] = smbd_locking[h.pid] || !locks.slots.empty();
            }
            d.held_slots.assign(slots.begin(), slots.end());
            // An smbd process (one client) that holds it with no lock on it:
            // a client whose lock stays on its machine, named as Samba's
            // view names that process's client.
            for (const auto& [pid, locking] : smbd_locking) {
                if (locking)
                    continue;
                std::string machine;
                const SambaView* view = sources_->given ? &*sources_->given : nullptr;
                if (!view) {
                    const ViewRead& read = sources_->view(sources_->facts_for(pid).config);
                    view = read.view ? &*read.view : nullptr;
                }
                if (view)
                    machine = machine_of(*view, pid);
                d.samba_opens.push_back({pid, machine, false});
            }
            d.bytes = bytes_through(held->second.front(), device, inode, leased);
            out.push_back(std::move(d));
        }
        return out;
    }

  private:
    // Read when first needed, by questions that do not change the answer.
    std::unique_ptr<SnapshotSources> sources_;
};

} // namespace

std::unique_ptr<const OpenFilesSnapshot> open_files_snapshot(const std::string& samba_config) {
    auto s = std::make_unique<ProcSnapshot>();
    s->sources().config = samba_config;
    return s;
}

std::unique_ptr<const OpenFilesSnapshot> processes_only_snapshot() {
    auto s = std::make_unique<ProcSnapshot>();
    s->sources().samba = false;
    return s;
}

std::unique_ptr<const OpenFilesSnapshot> snapshot_with_samba_view(SambaView samba) {
    auto s = std::make_unique<ProcSnapshot>();
    s->sources().given = std::move(samba);
    return s;
}

bool open_handles_countable() {
    return true;
}

std::optional<bool> exclusive_by_sharing(const lockfile::DatabaseReading&) {
    return std::nullopt;
}

} // namespace quillmor::ldbusers
