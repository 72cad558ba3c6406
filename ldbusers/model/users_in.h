// Who is in a database, the one count that every answer gives (--count,
// -r's totals, the metrics, the watch's events): each user lock held, each
// open of the lock file beyond the held locks (a client whose lock stays on
// its own machine under an oplock or lease), and an exclusive open, which
// keeps everyone else out. Platform-free.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ldbusers/model/in_use.h"
#include "msldbusr/lockfile/user_query.h"

namespace quillmor::ldbusers {

// A user known by an open of the lock file alone: no held lock shows it.
struct OpenUser {
    std::string address; // the client machine as Samba names it (often its address), or ""
    std::string host;    // the host name that address resolves to, or ""
    int record = 0;      // the record whose computer is that host, or 0
    std::string computer; // that record's computer name (8-bit text), or ""
    std::string login;    // that record's login, or ""
    friend bool operator==(const OpenUser&, const OpenUser&) = default;
};

struct UsersIn {
    int held = 0;                 // user locks held
    std::vector<OpenUser> by_open; // lock file opens that no held lock explains
    bool exclusive = false;       // an exclusive open with nobody else counted
    int count() const { return held + static_cast<int>(by_open.size()) + (exclusive ? 1 : 0); }
    friend bool operator==(const UsersIn&, const UsersIn&) = default;
};

// The host name of a client address, or nothing (not known in time).
using HostNameOf = std::function<std::optional<std::string>(const std::string& address)>;

// The users in a database from its rows and usage; `host_of`,
// when given, names the clients known by their open: the first label of a
// client's host name (or its own name, when Samba gives a name rather than
// an address) that is a record's computer name, ignoring case, names that
// record. Where the opens are not known, the held locks alone.
UsersIn users_in(const std::vector<lockfile::UserRow>& rows, const Usage& usage,
                 const HostNameOf& host_of = {});

// What names a user known by its open: the record's computer, else its
// host name, else its address ("" where nothing is known).
std::string open_user_name(const OpenUser& user);

} // namespace quillmor::ldbusers
