// Snapshots of open files that tests script for the platform-free core: a
// lock file open once by its user, and a Samba client with the lock file
// open, its lock kept on its machine or taken on a slot with no record yet.
// Platform-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ldbusers/model/open_handles.h"

namespace quillmor::ldbusers_test {

// The lock file open once, by the user who holds its lock.
class OneOpen final : public ldbusers::OpenFilesSnapshot {
  public:
    std::optional<ldbusers::OpenHandles> of(const std::string&, const std::string& lock_file) const override {
        ldbusers::OpenHandles h;
        h.lock_file.count = lock_file.empty() ? 0 : 1;
        return h;
    }
    bool visible() const override { return true; }
    bool held_open(std::uint64_t, std::uint64_t) const override { return false; }
};

// A Samba client (127.0.0.9, smbd session 42) with the lock file open:
// its lock kept on its machine under a lease, or, `locked`, the lock of
// slot 1 in Samba's table, whose record it has not written yet.
class SambaClientOpen final : public ldbusers::OpenFilesSnapshot {
  public:
    explicit SambaClientOpen(bool locked) : locked_(locked) {}
    std::optional<ldbusers::OpenHandles> of(const std::string&, const std::string& lock_file) const override {
        ldbusers::OpenHandles h;
        h.samba = true;
        if (!lock_file.empty()) {
            h.lock_file.count = 1;
            h.lock_file.clients = h.lock_file.openers = {"127.0.0.9"};
            h.lock_file.samba_opens = {{42, "127.0.0.9", false}};
            if (locked_)
                h.samba_locks = {{1, "127.0.0.9", 42}};
        }
        return h;
    }
    bool visible() const override { return true; }
    bool held_open(std::uint64_t, std::uint64_t) const override { return false; }

  private:
    bool locked_;
};

} // namespace quillmor::ldbusers_test
