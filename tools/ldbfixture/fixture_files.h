// Made-up databases with live users on disk: a header page, a lock file with
// the records asked for, and holders of the user locks of connected users.
// Shared by ldbfixture.exe, the library's tests and its benchmark.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "msldbusr/lockfile/fixture_bytes.h"
#include "msldbusr/lockfile/header_page.h"
#include "win/unique_handle.h"

namespace quillmor::fixture {

struct FixturePlan {
    lockfile::DatabaseFormat format = lockfile::DatabaseFormat::Jet3;
    // The version byte, when it is not the format's own 0, 1 or 2 (3, 5, 6).
    std::optional<std::uint8_t> version;
    std::vector<lockfile::FixtureUser> users; // slot 1 first
    // Commit entries that are not neutral (00 01), by slot.
    std::vector<lockfile::EntryOf> entries;
    // The lock file's path: the name that the database's extension gives
    // when empty (the format's name, say, when not).
    std::string lock_file;
    bool no_lock_file = false; // write the database alone
};

// Where write_fixture puts the lock file of `plan` for `database`; empty
// when the path names no file.
std::string fixture_lock_path(const std::string& database, const FixturePlan& plan);

// Writes the database (its header page only) and its lock file (unless the
// plan has none), replacing both. An empty user list makes a lock file of 0
// bytes. False, with the reason in `error`, when either cannot be written.
bool write_fixture(const std::string& database, const FixturePlan& plan, std::string& error);

// Holds user locks on a lock file as a connected client does: its own handle,
// opened for reading and writing with full sharing, one exclusive byte per
// connected slot. Every lock still held is released when the holder goes.
class UserLockHolder {
  public:
    UserLockHolder() = default;
    explicit UserLockHolder(const std::string& lock_file);
    UserLockHolder(UserLockHolder&& other) noexcept = default;
    UserLockHolder& operator=(UserLockHolder&& other) noexcept;
    UserLockHolder(const UserLockHolder&) = delete;
    UserLockHolder& operator=(const UserLockHolder&) = delete;
    ~UserLockHolder();

    bool is_open() const { return static_cast<bool>(file_); }
    // Takes the slot's user lock; fails at once if another holder has it.
    bool hold(int slot);
    // Takes it, waiting for as long as another handle holds it.
    bool hold_waiting(int slot);
    bool release(int slot);
    const std::vector<int>& held() const { return held_; }

  private:
    bool lock(int slot, DWORD flags);
    void close();

    win::UniqueFile file_;
    std::vector<int> held_;
};

} // namespace quillmor::fixture
