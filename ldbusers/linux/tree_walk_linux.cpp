// Linux: folders read with openat and getdents64 from a folder descriptor
// kept open for each level of the walk's path, each folder's entries read
// once, the type of each from the listing (stat only where the file system
// does not say, and for links). Pseudo file systems are never entered.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "ldbusers/linux/file_system_kind_linux.h"
#include "ldbusers/modes/platform_half.h"

namespace quillmor::ldbusers {

namespace {

class Folder {
  public:
    Folder() = default;
    Folder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    Folder(Folder&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)),
          subfolders_(std::move(other.subfolders_)), next_(other.next_), id_(other.id_) {}
    Folder& operator=(Folder&&) = delete;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() {
        if (fd_ >= 0)
            close(fd_);
    }
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    std::vector<std::string>& subfolders() { return subfolders_; }
    std::size_t& next() { return next_; }
    std::pair<dev_t, ino_t>& id() { return id_; }

  private:
    int fd_ = -1;
    std::string path_;
    std::vector<std::string> subfolders_;
    std::size_t next_ = 0;
    std::pair<dev_t, ino_t> id_{};
};

// One entry of a folder, as the listing gives it.
struct Entry {
    std::string name;
    unsigned char type = DT_UNKNOWN;
};

// The entries of the folder `fd` (but "." and ".."), read once with
// getdents64 in large blocks; false, with errno, when the listing fails.
bool list_folder(int fd, std::vector<Entry>& entries) {
    alignas(dirent64) char buffer[32768];
    for (;;) {
        const ssize_t n = getdents64(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const dirent64*>(buffer + at);
            at += e->d_reclen;
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            entries.push_back(Entry{name, e->d_type});
        }
    }
}

// Special: a FIFO, a device or a socket, which is never opened.
enum class Kind { File, Folder, Special, Other };

// The entry's kind; a link is what it leads to when `through_links`.
Kind kind_of(int folder_fd, const Entry& e, bool through_links) {
    unsigned char type = e.type;
    if (type == DT_UNKNOWN || (type == DT_LNK && through_links)) {
        struct stat st {};
        if (fstatat(folder_fd, e.name.c_str(), &st, through_links ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
            return Kind::Other;
        return S_ISREG(st.st_mode)   ? Kind::File
               : S_ISDIR(st.st_mode) ? Kind::Folder
               : S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ||
                       S_ISSOCK(st.st_mode)
                   ? Kind::Special
                   : Kind::Other;
    }
    return type == DT_REG   ? Kind::File
           : type == DT_DIR ? Kind::Folder
           : type == DT_FIFO || type == DT_CHR || type == DT_BLK || type == DT_SOCK
               ? Kind::Special
               : Kind::Other;
}

// Reads one folder: reports its databases and, when `subfolders` is given,
// lists the folders below it, in name order. With `held_open`, a database
// that no lock file answers to is reported when another process holds it.
void read_folder(Folder& folder, bool follow, std::vector<std::string>* subfolders, WalkSink& sink,
                 const HeldOpen& held_open) {
    sink.folder(folder.path());
    std::vector<Entry> entries;
    if (!list_folder(folder.fd(), entries)) {
        sink.unreadable(folder.path(), std::strerror(errno));
        return;
    }
    FolderPairs pairs;
    // Named like a lock file or a database, and not a regular file: told,
    // in name order.
    std::vector<std::string> special;
    for (const Entry& e : entries) {
        const bool link = e.type == DT_LNK;
        const bool lock = is_lock_file_name(e.name);
        const bool named = lock || is_database_name(e.name);
        // A link to a lock file counts as one; a link to a folder only
        // when links are followed.
        const Kind kind = kind_of(folder.fd(), e, link && (named || (follow && subfolders)));
        if (kind == Kind::File && lock)
            pairs.add_lock_file(e.name);
        else if (kind == Kind::Special && named)
            special.push_back(e.name);
        else if (kind == Kind::Folder && subfolders && (!link || follow))
            subfolders->push_back(e.name);
    }
    // Only the databases held open are kept: as many as files are open.
    std::vector<std::string> held;
    if (!pairs.empty() || held_open) {
        for (const Entry& e : entries) {
            if (is_lock_file_name(e.name))
                continue;
            if (kind_of(folder.fd(), e, true) != Kind::File)
                continue;
            pairs.offer(e.name);
            if (!held_open || !is_database_name(e.name) || pairs.answers(e.name))
                continue;
            struct stat st {};
            if (fstatat(folder.fd(), e.name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode) &&
                held_open(static_cast<std::uint64_t>(st.st_dev),
                          static_cast<std::uint64_t>(st.st_ino)))
                held.push_back(e.name);
        }
    }
    // Each in name order: a lock file's, or a held database's own.
    struct Found {
        std::string key;
        FolderPairs::Pair pair;
    };
    std::vector<Found> found;
    for (FolderPairs::Pair& p : pairs.pairs())
        found.push_back(Found{p.lock_file, std::move(p)});
    for (std::string& name : held)
        found.push_back(Found{name, FolderPairs::Pair{std::move(name), {}}});
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.key < b.key; });
    std::sort(special.begin(), special.end());
    for (const std::string& name : special)
        sink.not_regular_file(join_path(folder.path(), name));
    for (const Found& f : found) {
        const FolderPairs::Pair& p = f.pair;
        if (p.database.empty())
            sink.lock_without_database(join_path(folder.path(), p.lock_file));
        else
            sink.database(join_path(folder.path(), p.database),
                          p.lock_file.empty() ? std::string()
                                              : join_path(folder.path(), p.lock_file));
    }
    if (subfolders)
        std::sort(subfolders->begin(), subfolders->end());
}

int open_folder(int at, const char* name, bool follow) {
    return openat(at, name,
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (follow ? 0 : O_NOFOLLOW));
}

} // namespace

