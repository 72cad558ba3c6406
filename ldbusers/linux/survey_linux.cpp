// Linux: both files opened read-only, and each user lock tested with
// F_OFD_GETLK, which asks the kernel whether a lock could be placed and
// places none, so that a client connecting at that moment never finds its
// byte busy. Windows clients' byte-range locks reach the file as POSIX locks
// (through Samba's POSIX locking, or Wine), and the test conflicts with both
// process-owned and open-file-description locks, so either kind is seen.
#include <cerrno>
#include <dirent.h>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "msldbusr/lockfile/database_reading.h"
#include "ldbusers/posix/open_retrying_posix.h"
#include "ldbusers/base/oplock_answer.h"
#include "ldbusers/linux/platform_linux.h"
#include "ldbusers/posix/unique_fd_posix.h"

namespace quillmor::ldbusers {

namespace lf = quillmor::lockfile;

namespace {

using Fd = UniqueFd;

// Read-only, and without waiting: a FIFO or a device of that name is not a
// database and must not hold us up (a FIFO opened so returns at once), and a
// client's oplock that the open breaks is waited out without blocking. A
// folder opens on Linux; it is refused as Windows refuses it. `r` gets the
// status and, on failure, the reason.
Fd open_file(const std::string& path, lf::FileRead& r) {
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
    return fd;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The one file of `path`'s folder whose name differs from `path`'s in
// letter case alone, or "" (none, or several).
std::string case_twin(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto same = [&](std::string_view other) {
        return other.size() == name.size() &&
               std::equal(other.begin(), other.end(), name.begin(),
                          [](char a, char b) { return lower(a) == lower(b); });
    };
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return {};
    std::string found;
    int matches = 0;
    while (const dirent* e = readdir(dir)) {
        if (same(e->d_name)) {
            found = e->d_name;
            ++matches;
        }
    }
    closedir(dir);
    return matches == 1 ? (slash == std::string::npos ? found : folder + found) : std::string();
}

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

class PosixFiles final : public lf::DatabaseFiles {
  public:
    explicit PosixFiles(ProbeStats* stats) : stats_(stats) {}

    lf::FileRead read_database(const std::string& path, std::size_t limit) override {
        lf::FileRead r;
        const Fd db = open_file(path, r);
        return db ? read_up_to(db.get(), limit) : r;
    }

    lf::FileRead open_lock_file(const std::string& path, std::size_t limit) override {
        lf::FileRead r;
        tested_ = false;
        lock_file_ = open_file(path, r);
        // Samba serves a name in any letter case (case sensitive = auto, its
        // default): a client of Inventory.mdb may have made INVENTORY.ldb.
        // Where no file has the exact name, one that differs in case alone
        // is the lock file.
        if (!lock_file_ && r.status == lf::FileRead::Status::Absent) {
            const std::string twin = case_twin(path);
            if (!twin.empty()) {
                r = {};
                lock_file_ = open_file(twin, r);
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

    // The first probe tests the whole range of user locks at once and keeps
    // the answer for the others: a range nobody holds takes one lock call,
    // each lock held at most two more, where a call per slot would take 255.
    lf::Probe probe(int slot) override {
        if (slot < 1 || slot > static_cast<int>(lf::kMaxRecords))
            return lf::Probe::Failed;
        if (!tested_) {
            held_.reset();
            tested_ = true;
            failed_ = !test_range(lf::user_lock_offset(1), lf::user_lock_offset(static_cast<int>(lf::kMaxRecords)) + 1);
        }
        if (failed_)
            return lf::Probe::Failed;
        return held_[static_cast<std::size_t>(slot)] ? lf::Probe::Held : lf::Probe::Free;
    }

    // Every slot held, recorded or not: a client that has just taken its
    // lock may not have written its record yet. Tested here once when no
    // record was probed.
    void close_lock_file() override {
        if (lock_file_ && !tested_) {
            held_.reset();
            tested_ = true;
            failed_ = !test_range(lf::user_lock_offset(1),
                                  lf::user_lock_offset(static_cast<int>(lf::kMaxRecords)) + 1);
        }
        held_slots_.clear();
        if (lock_file_ && !failed_)
            for (std::size_t slot = 1; slot <= lf::kMaxRecords; ++slot)
                if (held_[slot])
                    held_slots_.push_back(static_cast<int>(slot));
        lock_file_.reset();
        tested_ = false;
    }
    const std::vector<int>& held_slots() const { return held_slots_; }
    // The lock file opened under a name in other letters, or "".
    const std::string& opened_twin() const { return opened_; }

  private:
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
    Fd lock_file_;
    bool tested_ = false;
    bool failed_ = false;
    std::bitset<lf::kMaxRecords + 1> held_; // by slot
    std::vector<int> held_slots_;
    std::string opened_;
};

} // namespace

DatabaseReport survey_database(const std::string& database, lf::ProbePlan plan,
                               ProbeStats* stats) {
    PosixFiles files(stats);
    DatabaseReport r;
    r.path = database;
    r.reading = lf::read_database_users(files, database, plan);
    r.held_slots = files.held_slots();
    if (r.reading.code == 0 && !files.opened_twin().empty())
        r.reading.lock_file = files.opened_twin();
    return r;
}

} // namespace quillmor::ldbusers
