// Samba's own view of the files it holds open for its clients, read from
// `smbstatus --json` (Debian's samba 4.17 and later): each open with the
// smbd process that holds it and its share mode, the byte-range locks, and
// the client machine of each smbd process. The text is
// untrusted input: whatever does not have the expected shape is left out.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmor::ldbusers {

struct SambaOpen {
    std::uint64_t device = 0; // the file's device and inode, as stat() gives them
    std::uint64_t inode = 0;
    std::string path;         // the file's path on this machine
    long pid = 0;             // the smbd process that holds the open
    std::uint32_t share_mode = 0; // FILE_SHARE_READ 1, FILE_SHARE_WRITE 2, FILE_SHARE_DELETE 4
    friend bool operator==(const SambaOpen&, const SambaOpen&) = default;
};

// A byte-range lock that Samba holds for a client (`smbstatus -B`): Samba
// keeps these in its own table whatever `posix locking` says, so they show
// the locks that never reach the file's POSIX locks.
struct SambaLock {
    std::uint64_t device = 0; // the locked file's device and inode, as stat() gives them
    std::uint64_t inode = 0;
    std::string path;         // the locked file's path on this machine
    long pid = 0;             // the smbd process that holds it
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    friend bool operator==(const SambaLock&, const SambaLock&) = default;
};

// Samba lists opens and locks by path: two files under one name (one
// deleted while it is held, and a new one made in its place) come as one
// entry with one device and inode, the last file's, and every open and
// lock of both under it. Which file an open is of is told by which of them
// its smbd process holds (open_handles.h); none is left out here.
struct SambaView {
    std::vector<SambaOpen> opens;
    std::vector<SambaLock> locks;
    std::map<long, std::string> machines; // smbd process -> its client machine
};

// The view in the text of `smbstatus --json`; nothing when it is not json
// of that form.
std::optional<SambaView> parse_samba_status(std::string_view json);

// Whether an open shares reading with others: one that does not keeps the
// file to itself (the engine's exclusive open shares nothing).
inline bool shares_reading(const SambaOpen& o) {
    return (o.share_mode & 1u) != 0;
}

// Whether an open keeps the file to itself: it shares neither reading nor
// writing (a backup program's read that shares both is no such open).
inline bool shares_nothing(const SambaOpen& o) {
    return (o.share_mode & 3u) == 0;
}

// The record (1 to 255) whose user lock a byte-range lock of `size` bytes
// at `start` is (the byte 0x10000000 + record); nothing for any other lock.
inline std::optional<int> user_lock_slot(std::uint64_t start, std::uint64_t size) {
    constexpr std::uint64_t kBase = 0x10000000;
    if (size != 1 || start <= kBase || start > kBase + 255)
        return std::nullopt;
    return static_cast<int>(start - kBase);
}

} // namespace quillmor::ldbusers
