// Who has a database and its lock file open on this machine, other than
// ldbusers itself: every process's open descriptors (/proc/*/fd, matched by
// device and inode, looked at without opening anything), and, where Samba
// serves the folder, Samba's own view of its clients' opens (share modes,
// oplocks and leases, client machines). Counting never opens the files, so
// it breaks no client's oplock or lease. Linux; on Windows nothing is known.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ldbusers/model/blind_spots.h"
#include "ldbusers/samba/samba_status.h"
#include "msldbusr/lockfile/database_reading.h"

namespace quillmor::ldbusers {

// One of Samba's opens of a file for a client.
struct SambaOpenOf {
    long session = 0;   // the smbd process that serves the client: one a client connection
    std::string client; // the client machine, or ""
    bool shares_nothing = false;
    friend bool operator==(const SambaOpenOf&, const SambaOpenOf&) = default;
};

struct FileOpens {
    int count = 0;              // open descriptors of the file in other processes
    bool exclusive = false;     // Samba: one of its clients' opens shares no reading
    std::vector<std::string> clients; // Samba: the client machines with it open, sorted, once each
    // Samba: the client machine of each of its opens, one entry an open
    // ("" where Samba names none), in Samba's order; their number is the
    // opens whose share mode is known.
    std::vector<std::string> openers = {};
    std::vector<SambaOpenOf> samba_opens = {}; // Samba: each of its opens, in Samba's order
    // Descriptors of smbd processes whose opens Samba's view does not list
    // (not read, or read for another server): counted as opens.
    int smbd_unlisted = 0;
    int local = 0;         // descriptors held by this machine's processes other than smbd
    int local_lockers = 0; // of those processes, the ones that hold a user lock on it
    int readers = 0;       // and those that hold none: readers, not users
    friend bool operator==(const FileOpens&, const FileOpens&) = default;
};

// A user lock on the lock file that Samba holds for a client.
struct SambaUserLock {
    int record = 0;     // the record whose user lock it is
    std::string client; // the client machine, or ""
    long session = 0;   // the smbd process that holds it
    friend bool operator==(const SambaUserLock&, const SambaUserLock&) = default;
};

struct OpenHandles {
    FileOpens database;
    FileOpens lock_file; // all zero when there is no lock file
    bool samba = false;  // Samba's view was read and is in the answer
    std::vector<SambaUserLock> samba_locks; // Samba's user locks on the lock file, by record
    // What of these two files could not be seen: Samba's view not read for
    // the smbd that holds them, or not listing its opens.
    std::vector<BlindSpot> unseen = {};
};

// A lock file deleted (unlinked by an administrator's clean-up, say) while
// processes still hold it open: its users are still in, seen through the
// descriptors that hold it (Linux: /proc/PID/fd links that read "PATH
// (deleted)", matched by device and inode).
struct DeletedLockFile {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    int opens = 0;                // descriptors of it in other processes
    std::vector<int> held_slots;  // the user locks held on it, by slot
    // Samba's clients (one an smbd process) that hold it open with no user
    // lock on it: their locks stay on their machines under a lease.
    std::vector<SambaOpenOf> samba_opens = {};
    // Its bytes, where they could be read without disturbing a client;
    // nothing where they were not.
    std::optional<std::vector<std::uint8_t>> bytes;
    friend bool operator==(const DeletedLockFile&, const DeletedLockFile&) = default;
};

// Who has which files open at one moment: this machine's processes' open
// files (Linux reads them from /proc once, at the first question) and,
// where an smbd process holds a file asked about, Samba's view of its
// clients' opens (read with `smbstatus --json -B`, once a configuration,
// when first needed: with `-s CONFIG` for the configuration given, else for
// the one that each smbd holding the file was started with, as its command
// line names it, else smbstatus's built-in one). The sources are read when
// first needed and then kept: one snapshot answers alike for every
// database of a look. Windows sees neither. The platform takes it
// (Sources::open_files).
class OpenFilesSnapshot {
  public:
    virtual ~OpenFilesSnapshot() = default;
    // The opens of `database` and `lock_file` (empty or absent: none) by
    // other processes. Nothing when this process may not see every
    // process's descriptors (ldbusers not run by root): then the opens are
    // not known.
    virtual std::optional<OpenHandles> of(const std::string& database,
                                          const std::string& lock_file) const = 0;
    // Whether this process sees every other process's open files (Linux,
    // run by root).
    virtual bool visible() const = 0;
    // What this snapshot could not see of any file: other processes' open
    // files (not root, a capability missing, /proc's hidepid). None on
    // Windows, where nobody counts another process's handles.
    virtual std::vector<BlindSpot> blind_spots() const { return {}; }
    // Whether another process holds open the file of this device and
    // inode; false where they cannot be seen.
    virtual bool held_open(std::uint64_t device, std::uint64_t inode) const = 0;
    // The files once named `lock_file` that were deleted while other
    // processes hold them open, each with the user locks held on it; none
    // where other processes' files cannot be seen (and on Windows, where a
    // file held open cannot be deleted).
    virtual std::vector<DeletedLockFile> deleted_lock_files(const std::string& lock_file) const {
        (void)lock_file;
        return {};
    }
};

// A snapshot with Samba's view read with `samba_config` (empty: the
// system's configuration).
using TakeSnapshot =
    std::function<std::unique_ptr<const OpenFilesSnapshot>(const std::string& samba_config)>;

// Windows: whether another process has the database open sharing no
// reading, as the reading's own open of it told: true after a sharing
// violation, false when it opened. Nothing where it cannot be told (Linux,
// where open_handles says it; an open that failed for another reason).
using ExclusiveBySharing = std::function<std::optional<bool>(const lockfile::DatabaseReading& reading)>;

} // namespace quillmor::ldbusers
