#include "ldbusers/model/who_is_in.h"

#include <algorithm>
#include <map>
#include <set>

#include "ldbusers/text/ascii_case.h"

namespace quillmor::ldbusers {

namespace {

using lockfile::UserRow;

bool connected(const UserRow& row) {
    return row.connected.value_or(false);
}

// An IPv4 or IPv6 address, as Samba names an SMB2 client, rather than a name.
bool is_address(std::string_view s) {
    if (s.find(':') != std::string_view::npos)
        return true;
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.';
    });
}

std::string first_label(std::string_view name) {
    return std::string(name.substr(0, name.find('.')));
}

// A user known by an open, named where it can be: its host name, and the
// record whose computer that host is (one not connected, and not already
// another's).
User open_user(KnownBy known_by, std::string address, const std::vector<UserRow>& rows,
               const std::vector<User>& named, const HostNameOf& host_of) {
    User u;
    u.known_by = known_by;
    u.address = std::move(address);
    if (!u.address.empty()) {
        if (!is_address(u.address))
            u.host = u.address;
        else if (host_of)
            u.host = host_of(u.address).value_or("");
    }
    const std::string label = first_label(u.host);
    if (label.empty())
        return u;
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const UserRow& r) {
        return !connected(r) && same_ignoring_ascii_case(r.computer, label);
    });
    const bool taken = row != rows.end() && std::any_of(named.begin(), named.end(), [&](const User& o) {
                           return o.record == row->record;
                       });
    if (row != rows.end() && !taken) {
        u.record = row->record;
        u.computer = row->computer;
        u.login = row->login;
    }
    return u;
}

} // namespace

std::string_view known_by_name(KnownBy k) {
    switch (k) {
    case KnownBy::Lock:
        return "lock";
    case KnownBy::SambaLock:
        return "samba-lock";
    case KnownBy::Open:
        return "open";
    case KnownBy::SambaOpen:
        return "samba-open";
    }
    return "";
}

std::string user_name(const User& user) {
    if (user.record > 0 && !user.computer.empty())
        return user.computer;
    return !user.host.empty() ? user.host : user.address;
}

int WhoIsIn::held() const {
    return static_cast<int>(std::count_if(users.begin(), users.end(), [](const User& u) {
        return u.known_by == KnownBy::Lock || u.known_by == KnownBy::SambaLock;
    }));
}

std::vector<User> WhoIsIn::by_open() const {
    std::vector<User> out;
    for (const User& u : users)
        if (u.known_by == KnownBy::Open || u.known_by == KnownBy::SambaOpen)
            out.push_back(u);
    return out;
}

WhoIsIn who_is_in(const std::vector<UserRow>& rows, bool lock_file_present,
                  const std::optional<OpenHandles>& handles, std::vector<BlindSpot> unseen,
                  std::optional<bool> exclusive_test, const HostNameOf& host_of) {
    WhoIsIn w;
    w.unseen = std::move(unseen);
    if (handles)
        for (const BlindSpot& s : handles->unseen)
            add_blind_spot(w.unseen, s);
    // Each user lock held is a user: on the file (the rows' own test), or
    // inside Samba alone; a lock seen both ways is one.
    std::map<int, const SambaUserLock*> samba_locks;
    if (handles)
        for (const SambaUserLock& l : handles->samba_locks)
            samba_locks.emplace(l.record, &l);
    for (const UserRow& r : rows) {
        const auto samba = samba_locks.find(r.record);
        if (!connected(r) && samba == samba_locks.end())
            continue;
        User u;
        u.known_by = connected(r) ? KnownBy::Lock : KnownBy::SambaLock;
        u.record = r.record;
        u.computer = r.computer;
        u.login = r.login;
        if (samba != samba_locks.end())
            u.address = samba->second->client;
        w.users.push_back(std::move(u));
    }
    // A lock that Samba holds on a slot with no record yet, taken after the
    // file's locks were tested: a client that has just come, a user all the
    // same (its lock on the file, as far as this look can tell).
    for (const auto& held : samba_locks) {
        if (held.first < 1 || std::any_of(rows.begin(), rows.end(), [&](const UserRow& r) { return r.record == held.first; }))
            continue;
        User u;
        u.record = held.first;
        u.address = held.second->client;
        w.users.push_back(std::move(u));
    }
    if (handles) {
        const FileOpens& lock_file = handles->lock_file;
        const FileOpens& database = handles->database;
        // A Samba client (one smbd process a connection, however many
        // handles it has) with the lock file open and no user lock in
        // Samba's table is in all the same: its lock stays on its machine.
        std::set<long> locking;
        for (const SambaUserLock& l : handles->samba_locks)
            locking.insert(l.session);
        std::set<long> counted;
        for (const SambaOpenOf& o : lock_file.samba_opens) {
            if (locking.count(o.session) || !counted.insert(o.session).second)
                continue;
            w.users.push_back(open_user(KnownBy::SambaOpen, o.client, rows, w.users, host_of));
        }
        // smbd's descriptors that Samba's view does not explain: one user
        // each beyond the locks held, whose holders are not this machine's
        // own processes.
        const int held_by_others = w.held() - lock_file.local_lockers;
        for (int n = lock_file.smbd_unlisted - std::max(held_by_others, 0); n > 0; --n)
            w.users.push_back(open_user(KnownBy::Open, {}, rows, w.users, host_of));
        // Exclusive is an open that shares neither reading nor writing, as
        // Samba's share modes tell. The engine makes a lock file for every
        // shared open, yet a backup program's read that shares everything
        // makes none: an open of the database without a lock file, whose
        // share mode is not known, may be either.
        const int unknown_mode = database.local + database.smbd_unlisted;
        if (database.exclusive || database.count == 0 || lock_file_present)
            w.exclusive = database.exclusive;
        else if (unknown_mode == 0)
            w.exclusive = false;
        if (w.users.empty()) {
            const auto alone = std::find_if(database.samba_opens.begin(), database.samba_opens.end(),
                                            [](const SambaOpenOf& o) { return o.shares_nothing; });
            if (alone != database.samba_opens.end()) {
                User u = open_user(KnownBy::SambaOpen, alone->client, rows, w.users, host_of);
                u.exclusive = true;
                w.users.push_back(std::move(u));
            } else if (!lock_file_present && unknown_mode > 0) {
                // Held open with no lock file: the one who keeps it to
                // itself, or a reader that shares everything.
                w.users.push_back(open_user(KnownBy::Open, {}, rows, w.users, host_of));
            }
        }
        w.readers = lock_file.readers;
    } else {
        w.exclusive = exclusive_test;
        if (w.users.empty() && exclusive_test.value_or(false)) {
            User u;
            u.known_by = KnownBy::Open;
            u.exclusive = true;
            w.users.push_back(std::move(u));
        }
    }
    return w;
}

} // namespace quillmor::ldbusers
