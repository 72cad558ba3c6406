// Made-up databases with live users on disk: a header page, a lock file with
// the records asked for, and holders of the user locks of connected users.
// Shared by ldbfixture.exe, the library's tests and its benchmark.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "lockfile/fixture_bytes.h"
#include "lockfile/header_page.h"

namespace quillmor::fixture {

struct FixturePlan {
    lockfile::DatabaseFormat format = lockfile::DatabaseFormat::Jet3;
    std::vector<lockfile::FixtureUser> users; // slot 1 first
    std::vector<int> writing;                 // slots whose commit bytes are set
};

// Writes the database (its header page only) and its lock file beside it,
// replacing both. False, with the reason in `error`, when either cannot be
// written.
bool write_fixture(const std::string& database, const FixturePlan& plan, std::string& error);

// Holds user locks on a lock file as a connected client does: its own handle,
// opened for reading and writing with full sharing, one exclusive byte per
// connected slot. Every lock still held is released when the holder goes.
class UserLockHolder {
  public:
    UserLockHolder() = default;
    explicit UserLockHolder(const std::string& lock_file);
    UserLockHolder(UserLockHolder&& other) noexcept;
    UserLockHolder& operator=(UserLockHolder&& other) noexcept;
    UserLockHolder(const UserLockHolder&) = delete;
    UserLockHolder& operator=(const UserLockHolder&) = delete;
    ~UserLockHolder();

    bool is_open() const { return file_ != INVALID_HANDLE_VALUE; }
    // Takes the slot's user lock; fails at once if another holder has it.
    bool hold(int slot);
    // Takes it, waiting for as long as another handle holds it.
    bool hold_waiting(int slot);
    bool release(int slot);
    const std::vector<int>& held() const { return held_; }

  private:
    bool lock(int slot, DWORD flags);
    void close();

    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::vector<int> held_;
};

} // namespace quillmor::fixture