void walk_tree(const std::string& root, const WalkOptions& options, WalkSink& sink,
               const HeldOpen& held_open) {
    std::vector<Folder> path;
    // Folders already read, where links may lead to one twice.
    std::set<std::pair<dev_t, ino_t>> seen;
    const auto enter = [&](int fd, std::string name) -> bool {
        Folder f(fd, std::move(name));
        struct stat st {};
        if (fstat(f.fd(), &st) != 0) {
            sink.unreadable(f.path(), std::strerror(errno));
            return false;
        }
        f.id() = {st.st_dev, st.st_ino};
        if (!path.empty()) {
            if (!options.all_file_systems && st.st_dev != path.front().id().first)
                return false;
            // The kernel's own file systems hold no database, and some
            // are vast (/proc) or slow to read: never entered.
            if (st.st_dev != path.back().id().first && is_pseudo_file_system(f.fd()))
                return false;
            if (std::any_of(path.begin(), path.end(), [&](Folder& a) { return a.id() == f.id(); })) {
                sink.loop(f.path());
                return false;
            }
        }
        if (options.follow && !seen.insert(f.id()).second)
            return false;
        read_folder(f, options.follow, &f.subfolders(), sink, held_open);
        path.push_back(std::move(f));
        return true;
    };
    const int fd = open_folder(AT_FDCWD, root.c_str(), true);
    if (fd < 0) {
        sink.unreadable(root, std::strerror(errno));
        return;
    }
    enter(fd, root);
    while (!path.empty()) {
        Folder& top = path.back();
        if (top.next() == top.subfolders().size()) {
            path.pop_back();
            continue;
        }
        const std::string& name = top.subfolders()[top.next()++];
        const std::string child = join_path(top.path(), name);
        const int child_fd = open_folder(top.fd(), name.c_str(), options.follow);
        if (child_fd < 0) {
            // Gone, or turned into something else, since it was listed.
            if (errno != ENOENT && errno != ENOTDIR && errno != ELOOP)
                sink.unreadable(child, std::strerror(errno));
            continue;
        }
        enter(child_fd, child);
    }
}

void scan_folder(const std::string& folder, WalkSink& sink, const HeldOpen& held_open) {
    const int fd = open_folder(AT_FDCWD, folder.c_str(), true);
    if (fd < 0) {
        sink.unreadable(folder, std::strerror(errno));
        return;
    }
    Folder f(fd, folder);
    read_folder(f, false, nullptr, sink, held_open);
}

} // namespace quillmor::ldbusers
