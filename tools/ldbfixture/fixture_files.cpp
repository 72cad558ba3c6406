/*
 * Writes the files of a made-up database and takes user locks on its lock file. write_fixture
 * first works out the lock file's path with fixture_lock_path. It then writes the header page into
 * the database and the lock-file records beside it, each through write_file, which empties any
 * file already there. UserLockHolder keeps one handle open and a list of the slots it has locked.
 * Each slot is one byte, found with user_lock_offset and locked or unlocked with
 * LockFileEx/UnlockFileEx, and close releases every slot still held before the handle goes.
 */
#include "tools/ldbfixture/fixture_files.h"

#include <algorithm>
#include <utility>

#include "msldbusr/lockfile/lock_path.h"
#include "msldbusr/lockfile/user_query.h"

namespace quillmor::fixture {

namespace {

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes,
                std::string& error) {
    // Shared like a client's, so that a fixture can be rewritten while a
    // holder still has the lock file open.
    const win::UniqueFile f(CreateFileA(path.c_str(), GENERIC_WRITE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) {
        error = "cannot create " + path + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    DWORD written = 0;
    // OPEN_ALWAYS keeps an existing file's bytes, so SetEndOfFile at position 0 empties it first;
    // with no bytes WriteFile is skipped and the file ends up 0 bytes long.
    const bool ok =
        SetEndOfFile(f.get()) &&
        (bytes.empty() ||
         (WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
          written == bytes.size()));
    // The error code is read once, before the message string is built.
    const DWORD e = GetLastError();
    if (!ok)
        error = "cannot write " + path + " (error " + std::to_string(e) + ")";
    return ok;
}

} // namespace

// The database path is checked even when the plan names its own lock file, so a database path with
// no file name gives an empty result in both cases.
std::string fixture_lock_path(const std::string& database, const FixturePlan& plan) {
    if (!lockfile::lock_file_path(database))
        return {};
    if (!plan.lock_file.empty())
        return plan.lock_file;
    return *lockfile::lock_file_path(database);
}

bool write_fixture(const std::string& database, const FixturePlan& plan, std::string& error) {
    const std::string lock_path = fixture_lock_path(database, plan);
    if (lock_path.empty()) {
        error = "no file name in " + database;
        return false;
    }
    if (!write_file(database, lockfile::make_header_page(plan.format, plan.entries, plan.version),
                    error))
        return false;
    // The database is written first, so a failure here leaves the new database without its lock
    // file; with no_lock_file the lock file is neither written nor touched.
    return plan.no_lock_file || write_file(lock_path, lockfile::make_lock_file(plan.users), error);
}

UserLockHolder::UserLockHolder(const std::string& lock_file)
    : file_(CreateFileA(lock_file.c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}

// Releases this holder's locks and closes its handle before taking over the other's; emptying the
// other's list leaves its destructor nothing to release.
UserLockHolder& UserLockHolder::operator=(UserLockHolder&& other) noexcept {
    if (this != &other) {
        close();
        file_ = std::move(other.file_);
        held_ = std::exchange(other.held_, {});
    }
    return *this;
}

UserLockHolder::~UserLockHolder() {
    close();
}

void UserLockHolder::close() {
    // release erases the slot it is given, so taking the last one each time empties the list.
    while (!held_.empty())
        release(held_.back());
    file_.reset();
}

bool UserLockHolder::lock(int slot, DWORD flags) {
    // A slot already in held_ is refused without calling LockFileEx, so each slot appears in held_
    // at most once.
    if (!is_open() || std::find(held_.begin(), held_.end(), slot) != held_.end())
        return false;
    const std::uint64_t offset = lockfile::user_lock_offset(slot);
    OVERLAPPED at{};
    // The 64-bit offset is split into two halves: offset 0x100000010 gives Offset 0x10 and
    // OffsetHigh 1.
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    if (!LockFileEx(file_.get(), flags, 0, 1, 0, &at))
        return false;
    held_.push_back(slot);
    return true;
}

bool UserLockHolder::hold(int slot) {
    return lock(slot, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY);
}

bool UserLockHolder::hold_waiting(int slot) {
    return lock(slot, LOCKFILE_EXCLUSIVE_LOCK);
}

bool UserLockHolder::release(int slot) {
    const auto it = std::find(held_.begin(), held_.end(), slot);
    if (it == held_.end())
        return false;
    // The slot is dropped from held_ before unlocking, so it is forgotten even when UnlockFileEx
    // fails.
    held_.erase(it);
    const std::uint64_t offset = lockfile::user_lock_offset(slot);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return UnlockFileEx(file_.get(), 0, 1, 0, &at);
}

} // namespace quillmor::fixture
