// Whether a database is in use, from its user locks and from who has its
// files open: the answer's "in_use", "exclusive" and "opens", the warning
// of a lock file open more often than its held user locks show, and what
// --wait-empty still waits for. Platform-free.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ldbusers/model/open_handles.h"
#include "ldbusers/base/text_of.h"
#include "msldbusr/lockfile/user_query.h"

namespace quillmor::ldbusers {

struct Usage {
    bool in_use = false;
    std::optional<bool> exclusive; // nothing: not known
    std::optional<int> opens;      // open handles of the lock file; nothing: not known
    std::optional<int> database_opens; // open handles of the database; nothing: not known
    std::vector<std::string> clients;  // Samba's client machines with either file open
    // Samba's client machine of each open of the lock file, one an open ("":
    // not named), and the client machine of each user lock Samba holds.
    std::vector<std::string> lock_file_openers = {};
    std::vector<std::string> lock_holders = {};
    friend bool operator==(const Usage&, const Usage&) = default;
};

// `lock_file_present`: the lock file exists (and was read); `connected`:
// the user locks held in it; `handles`: the opens that this machine shows
// (nothing: not known; an open of the database with no lock file is
// exclusive only where Samba's share modes say so, else not known);
// `exclusive_test`: where no handles can be counted,
// what a test open of the database said (Windows: a sharing violation
// means an open that shares nothing), or nothing.
Usage usage_of(bool lock_file_present, int connected, const std::optional<OpenHandles>& handles,
               std::optional<bool> exclusive_test = std::nullopt);

// The line to add to a Samba share so that clients send their user locks.
inline constexpr const char* kVetoOplockLine = "veto oplock files = /*.ldb/*.laccdb/";

// When the lock file has more opens than held user locks, the warning for
// standard error (without the program's name); else nothing.
std::optional<std::string> unseen_lock_warning(const std::string& database, const Usage& usage,
                                               int connected);

// What keeps `usage` from being empty, beside the connected users: "" when
// nothing does, else e.g. "2 opens of the lock file (ACCOUNTS-PC)" or "an
// exclusive open of the database".
std::string open_files_text(const Usage& usage);

// The computers of `rows` connected now, "A, B, C" (for messages).
std::string connected_list(const std::vector<lockfile::UserRow>& rows, const ToUtf8& name);

// open_files_text when the opens are more than the `connected` users
// explain (an exclusive open, more opens of the lock file than held locks,
// the database open with nobody connected); else "".
std::string unexplained_opens(const Usage& usage, int connected);

} // namespace quillmor::ldbusers
