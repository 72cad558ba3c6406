// Linux: both files opened read-only, and each user lock tested with
// F_OFD_GETLK, which asks the kernel whether a lock could be placed and
// places none. Windows clients' byte-range locks reach the file as POSIX
// locks (through Samba's POSIX locking, or Wine), and a test conflicts with
// both POSIX and open-file-description locks, so either kind is seen.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>
#include <vector>

#include "lockfile/error_codes.h"
#include "lockfile/lock_path.h"
#include "rows.h"
#include "survey.h"

namespace quillmor::ldbusers {

namespace lf = quillmor::lockfile;

namespace {

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd& operator=(Fd&&) = delete;
    ~Fd() {
        if (fd_ >= 0)
            close(fd_);
    }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_;
};

enum class OpenFault { None, Absent, NotAFile, Refused };

// Read-only, and without waiting: a FIFO or a device of that name is not a
// database and must not hold us up.
Fd open_file(const std::string& path, OpenFault& fault) {
    Fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        fault = errno == ENOENT || errno == ENOTDIR ? OpenFault::Absent : OpenFault::Refused;
        return fd;
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        fault = OpenFault::NotAFile;
        return Fd(-1);
    }
    fault = OpenFault::None;
    return fd;
}

// From the start until the end of the file or `limit` bytes: the file may
// change while we read, so its size is never taken beforehand.
std::optional<std::vector<std::uint8_t>> read_up_to(int fd, std::size_t limit) {
    std::vector<std::uint8_t> bytes(limit);
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = pread(fd, bytes.data() + got, limit - got, static_cast<off_t>(got));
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

// Tests whether someone holds the slot's user lock. An exclusive lock is
// asked about, which any lock of another, shared or not, would block.
lf::Probe test_user_lock(int fd, int slot, ProbeStats* stats) {
    static bool ofd_known_missing = false; // kernels before 3.15
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(lf::user_lock_offset(slot));
    fl.l_len = 1;
    fl.l_pid = 0; // F_OFD_GETLK requires it
    if (stats)
        ++stats->lock_tests;
    int r = -1;
    if (!ofd_known_missing) {
        r = fcntl(fd, F_OFD_GETLK, &fl);
        if (r != 0 && errno == EINVAL) {
            ofd_known_missing = true;
            fl.l_type = F_WRLCK;
        }
    }
    if (ofd_known_missing)
        r = fcntl(fd, F_GETLK, &fl);
    if (r != 0)
        return lf::Probe::Failed;
    return fl.l_type == F_UNLCK ? lf::Probe::Free : lf::Probe::Held;
}

} // namespace

Survey survey_database(const std::string& database, Probes probes, ProbeStats* stats) {
    Survey s;
    s.report.path = database;
    const auto lock_path = lf::lock_file_path(database);
    if (!lock_path) {
        s.error = lf::kBadDatabaseArgument;
        return s;
    }

    std::optional<lf::HeaderPage> header;
    {
        OpenFault fault = OpenFault::None;
        const Fd db = open_file(database, fault);
        if (!db) {
            s.error = lf::kCantOpenDatabase;
            return s;
        }
        const auto bytes = read_up_to(db.get(), lf::kLargestPage);
        header = bytes ? lf::parse_header_page(*bytes) : std::nullopt;
        if (!header) {
            s.error = lf::kCantReadDatabase;
            return s;
        }
    }
    s.report.format = format_name(*header);
    s.report.lock_file = *lock_path;

    OpenFault fault = OpenFault::None;
    const Fd ldb = open_file(*lock_path, fault);
    if (!ldb) {
        s.error = fault == OpenFault::Absent ? lf::kLockFileAbsent : lf::kCantOpenLockFile;
        return s;
    }
    // One byte more than 255 records tells a file that is too large.
    const auto bytes = read_up_to(ldb.get(), lf::kMaxLockFileSize + 1);
    if (!bytes) {
        s.error = lf::kCantOpenLockFile;
        return s;
    }
    const lf::LockFile lock_file = lf::parse_lock_file(*bytes);
    if (lock_file.fault != lf::LockFileFault::None) {
        s.error = lf::kLockFileCorrupt;
        return s;
    }
    auto rows = rows_of(lock_file, *header, probes,
                        [&](int slot) { return test_user_lock(ldb.get(), slot, stats); });
    if (!rows) {
        s.error = lf::kUnknownError;
        return s;
    }
    s.report.rows = std::move(*rows);
    return s;
}

} // namespace quillmor::ldbusers
