// Linux: both files opened read-only, and each user lock tested with
// F_OFD_GETLK, which asks the kernel whether a lock could be placed and
// places none, so that a client connecting at that moment never finds its
// byte busy. Windows clients' byte-range locks reach the file as POSIX locks
// (through Samba's POSIX locking, or Wine), and the test conflicts with both
// process-owned and open-file-description locks, so either kind is seen.
//
// A watch reads the same files look after look (survey_looks): there a
// database's header page is read again only when its file's times, size
// or inode change, a lock file is read every look but parsed again only
// when its bytes (or the locks held in it) differ from the last look's,
// and the user locks of every lock file are read at once from the
// kernel's table, /proc/locks, where that table holds every lock that
// F_OFD_GETLK would meet.
#include <cerrno>
#include <dirent.h>
#include <cstring>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "msldbusr/lockfile/database_reading.h"
#include "ldbusers/posix/open_retrying_posix.h"
#include "ldbusers/base/oplock_answer.h"
#include "ldbusers/linux/platform_linux.h"
#include "ldbusers/posix/unique_fd_posix.h"
#include "ldbusers/text/ascii_case.h"

namespace quillmor::ldbusers {

namespace lf = quillmor::lockfile;

namespace {

using Fd = UniqueFd;

// Read-only, and without waiting: a FIFO or a device of that name is not a
// database and must not hold us up (a FIFO opened so returns at once), and a
// client's oplock that the open breaks is waited out without blocking. A
// folder opens on Linux; it is refused as Windows refuses it. `r` gets the
// status and, on failure, the reason.
Fd open_file(const std::string& path, lf::FileRead& r, struct stat* opened = nullptr) {
    Fd fd = open_for_reading(path.c_str());
    if (!fd) {
        // A name longer than a file name may be (a 255-byte ".accdb"'s
        // ".laccdb") names a file that nobody can have made: there is none.
        r.status = errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG
                       ? lf::FileRead::Status::Absent
                       : lf::FileRead::Status::CannotOpen;
        // The bound for a client's answer to an oplock break ran out.
        r.reason = errno == EWOULDBLOCK || errno == EAGAIN ? oplock_unanswered(path)
                                                           : std::string(std::strerror(errno));
        return fd;
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0) {
        r.status = lf::FileRead::Status::CannotOpen;
        r.reason = std::strerror(errno);
        return Fd();
    }
    if (!S_ISREG(st.st_mode)) {
        r.status = lf::FileRead::Status::CannotOpen;
        r.reason = S_ISDIR(st.st_mode) ? "is a folder" : "is not a regular file";
        return Fd();
    }
    r.status = lf::FileRead::Status::Read;
    if (opened)
        *opened = st;
    return fd;
}

// `path`'s folder ("." for a bare name, else with its slash) and name.
std::pair<std::string, std::string> split_path(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The names of a folder's entries; nothing when it cannot be read.
std::optional<std::vector<std::string>> folder_names(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return std::nullopt;
    std::vector<std::string> names;
    while (const dirent* e = readdir(dir))
        names.emplace_back(e->d_name);
    closedir(dir);
    return names;
}

// The one name of `names` that differs from `name` in letter case alone,
// or "" (none, or several).
std::string case_twin_among(const std::vector<std::string>& names, const std::string& name) {
    const auto same = [&](std::string_view other) { return same_ignoring_ascii_case(other, name); };
    std::string found;
    int matches = 0;
    for (const std::string& other : names) {
        if (same(other)) {
            found = other;
            ++matches;
        }
    }
    return matches == 1 ? found : std::string();
}

// The one file of `path`'s folder whose name differs from `path`'s in
// letter case alone, or "" (none, or several).
std::string case_twin(const std::string& path) {
    const auto [folder, name] = split_path(path);
    const auto names = folder_names(folder);
    const std::string found = names ? case_twin_among(*names, name) : std::string();
    return found.empty() || path.find('/') == std::string::npos ? found : folder + found;
}

bool same_read(const lf::FileRead& a, const lf::FileRead& b) {
    return a.status == b.status && a.bytes == b.bytes && a.reason == b.reason &&
           a.held_exclusively == b.held_exclusively;
}

using HeldSlots = std::bitset<lf::kMaxRecords + 1>; // by slot

// What a file's inode says of it: a change of its bytes, its rights or its
// name (a new file in its place) changes one of these.
struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    off_t size = 0;
    timespec modified{}, changed{};
};

Stamp stamp_of(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_mode, st.st_size, st.st_mtim, st.st_ctim};
}

bool operator==(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool operator==(const Stamp& a, const Stamp& b) {
    return a.device == b.device && a.inode == b.inode && a.mode == b.mode && a.size == b.size &&
           a.modified == b.modified && a.changed == b.changed;
}

timespec wall_clock() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

// Whether what was read at `read_at` from a file of stamp `s` may stand for
// the file for as long as its stamp stays so: its last change lies so far
// before the read that a change after it must give it other times, even
// where a file system keeps its times coarsely (a clock tick; FAT's two
// seconds). Otherwise (a second write within the same tick would leave the
// stamp as it was) the file is read again.
bool settled(const Stamp& s, const timespec& read_at) {
    constexpr time_t kMargin = 3; // seconds
    const auto before = [&](const timespec& t) { return t.tv_sec + kMargin < read_at.tv_sec; };
    return before(s.modified) && before(s.changed);
}

// The kernel's table of byte-range locks, /proc/locks: every POSIX and OFD
// lock of every file, by device and inode (flock locks and leases, which
// F_OFD_GETLK does not meet, are left out; so are locks that wait). Only
// those over the user locks' bytes are kept.
class LockTable {
  public:
    // Whether the table lists every lock that a test on the file would meet:
    // /proc is this process's own, of the machine's first process namespace
    // (a POSIX lock of a process that /proc does not show is not listed).
    static bool complete() {
        struct statfs fs {};
        struct stat ns {};
        if (statfs("/proc", &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC)
            return false;
        constexpr ino_t kFirstPidNamespace = 0xEFFFFFFCu; // the kernel's PROC_PID_INIT_INO
        if (stat("/proc/self/ns/pid", &ns) != 0 || ns.st_ino != kFirstPidNamespace)
            return false;
        char self[32];
        const ssize_t n = readlink("/proc/self", self, sizeof self);
        return n > 0 && std::string(self, static_cast<std::size_t>(n)) == std::to_string(getpid());
    }

    // Reads the table anew; false when it cannot be read. Its text and its
    // locks keep their room from one look to the next.
    bool read() {
        locks_.clear();
        text_.clear();
        const int fd = open("/proc/locks", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        bool ok = true;
        for (;;) {
            if (text_.capacity() - text_.size() < 16384)
                text_.reserve(2 * text_.capacity() + 16384);
            const std::size_t had = text_.size();
            text_.resize(text_.capacity());
            const ssize_t n = ::read(fd, text_.data() + had, text_.size() - had);
            text_.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                ok = false;
            if (n <= 0)
                break;
        }
        close(fd);
        if (!ok)
            return false;
        for (std::size_t at = 0; at < text_.size();) {
            const std::size_t end = std::min(text_.find('\n', at), text_.size());
            add_line(std::string_view(text_).substr(at, end - at));
            at = end + 1;
        }
        std::sort(locks_.begin(), locks_.end());
        return true;
    }

    // The user locks' slots that locks of the table hold in the file.
    HeldSlots held(const struct stat& st) const {
        HeldSlots held;
        const Lock key{major(st.st_dev), minor(st.st_dev), static_cast<std::uint64_t>(st.st_ino), 0, 0};
        const auto file = [](const Lock& l) { return std::tie(l.device_major, l.device_minor, l.inode); };
        auto it = std::lower_bound(locks_.begin(), locks_.end(), key,
                                   [&](const Lock& a, const Lock& b) { return file(a) < file(b); });
        for (; it != locks_.end() && file(*it) == file(key); ++it)
            for (std::uint64_t b = std::max(it->first, kFirst); b <= std::min(it->last, kLast); ++b)
                held[static_cast<std::size_t>(b - lf::kUserLockBase)] = true;
        return held;
    }

  private:
    static constexpr std::uint64_t kFirst = lf::kUserLockBase + 1;
    static constexpr std::uint64_t kLast = lf::kUserLockBase + lf::kMaxRecords;

    struct Lock {
        unsigned device_major, device_minor;
        std::uint64_t inode, first, last;
        bool operator<(const Lock& o) const {
            return std::tie(device_major, device_minor, inode, first, last) <
                   std::tie(o.device_major, o.device_minor, o.inode, o.first, o.last);
        }
    };

    static bool number(std::string_view text, int base, std::uint64_t& value) {
        if (text.empty())
            return false;
        value = 0;
        for (const char c : text) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : base;
            if (digit >= base)
                return false;
            value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        }
        return true;
    }

    // "12: OFDLCK ADVISORY  WRITE -1 fe:00:11059183 268435696 268435696",
    // "13: POSIX  ADVISORY  READ  4242 08:01:5678 0 EOF"; a lock that waits
    // for one of them has "->" before its kind.
    void add_line(std::string_view line) {
        std::string_view words[9];
        std::size_t count = 0;
        for (std::size_t at = 0; at < line.size() && count < 9;) {
            const std::size_t start = line.find_first_not_of(' ', at);
            if (start == std::string_view::npos)
                break;
            const std::size_t end = std::min(line.find(' ', start), line.size());
            words[count++] = line.substr(start, end - start);
            at = end;
        }
        // A lock that waits (nine words, "->" the second) holds nothing.
        if (count != 8 || (words[1] != "POSIX" && words[1] != "OFDLCK"))
            return;
        // MAJOR:MINOR:INODE, the device's numbers in hexadecimal.
        const std::string_view file = words[5];
        const std::size_t colon = file.find(':'), second = file.find(':', colon + 1);
        std::uint64_t device_major = 0, device_minor = 0, inode = 0, first = 0, last = 0;
        if (second == std::string_view::npos || !number(file.substr(0, colon), 16, device_major) ||
            !number(file.substr(colon + 1, second - colon - 1), 16, device_minor) ||
            !number(file.substr(second + 1), 10, inode) || !number(words[6], 10, first))
            return;
        if (words[7] == "EOF")
            last = ~std::uint64_t{0};
        else if (!number(words[7], 10, last))
            return;
        if (first > kLast || last < kFirst)
            return;
        locks_.push_back(Lock{static_cast<unsigned>(device_major), static_cast<unsigned>(device_minor), inode,
                              first, last});
    }

    std::string text_;
    std::vector<Lock> locks_; // sorted by file
};

// Whether every lock of a file on the file system `fs` is the kernel's
// own, and so in its table, and its table names the file by the device and
// inode that stat gives: so on the local disk file systems and tmpfs; not on
// a network file system (whose server holds its clients' locks), FUSE, or
// btrfs (whose stat gives a device of its own per subvolume).
//
// The same file systems are those whose stat answers from the inode itself,
// so that a change shows in its stamp at once; a network file system's
// client may answer from what it cached of its server's attributes, and
// there a watch reads every file every look.
bool local_file_system(const struct statfs& fs) {
    const auto type = static_cast<unsigned long>(fs.f_type);
    return type == EXT4_SUPER_MAGIC || type == XFS_SUPER_MAGIC || type == TMPFS_MAGIC;
}

// What a watch keeps from one look for the next (survey_looks).
class LookCache;

// From the start until the end of the file or `limit` bytes: the file may
// change while we read, so its size is never taken beforehand.
lf::FileRead read_up_to(int fd, std::size_t limit) {
    lf::FileRead r;
    r.bytes.resize(limit);
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = pread(fd, r.bytes.data() + got, limit - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            r.status = lf::FileRead::Status::CannotRead;
            r.reason = std::strerror(errno);
            r.bytes.clear();
            return r;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    r.bytes.resize(got);
    return r;
}

// What one survey read, in order: a later survey that reads the same gives
// the same answer, without parsing it again.
struct Trace {
    struct LockFileRead {
        std::string path;
        std::size_t limit = 0;
        lf::FileRead read;
        std::string opened; // under a name in other letters
    };
    std::size_t database_limit = 0;
    lf::FileRead database;
    std::vector<LockFileRead> lock_files;
    std::vector<int> held_slots;
    bool tests_failed = false;
};

// What a watch keeps between looks: header pages by their file's stamp,
// folders' names by theirs, the table of locks of this look, and each
// database's last survey with what it read.
class LookCache final : public SurveyLooks {
  public:
    LookCache() : table_complete_(LockTable::complete()) {}
    void begin_look() override;
    DatabaseReport survey(const std::string& database, lf::ProbePlan plan) override;

    lf::FileRead read_database(const std::string& path, std::size_t limit);
    // The names of `folder` (with its slash, or "."), from the last look
    // where the folder has not changed since; nothing when it cannot be read.
    const std::vector<std::string>* names_of(const std::string& folder);
    // The slots that others' locks hold in the open file `st`, from the
    // kernel's table; nothing where the table cannot say.
    std::optional<HeldSlots> held_in_table(int fd, const struct stat& st);
    // Reads the kernel's table, once a look, before the first lock file is
    // opened: a lock file is held open no longer than its read takes (another
    // ldbusers counts this one's descriptor as a reader's).
    void read_table();

  private:
    struct Header {
        Stamp stamp;
        timespec read_at{};
        std::size_t limit = 0;
        lf::FileRead read;
        unsigned look = 0;
    };
    struct Names {
        Stamp stamp;
        timespec read_at{};
        std::vector<std::string> names;
        unsigned look = 0;
    };
    struct Last {
        lf::ProbePlan plan{};
        Trace trace;
        DatabaseReport report;
        unsigned look = 0;
    };
    template <class Map>
    void forget_unused(Map& map) {
        for (auto it = map.begin(); it != map.end();)
            it = it->second.look + 1 < look_ ? map.erase(it) : std::next(it);
    }

    unsigned look_ = 0;
    const bool table_complete_;
    std::optional<bool> table_read_; // this look's: read, or could not be
    LockTable table_;
    // Whether the device's file system is local_file_system, this look.
    bool local(const struct stat& st, const char* path);
    std::map<dev_t, bool> local_; // by device, this look
    std::map<std::string, Header> headers_;
    std::map<std::string, Names> folders_;
    std::map<std::string, Last> last_;
};

class PosixFiles final : public lf::DatabaseFiles {
  public:
    explicit PosixFiles(ProbeStats* stats, LookCache* cache = nullptr, Trace* trace = nullptr)
        : stats_(stats), cache_(cache), trace_(trace) {}

    lf::FileRead read_database(const std::string& path, std::size_t limit) override {
        lf::FileRead r;
        if (cache_) {
            r = cache_->read_database(path, limit);
        } else {
            const Fd db = open_file(path, r);
            if (db)
                r = read_up_to(db.get(), limit);
        }
        if (trace_) {
            trace_->database_limit = limit;
            trace_->database = r;
        }
        return r;
    }

    lf::FileRead open_lock_file(const std::string& path, std::size_t limit) override {
        lf::FileRead r = open_lock(path, limit);
        if (trace_)
            trace_->lock_files.push_back({path, limit, r, opened_});
        return r;
    }

    // The first probe tests the whole range of user locks at once and keeps
    // the answer for the others: a range nobody holds takes one lock call,
    // each lock held at most two more, where a call per slot would take 255.
    lf::Probe probe(int slot) override {
        if (slot < 1 || slot > static_cast<int>(lf::kMaxRecords))
            return lf::Probe::Failed;
        if (!tested_)
            test_every_slot();
        if (failed_)
            return lf::Probe::Failed;
        return held_[static_cast<std::size_t>(slot)] ? lf::Probe::Held : lf::Probe::Free;
    }

    // Every slot held, recorded or not: a client that has just taken its
    // lock may not have written its record yet. Tested here once when no
    // record was probed.
    void close_lock_file() override {
        if (lock_file_ && !tested_)
            test_every_slot();
        held_slots_.clear();
        if (lock_file_ && !failed_)
            for (std::size_t slot = 1; slot <= lf::kMaxRecords; ++slot)
                if (held_[slot])
                    held_slots_.push_back(static_cast<int>(slot));
        closed_failed_ = lock_file_ && failed_;
        if (trace_) {
            trace_->held_slots = held_slots_;
            trace_->tests_failed = closed_failed_;
        }
        lock_file_.reset();
        tested_ = false;
    }
    // Whether the tests of the lock file last closed failed.
    bool tests_failed() const { return closed_failed_; }
    const std::vector<int>& held_slots() const { return held_slots_; }
    // The lock file opened under a name in other letters, or "".
    const std::string& opened_twin() const { return opened_; }

  private:
    lf::FileRead open_lock(const std::string& path, std::size_t limit) {
        lf::FileRead r;
        tested_ = false;
        failed_ = false;
        opened_.clear();
        const auto [folder, name] = split_path(path);
        // A watch knows the names of a folder that has not changed since
        // it last read them: an absent lock file is not opened.
        const std::vector<std::string>* names = cache_ ? cache_->names_of(folder) : nullptr;
        if (cache_)
            cache_->read_table();
        if (names && std::find(names->begin(), names->end(), name) == names->end()) {
            r.status = lf::FileRead::Status::Absent;
            r.reason = std::strerror(ENOENT);
        } else {
            lock_file_ = open_file(path, r, &lock_stat_);
        }
        // Samba serves a name in any letter case (case sensitive = auto, its
        // default): a client of Inventory.mdb may have made INVENTORY.ldb.
        // Where no file has the exact name, one that differs in case alone
        // is the lock file.
        if (!lock_file_ && r.status == lf::FileRead::Status::Absent) {
            std::string twin;
            if (names) {
                twin = case_twin_among(*names, name);
                if (!twin.empty() && path.find('/') != std::string::npos)
                    twin = folder + twin;
            } else {
                twin = case_twin(path);
            }
            if (!twin.empty()) {
                r = {};
                lock_file_ = open_file(twin, r, &lock_stat_);
                if (lock_file_)
                    opened_ = twin;
            }
        }
        if (!lock_file_)
            return r;
        r = read_up_to(lock_file_.get(), limit);
        if (r.status != lf::FileRead::Status::Read)
            lock_file_.reset();
        return r;
    }

    // Every slot's user lock, from the kernel's table where a watch has
    // it, else tested.
    void test_every_slot() {
        held_.reset();
        tested_ = true;
        if (cache_) {
            if (const auto held = cache_->held_in_table(lock_file_.get(), lock_stat_)) {
                held_ = *held;
                failed_ = false;
                return;
            }
        }
        failed_ = !test_range(lf::user_lock_offset(1), lf::user_lock_offset(static_cast<int>(lf::kMaxRecords)) + 1);
    }

    // Marks the slots of the bytes in [from, to) that another holds. The
    // kernel names one lock that conflicts, not the lowest, so the bytes on
    // either side of it are tested again.
    bool test_range(std::uint64_t from, std::uint64_t to) {
        if (from >= to)
            return true;
        struct flock fl {};
        if (!test(from, to, fl))
            return false;
        if (fl.l_type == F_UNLCK)
            return true;
        const auto start = static_cast<std::uint64_t>(fl.l_start);
        const std::uint64_t begin = std::max(start, from);
        const std::uint64_t end = fl.l_len == 0 ? to : std::min(start + static_cast<std::uint64_t>(fl.l_len), to);
        for (std::uint64_t b = begin; b < end; ++b)
            held_[static_cast<std::size_t>(b - lf::kUserLockBase)] = true;
        return test_range(from, begin) && test_range(std::max(end, begin + 1), to);
    }

    // Asks whether an exclusive lock of the bytes could be placed, which any
    // lock of another, shared or not, would prevent; `fl` says F_UNLCK or
    // names a lock in the way.
    bool test(std::uint64_t from, std::uint64_t to, struct flock& fl) {
        fl = {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(from);
        fl.l_len = static_cast<off_t>(to - from);
        fl.l_pid = 0; // F_OFD_GETLK requires it
        if (stats_)
            ++stats_->lock_tests;
        if (fcntl(lock_file_.get(), F_OFD_GETLK, &fl) == 0)
            return true;
        // Kernels before 3.15 know only the process-owned test, which is as
        // good here: this process holds no lock of its own.
        if (errno != EINVAL)
            return false;
        fl.l_type = F_WRLCK;
        return fcntl(lock_file_.get(), F_GETLK, &fl) == 0;
    }

    ProbeStats* stats_;
    LookCache* cache_;
    Trace* trace_;
    Fd lock_file_;
    struct stat lock_stat_ {};
    bool tested_ = false;
    bool failed_ = false;
    bool closed_failed_ = false;
    HeldSlots held_;
    std::vector<int> held_slots_;
    std::string opened_;
};

DatabaseReport survey_with(PosixFiles& files, const std::string& database, lf::ProbePlan plan) {
    DatabaseReport r;
    r.path = database;
    r.reading = lf::read_database_users(files, database, plan);
    r.held_slots = files.held_slots();
    if (r.reading.code == 0 && !files.opened_twin().empty())
        r.reading.lock_file = files.opened_twin();
    return r;
}

void LookCache::begin_look() {
    ++look_;
    table_read_.reset();
    local_.clear();
    forget_unused(headers_);
    forget_unused(folders_);
    forget_unused(last_);
}

lf::FileRead LookCache::read_database(const std::string& path, std::size_t limit) {
    struct stat st {};
    const auto cached = headers_.find(path);
    if (cached != headers_.end() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        local(st, path.c_str())) {
        Header& h = cached->second;
        if (h.limit == limit && h.stamp == stamp_of(st) && settled(h.stamp, h.read_at)) {
            h.look = look_;
            return h.read;
        }
    }
    const timespec read_at = wall_clock();
    lf::FileRead r;
    const Fd db = open_file(path, r, &st);
    if (db)
        r = read_up_to(db.get(), limit);
    if (r.status == lf::FileRead::Status::Read)
        headers_[path] = Header{stamp_of(st), read_at, limit, r, look_};
    else
        headers_.erase(path);
    return r;
}

bool LookCache::local(const struct stat& st, const char* path) {
    auto it = local_.find(st.st_dev);
    if (it == local_.end()) {
        struct statfs fs {};
        it = local_.emplace(st.st_dev, statfs(path, &fs) == 0 && local_file_system(fs)).first;
    }
    return it->second;
}

const std::vector<std::string>* LookCache::names_of(const std::string& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !local(st, folder.c_str())) {
        folders_.erase(folder);
        return nullptr;
    }
    auto it = folders_.find(folder);
    if (it == folders_.end() || !(it->second.stamp == stamp_of(st)) ||
        !settled(it->second.stamp, it->second.read_at)) {
        const timespec read_at = wall_clock();
        auto names = folder_names(folder);
        if (!names) {
            folders_.erase(folder);
            return nullptr;
        }
        it = folders_.insert_or_assign(folder, Names{stamp_of(st), read_at, std::move(*names), look_}).first;
    }
    it->second.look = look_;
    return &it->second.names;
}

std::optional<HeldSlots> LookCache::held_in_table(int fd, const struct stat& st) {
    if (!table_complete_)
        return std::nullopt;
    auto kind = local_.find(st.st_dev);
    if (kind == local_.end()) {
        struct statfs fs {};
        kind = local_.emplace(st.st_dev, fstatfs(fd, &fs) == 0 && local_file_system(fs)).first;
    }
    if (!kind->second)
        return std::nullopt;
    if (!table_read_ || !*table_read_)
        return std::nullopt;
    return table_.held(st);
}

void LookCache::read_table() {
    if (table_complete_ && !table_read_)
        table_read_ = table_.read();
}

DatabaseReport LookCache::survey(const std::string& database, lf::ProbePlan plan) {
    // What the last survey read, read again: where all of it is the same,
    // so is the answer.
    const auto last = last_.find(database);
    if (last != last_.end() && last->second.plan == plan) {
        const Trace& t = last->second.trace;
        PosixFiles files(nullptr, this);
        bool same = same_read(files.read_database(database, t.database_limit), t.database);
        for (std::size_t i = 0; same && i < t.lock_files.size(); ++i) {
            const Trace::LockFileRead& before = t.lock_files[i];
            same = same_read(files.open_lock_file(before.path, before.limit), before.read) &&
                   files.opened_twin() == before.opened;
        }
        files.close_lock_file();
        if (same && files.held_slots() == t.held_slots && files.tests_failed() == t.tests_failed) {
            last->second.look = look_;
            return last->second.report;
        }
    }
    Trace trace;
    PosixFiles files(nullptr, this, &trace);
    DatabaseReport r = survey_with(files, database, plan);
    last_.insert_or_assign(database, Last{plan, std::move(trace), r, look_});
    return r;
}

} // namespace

DatabaseReport survey_database(const std::string& database, lf::ProbePlan plan,
                               ProbeStats* stats) {
    PosixFiles files(stats);
    return survey_with(files, database, plan);
}

std::unique_ptr<SurveyLooks> survey_looks() {
    return std::make_unique<LookCache>();
}

} // namespace quillmor::ldbusers
