// Who has a database and its lock file open on this machine, other than
// ldbusers itself: every process's open descriptors (/proc/*/fd, matched by
// device and inode, looked at without opening anything), and, where Samba
// serves the folder, Samba's own view of its clients' opens (share modes,
// oplocks and leases, client machines). Counting never opens the files, so
// it breaks no client's oplock or lease. Linux; on Windows nothing is known.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ldbusers/samba_status.h"

namespace quillmor::ldbusers {

struct FileOpens {
    int count = 0;              // open descriptors of the file in other processes
    bool exclusive = false;     // Samba: one of its clients' opens shares no reading
    bool caches_writes = false; // Samba: a client holds an oplock or lease that caches writes
    std::vector<std::string> clients; // Samba: the client machines with it open, sorted, once each
    // Samba: the client machine of each of its opens, one entry an open
    // ("" where Samba names none), in Samba's order; their number is the
    // opens whose share mode is known.
    std::vector<std::string> openers = {};
    friend bool operator==(const FileOpens&, const FileOpens&) = default;
};

// A user lock on the lock file that Samba holds for a client.
struct SambaUserLock {
    int record = 0;     // the record whose user lock it is
    std::string client; // the client machine, or ""
    friend bool operator==(const SambaUserLock&, const SambaUserLock&) = default;
};

struct OpenHandles {
    FileOpens database;
    FileOpens lock_file; // all zero when there is no lock file
    bool samba = false;  // Samba's view was read and is in the answer
    std::vector<SambaUserLock> samba_locks; // Samba's user locks on the lock file, by record
};

// Samba's view of one moment, read with `smbstatus --json` (with `-s
// CONFIG` when a configuration is given) only when an smbd process is seen
// to hold one of the files, and then once; and this machine's open files of
// that moment, read from /proc once for every database asked about (Linux).
class SambaLookup {
  public:
    explicit SambaLookup(std::string config = {}) : config_(std::move(config)) {}
    // Nothing when smbstatus is not there or cannot read Samba's state.
    const SambaView* view();

    struct ProcessFiles; // the open files of every other process, by device and inode
    std::shared_ptr<const ProcessFiles>& processes() { return processes_; }

  private:
    std::string config_;
    bool read_ = false;
    std::optional<SambaView> view_;
    std::shared_ptr<const ProcessFiles> processes_;
};

// The opens of `database` and `lock_file` (empty or absent: none) by other
// processes. Nothing when this process may not see every process's
// descriptors (ldbusers not run by root): then the opens are not known.
// `samba`, when given, is asked only if an smbd process holds a file.
std::optional<OpenHandles> open_handles(const std::string& database, const std::string& lock_file,
                                        SambaLookup* samba);

// The same with a Samba view already read (or none).
std::optional<OpenHandles> open_handles(const std::string& database, const std::string& lock_file,
                                        const SambaView* samba);

// Whether this process sees every other process's open files (Linux, run
// by root), by the one look at /proc that `samba` keeps (taken now when
// not yet taken).
bool open_files_visible(SambaLookup& samba);

// Whether another process holds open the file of this device and inode, by
// that same look; false where they cannot be seen.
bool held_open(std::uint64_t device, std::uint64_t inode, SambaLookup& samba);

// Windows: whether another process has `database` open sharing no reading,
// told by a sharing violation on an open for reading that shares reading,
// writing and deleting (the open is closed at once; nothing is read).
// Nothing where it cannot be told (Linux, where open_handles says it; a
// file that cannot be opened for another reason).
std::optional<bool> open_exclusively(const std::string& database);

} // namespace quillmor::ldbusers
