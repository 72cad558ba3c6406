#include "ldbusers/model/users_in.h"

#include <algorithm>

namespace quillmor::ldbusers {

namespace {

using lockfile::UserRow;

bool connected(const UserRow& row) {
    return row.connected.value_or(false);
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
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

} // namespace

UsersIn users_in(const std::vector<UserRow>& rows, const Usage& usage, const HostNameOf& host_of) {
    UsersIn users;
    users.held = static_cast<int>(std::count_if(rows.begin(), rows.end(), connected));
    if (usage.opens && *usage.opens > users.held) {
        // The clients with the lock file open, less one for each user lock
        // Samba holds for the same client: those left are the ones whose
        // lock does not reach the server.
        std::vector<std::string> openers = usage.lock_file_openers;
        for (const std::string& holder : usage.lock_holders)
            if (const auto it = std::find(openers.begin(), openers.end(), holder); it != openers.end())
                openers.erase(it);
        const auto hidden = static_cast<std::size_t>(*usage.opens - users.held);
        for (std::size_t n = 0; n < hidden; ++n) {
            OpenUser u;
            if (n < openers.size())
                u.address = openers[n];
            if (!u.address.empty()) {
                if (!is_address(u.address))
                    u.host = u.address;
                else if (host_of)
                    u.host = host_of(u.address).value_or("");
            }
            const std::string label = first_label(u.host);
            if (!label.empty()) {
                const auto row = std::find_if(rows.begin(), rows.end(), [&](const UserRow& r) {
                    return !connected(r) && same_name(r.computer, label);
                });
                // A record already named by another open stays with it.
                const bool taken = row != rows.end() &&
                                   std::any_of(users.by_open.begin(), users.by_open.end(),
                                               [&](const OpenUser& o) { return o.record == row->record; });
                if (row != rows.end() && !taken) {
                    u.record = row->record;
                    u.computer = row->computer;
                    u.login = row->login;
                }
            }
            users.by_open.push_back(std::move(u));
        }
    }
    users.exclusive = usage.exclusive.value_or(false) && users.held == 0 && users.by_open.empty();
    return users;
}

std::string open_user_name(const OpenUser& user) {
    if (user.record > 0)
        return user.computer;
    return !user.host.empty() ? user.host : user.address;
}

} // namespace quillmor::ldbusers
