// The library's reading of the two files on Windows, apart from its answer
// array: both files opened read-only with full sharing, bounded reads, and
// the one-byte fail-immediately probe of a user lock, released at once. The
// DLL and other Windows readers of the same files (ldbusers.exe) link it; it
// needs kernel32 only.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "msldbusr/lockfile/database_reading.h"
#include "msldbusr/win_handles.h"

namespace quillmor::msldbusr {

// What one reading did to the user locks, for tests and the benchmark.
struct QueryStats {
    int lock_calls = 0;   // LockFileEx calls: one per probed slot
    int unlock_calls = 0; // UnlockFileEx calls that succeeded: one per slot found free
    // Called after each probe has ended (its byte released when it was free),
    // while the lock file is still open and the reading still going on.
    std::function<void(int slot, lockfile::Probe result)> after_probe;
};

// The system's text for a Windows error code, on one line ("Access is
// denied"), or "error N" when it has none.
std::string system_message(DWORD code);

// Opens an existing file for reading, sharing read, write and delete: clients
// keep both files open for reading and writing, and the last of them deletes
// the lock file. An empty owner when it cannot be opened (GetLastError says why).
FileHandle open_shared(const std::string& path);

// Reads from the start of `file` until its end or `limit` bytes, whichever
// comes first (the file may grow or shrink meanwhile, so its size is never
// taken beforehand). Nothing when a read fails.
std::optional<std::vector<std::uint8_t>> read_up_to(HANDLE file, std::size_t limit);

// Probes the user lock of `slot` (the byte at 0x10000000 + slot) with one
// exclusive, fail-immediately LockFileEx of one byte, released at once with
// UnlockFileEx when it was taken. Held when someone else holds it (lock
// violation); Failed for any other failure, an unlock that fails among them.
lockfile::Probe probe_user_lock(HANDLE lock_file, int slot, QueryStats* stats = nullptr);

// DatabaseFiles on Windows: the calls above, the lock file's handle owned
// between open_lock_file and close_lock_file (or the object's end).
class WindowsFiles final : public lockfile::DatabaseFiles {
  public:
    explicit WindowsFiles(QueryStats* stats = nullptr) : stats_(stats) {}
    lockfile::FileRead read_database(const std::string& path, std::size_t limit) override;
    lockfile::FileRead open_lock_file(const std::string& path, std::size_t limit) override;
    lockfile::Probe probe(int slot) override;
    void close_lock_file() override { lock_file_.reset(); }

  private:
    QueryStats* stats_;
    FileHandle lock_file_;
};

// The whole reading of `database` (ANSI path, used byte for byte) on Windows:
// lockfile::read_database_users through WindowsFiles. Holds no file open when
// it returns.
lockfile::DatabaseReading read_users(const std::string& database, lockfile::ProbePlan plan,
                                     QueryStats* stats = nullptr);

} // namespace quillmor::msldbusr
