// Who is in a database: the one value that every answer reads (the table,
// csv and json, --count, -r and its totals, the metrics, the watch's
// events, --wait-empty and --check), built once a look from every source
// of that look: the lock file's records, the user locks held (tested
// without taking them), Samba's own locks, the opens of the database and
// of the lock file by this machine's processes and by Samba's clients, and
// their share modes. What could not be seen is part of it: its blind spots.
// Platform-free.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ldbusers/model/open_handles.h"
#include "msldbusr/lockfile/user_query.h"

namespace quillmor::ldbusers {

// How a user is known.
enum class KnownBy {
    Lock,      // its user lock is held on the lock file
    SambaLock, // Samba holds its user lock and keeps it from the file (posix locking = no)
    Open,      // an open alone, with no lock to show it (a process of this machine, or
               // an smbd whose clients Samba's view does not list)
    SambaOpen, // a Samba client's open alone: its lock stays on its machine under a
               // lease or oplock, or it keeps the database to itself
};

// "lock", "samba-lock", "open", "samba-open".
std::string_view known_by_name(KnownBy k);

struct User {
    KnownBy known_by = KnownBy::Lock;
    int record = 0;        // the record whose user it is, or 0 when none is known
    std::string computer;  // that record's computer and login (8-bit text), or ""
    std::string login;
    std::string address;   // the client machine as Samba names it (often its address), or ""
    std::string host;      // the host name that address resolves to, or ""
    bool exclusive = false; // it has the database open sharing nothing
    friend bool operator==(const User&, const User&) = default;
};

// What names a user: the record's computer, else its host name, else its
// address ("" where nothing is known).
std::string user_name(const User& user);

struct WhoIsIn {
    std::vector<User> users;    // held locks by record first, then those known by opens
    int readers = 0;            // processes of this machine with the lock file open, none a user
    std::optional<bool> exclusive; // the database open sharing nothing; nothing: not known
    std::vector<BlindSpot> unseen; // the sources that could hide a user and were not seen

    int count() const { return static_cast<int>(users.size()); }
    // The user locks held (the records connected now).
    int held() const;
    // The users known by an open alone, whose lock this machine does not see.
    std::vector<User> by_open() const;
    // In use: somebody is in; not in use: nobody, and every source seen;
    // nothing: nobody seen, but a blind spot may hide one.
    std::optional<bool> in_use() const {
        if (!users.empty())
            return true;
        if (!unseen.empty())
            return std::nullopt;
        return false;
    }
    friend bool operator==(const WhoIsIn&, const WhoIsIn&) = default;
};

// The host name of a client address, or nothing (not known in time).
using HostNameOf = std::function<std::optional<std::string>(const std::string& address)>;

// Who is in, from the lock file's `rows` (their "connected" from the locks
// tested, and from Samba's own locks), whether the lock file is there, the
// opens of this look (nothing: not known, with `unseen` saying why) and,
// where no open can be counted, what a test open of the database said
// (Windows: a sharing violation). `host_of`, when given, names the clients
// known by their open: the first label of a client's host name (or its own
// name, when Samba gives a name rather than an address) that is a record's
// computer name, ignoring case, names that record.
WhoIsIn who_is_in(const std::vector<lockfile::UserRow>& rows, bool lock_file_present,
                  const std::optional<OpenHandles>& handles, std::vector<BlindSpot> unseen,
                  std::optional<bool> exclusive_test = std::nullopt,
                  const HostNameOf& host_of = {});

} // namespace quillmor::ldbusers
