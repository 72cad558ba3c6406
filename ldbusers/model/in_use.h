// The open handles of a database and its lock file as the answers give
// them ("opens", "clients"), the warning of a client whose user lock stays
// on its machine, and the words for what --wait-empty still waits for.
// Platform-free.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ldbusers/model/open_handles.h"
#include "ldbusers/model/who_is_in.h"
#include "ldbusers/base/text_of.h"
#include "msldbusr/lockfile/user_query.h"

namespace quillmor::ldbusers {

// The open handles seen of a database and its lock file (who is in, and
// whether the database is in use, are who_is_in.h's alone).
struct Usage {
    std::optional<bool> exclusive; // who_is_in.h's; nothing: not known
    std::optional<int> opens;      // open handles of the lock file; nothing: not known
    std::optional<int> database_opens; // open handles of the database; nothing: not known
    std::vector<std::string> clients;  // Samba's client machines with either file open
    friend bool operator==(const Usage&, const Usage&) = default;
};

// The opens that `handles` shows (nothing: not known), and whether the
// database is open exclusively as `who` has it.
Usage usage_of(const std::optional<OpenHandles>& handles, const WhoIsIn& who);

// The line to add to a Samba share so that clients send their user locks.
inline constexpr const char* kVetoOplockLine = "veto oplock files = /*.ldb/*.laccdb/";

// When users are known by their open alone (a client whose user lock
// stays on its machine), the warning for standard error (without the
// program's name); else nothing.
std::optional<std::string> unseen_lock_warning(const std::string& database, const Usage& usage,
                                               const WhoIsIn& who);

// What keeps `usage` from being empty, beside the connected users: "" when
// nothing does, else e.g. "2 opens of the lock file (ACCOUNTS-PC)" or "an
// exclusive open of the database".
std::string open_files_text(const Usage& usage);

// The computers of `rows` connected now, "A, B, C" (for messages).
std::string connected_list(const std::vector<lockfile::UserRow>& rows, const ToUtf8& name);

// open_files_text when users are known by their opens alone (an
// exclusive open, a client under a lease, the database held open with no
// lock file); else "".
std::string unexplained_opens(const Usage& usage, const WhoIsIn& who);

// The users known by their open alone (who.by_open()), each named as the
// watch names it (its record's computer where its host name matches one,
// else its host name, else its address) with what else is known of it, as
// "WAREHOUSE-2 (record 3, warehouse-2.branch.test, 127.0.0.2), localhost
// (127.0.0.1)"; a user of whom nothing names anything is left out, so ""
// when none is named. `name` gives a record's computer as UTF-8.
std::string open_users_text(const WhoIsIn& who, const ToUtf8& name);

} // namespace quillmor::ldbusers
