/*
 * Implements DatabaseFiles on Windows: files opened with full sharing, bounded read loops, and a
 * one-byte LockFileEx probe released at once. WindowsFiles keeps the lock file's handle from
 * open_lock_file until close_lock_file or its own end, and probe works through that handle.
 * read_users makes one per reading and hands it to read_database_users. Open and read failures
 * become FileRead statuses that carry the system's text.
 */
#include "msldbusr/win_files.h"

namespace quillmor::msldbusr {

namespace lf = quillmor::lockfile;

namespace {

// Why `path` did not open, from the error of that open: a folder, which
// Windows refuses with "access denied", is told by its attributes, read
// without opening it again.
lf::FileRead open_failure(const std::string& path) {
    // Taken before any other call can overwrite the thread's last error.
    const DWORD e = GetLastError();
    lf::FileRead r;
    // A missing file or folder is Absent; every other error, sharing violation and access denied
    // among them, is CannotOpen.
    r.status = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND
                   ? lf::FileRead::Status::Absent
                   : lf::FileRead::Status::CannotOpen;
    r.held_exclusively = e == ERROR_SHARING_VIOLATION;
    // Attributes are read only on access denied, so "is a folder" can arise only then.
    const DWORD attributes =
        e == ERROR_ACCESS_DENIED ? GetFileAttributesA(path.c_str()) : INVALID_FILE_ATTRIBUTES;
    r.reason = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                   ? "is a folder"
                   : system_message(e);
    return r;
}

lf::FileRead read_failure() {
    // Must follow the failed ReadFile directly, with no call in between.
    const DWORD e = GetLastError();
    lf::FileRead r;
    r.status = lf::FileRead::Status::CannotRead;
    r.reason = system_message(e);
    return r;
}

OVERLAPPED at_offset(std::uint64_t offset) {
    OVERLAPPED at{};
    // Splits the 64-bit offset: the user lock of slot 5 at 0x10000005 gives Offset 0x10000005 and
    // OffsetHigh 0.
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

} // namespace

std::string system_message(DWORD code) {
    char* text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    // n counts characters without the terminator; the buffer the system allocated is freed whether
    // or not n is zero.
    std::string out = n && text ? std::string(text, n) : std::string();
    if (text)
        LocalFree(text);
    // One line: the system's text ends in ". \r\n" or the like.
    while (!out.empty() &&
           (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    // When no text is found or trimming leaves nothing, error 5 becomes "error 5".
    return out.empty() ? "error " + std::to_string(code) : out;
}

FileHandle open_shared(const std::string& path) {
    // Read access is enough here: the probe's LockFileEx needs a handle with read or write access,
    // and nothing is written.
    return FileHandle(CreateFileA(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::optional<std::vector<std::uint8_t>> read_up_to(HANDLE file, std::size_t limit) {
    // The buffer is sized to the limit at once and shrunk to what was read.
    std::vector<std::uint8_t> bytes(limit);
    std::size_t got = 0;
    while (got < limit) {
        DWORD n = 0;
        // Reads from the handle's current position, the start for a handle just opened; a read of
        // zero bytes marks the end of the file.
        if (!ReadFile(file, bytes.data() + got, static_cast<DWORD>(limit - got), &n, nullptr))
            return std::nullopt;
        if (n == 0)
            break;
        got += n;
    }
    bytes.resize(got);
    return bytes;
}

lf::Probe probe_user_lock(HANDLE lock_file, int slot, QueryStats* stats) {
    OVERLAPPED at = at_offset(lf::user_lock_offset(slot));
    if (stats)
        ++stats->lock_calls;
    // A lock violation means another handle holds the byte; any other error is Failed. lock_calls
    // counts the call even when it fails.
    if (!LockFileEx(lock_file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return GetLastError() == ERROR_LOCK_VIOLATION ? lf::Probe::Held : lf::Probe::Failed;
    // We hold a byte that a connecting client may want this very moment.
    if (!UnlockFileEx(lock_file, 0, 1, 0, &at))
        return lf::Probe::Failed;
    // Counted only once the unlock has succeeded, so a failed unlock leaves the counts apart.
    if (stats)
        ++stats->unlock_calls;
    return lf::Probe::Free;
}

lf::FileRead WindowsFiles::read_database(const std::string& path, std::size_t limit) {
    const FileHandle db = open_shared(path);
    // The handle tests false when CreateFileA failed.
    if (!db)
        return open_failure(path);
    auto bytes = read_up_to(db.get(), limit);
    if (!bytes)
        return read_failure();
    lf::FileRead r;
    r.bytes = std::move(*bytes);
    return r;
}

lf::FileRead WindowsFiles::open_lock_file(const std::string& path, std::size_t limit) {
    FileHandle opened = open_shared(path);
    if (!opened)
        return open_failure(path);
    // Stored before reading so that later probes use it; reset on a failed read, so no handle
    // stays open.
    lock_file_ = std::move(opened);
    auto bytes = read_up_to(lock_file_.get(), limit);
    if (!bytes) {
        lock_file_.reset();
        return read_failure();
    }
    lf::FileRead r;
    r.bytes = std::move(*bytes);
    return r;
}

lf::Probe WindowsFiles::probe(int slot) {
    const lf::Probe result = probe_user_lock(lock_file_.get(), slot, stats_);
    // Runs with the byte already released when the probe found it free.
    if (stats_ && stats_->after_probe)
        stats_->after_probe(slot, result);
    return result;
}

lf::DatabaseReading read_users(const std::string& database, lf::ProbePlan plan, QueryStats* stats) {
    // files ends at return, closing any lock-file handle still open.
    WindowsFiles files(stats);
    return lf::read_database_users(files, database, plan);
}

} // namespace quillmor::msldbusr
