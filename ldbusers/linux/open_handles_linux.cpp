#include "ldbusers/linux/platform_linux.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>

#include "ldbusers/posix/program_output.h"
#include "ldbusers/samba/samba_status.h"

namespace quillmor::ldbusers {

namespace {

struct FileKey {
    bool present = false;
    dev_t device = 0;
    ino_t inode = 0;
};

FileKey key_of(const std::string& path) {
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino};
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

bool is_smbd(const std::string& pid) {
    char comm[32] = {};
    const int fd = open(("/proc/" + pid + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t n = read(fd, comm, sizeof comm - 1);
    close(fd);
    return n >= 4 && std::strncmp(comm, "smbd", 4) == 0;
}

struct ProcScan {
    bool known = true;
    int database = 0;
    int lock_file = 0;
    // Of those, the descriptors smbd holds: where Samba's view is read, its
    // list of its clients' opens counts them instead, since smbd may hold a
    // file open more than once for one client (a second descriptor while
    // it answers a lease or checks the file).
    int database_by_smbd = 0;
    int lock_file_by_smbd = 0;
    bool smbd = false; // an smbd process holds one of them
};

// Every process's descriptors of regular files, looked at with fstatat on
// /proc/PID/fd/N, which gives the file's device and inode without opening
// it: the processes holding each file, once per descriptor.
struct ProcessFiles {
    bool known = true;
    std::map<std::pair<dev_t, ino_t>, std::vector<std::string>> holders;
};

std::unique_ptr<const ProcessFiles> read_process_files() {
    auto files = std::make_unique<ProcessFiles>();
    Dir proc(opendir("/proc"));
    if (!proc) {
        files->known = false;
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
            // descriptors we may not see leaves the answer unknown.
            if (errno == EACCES || errno == EPERM) {
                files->known = false;
                return files;
            }
            continue;
        }
        Dir fds(fdopendir(fd_dir));
        if (!fds) {
            close(fd_dir);
            continue;
        }
        while (const dirent* f = readdir(fds.get())) {
            if (f->d_name[0] == '.')
                continue;
            struct stat st {};
            if (fstatat(dirfd(fds.get()), f->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
                continue;
            files->holders[{st.st_dev, st.st_ino}].push_back(pid);
        }
    }
    return files;
}

ProcScan scan(const FileKey& database, const FileKey& lock_file, const ProcessFiles& files) {
    ProcScan s;
    s.known = files.known;
    const auto count = [&](const FileKey& key, int& into, int& by_smbd) {
        if (!key.present)
            return;
        const auto it = files.holders.find({key.device, key.inode});
        if (it == files.holders.end())
            return;
        into = static_cast<int>(it->second.size());
        for (const std::string& pid : it->second)
            if (is_smbd(pid)) {
                s.smbd = true;
                ++by_smbd;
            }
    };
    if (s.known) {
        count(database, s.database, s.database_by_smbd);
        count(lock_file, s.lock_file, s.lock_file_by_smbd);
    }
    return s;
}

void add_samba(FileOpens& opens, const FileKey& key, const SambaView& view) {
    for (const SambaOpen& o : view.opens) {
        if (!key.present || o.device != static_cast<std::uint64_t>(key.device) ||
            o.inode != static_cast<std::uint64_t>(key.inode))
            continue;
        opens.exclusive = opens.exclusive || shares_nothing(o);
        const auto machine = view.machines.find(o.pid);
        opens.openers.push_back(machine != view.machines.end() ? machine->second : std::string());
        if (machine != view.machines.end())
            opens.clients.push_back(machine->second);
    }
    std::sort(opens.clients.begin(), opens.clients.end());
    opens.clients.erase(std::unique(opens.clients.begin(), opens.clients.end()),
                        opens.clients.end());
}

// The user locks among Samba's byte-range locks on the lock file, once a
// record, in record order.
void add_samba_locks(std::vector<SambaUserLock>& into, const FileKey& key, const SambaView& view) {
    for (const SambaLock& l : view.locks) {
        if (!key.present || l.device != static_cast<std::uint64_t>(key.device) ||
            l.inode != static_cast<std::uint64_t>(key.inode))
            continue;
        const auto slot = user_lock_slot(l.start, l.size);
        if (!slot)
            continue;
        const auto machine = view.machines.find(l.pid);
        into.push_back({*slot, machine != view.machines.end() ? machine->second : std::string()});
    }
    std::sort(into.begin(), into.end(), [](const SambaUserLock& a, const SambaUserLock& b) {
        return a.record < b.record;
    });
    into.erase(std::unique(into.begin(), into.end(),
                           [](const SambaUserLock& a, const SambaUserLock& b) {
                               return a.record == b.record;
                           }),
               into.end());
}

std::optional<OpenHandles> answer(const FileKey& database, const FileKey& lock_file,
                                  const ProcScan& s, const SambaView* view) {
    if (!s.known)
        return std::nullopt;
    OpenHandles h;
    h.database.count = s.database;
    h.lock_file.count = s.lock_file;
    if (view) {
        h.samba = true;
        add_samba(h.database, database, *view);
        add_samba(h.lock_file, lock_file, *view);
        add_samba_locks(h.samba_locks, lock_file, *view);
        h.database.count = s.database - s.database_by_smbd + static_cast<int>(h.database.openers.size());
        h.lock_file.count =
            s.lock_file - s.lock_file_by_smbd + static_cast<int>(h.lock_file.openers.size());
    }
    return h;
}

struct SnapshotSources {
    bool samba = true;
    std::string config;
    // Read when first needed, then kept: the snapshot is one moment.
    std::unique_ptr<const ProcessFiles> processes;
    bool samba_read = false;
    std::optional<SambaView> samba_view;
    bool samba_given = false; // samba_view was given: asked whoever holds the files

    const ProcessFiles& process_files() {
        if (!processes)
            processes = read_process_files();
        return *processes;
    }
    // Nothing when smbstatus is not there or cannot read Samba's state.
    const SambaView* view() {
        if (!samba_read) {
            samba_read = true;
            // -B adds the byte-range locks to the opens and the sessions.
            std::vector<std::string> argv{"smbstatus", "--json", "-B"};
            if (!config.empty())
                argv.insert(argv.end(), {"-s", config});
            const auto out = run_program(argv, std::chrono::seconds(10));
            if (out && out->status == 0)
                samba_view = parse_samba_status(out->out);
        }
        return samba_view ? &*samba_view : nullptr;
    }
};

// This machine's processes, and Samba's view where an smbd holds a file.
class ProcSnapshot final : public OpenFilesSnapshot {
  public:
    ProcSnapshot() : sources_(std::make_unique<SnapshotSources>()) {}
    SnapshotSources& sources() { return *sources_; }

    std::optional<OpenHandles> of(const std::string& database,
                                  const std::string& lock_file) const override {
        const FileKey db = key_of(database), lf = key_of(lock_file);
        const ProcScan s = scan(db, lf, sources_->process_files());
        const bool ask_samba = sources_->samba_given || (s.smbd && sources_->samba);
        return answer(db, lf, s, ask_samba ? sources_->view() : nullptr);
    }

    bool visible() const override {
        return sources_->process_files().known;
    }

    bool held_open(std::uint64_t device, std::uint64_t inode) const override {
        const ProcessFiles& files = sources_->process_files();
        return files.known &&
               files.holders.count({static_cast<dev_t>(device), static_cast<ino_t>(inode)}) > 0;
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
    s->sources().samba_read = true;
    s->sources().samba_view = std::move(samba);
    s->sources().samba_given = true;
    return s;
}

bool open_handles_countable() {
    return true;
}

std::optional<bool> exclusive_by_sharing(const lockfile::DatabaseReading&) {
    return std::nullopt;
}

} // namespace quillmor::ldbusers
