/*
 * Works out what changed between two looks at the watched databases and writes each change as a
 * table row or a JSON line. diff walks the paths of both looks in path order and skips databases
 * whose compared fields match. For each other database it pairs every user before and after by
 * record, computer and login. It then tells in-use, the lock users record by record, the users
 * known by an open, and not-in-use, in that order. table_heading and event_line share one set of
 * column widths, so the heading lines up with the events.
 */
#include "ldbusers/modes/watch_events.h"

#include <algorithm>
#include <tuple>

#include <nlohmann/json.hpp>

#include "ldbusers/text/encoding.h"

namespace quillmor::ldbusers {

std::string_view event_name(EventKind kind) {
    switch (kind) {
    case EventKind::Connected:
        return "connected";
    case EventKind::Disconnected:
        return "disconnected";
    case EventKind::Suspect:
        return "suspect";
    case EventKind::InUse:
        return "in-use";
    case EventKind::NotInUse:
        return "not-in-use";
    }
    // Reached only for a value outside the enumeration.
    return "";
}

namespace {

// Only the fields that events tell are compared, so a change elsewhere in a row makes no event.
bool same_row(const UserRow& x, const UserRow& y) {
    return x.record == y.record && connected(x) == connected(y) && suspect(x) == suspect(y) &&
           x.computer == y.computer && x.login == y.login;
}

// The four-iterator form of std::equal also treats lists of different lengths as different.
bool same_rows(const std::vector<UserRow>& x, const std::vector<UserRow>& y) {
    return std::equal(x.begin(), x.end(), y.begin(), y.end(), same_row);
}

// A user of a database: its record, computer and login.
using UserKey = std::tuple<int, std::string, std::string>;

// Each user of a look, once, from the lock file there and from one deleted
// under its users; of two rows of one user, the one that says more.
std::map<UserKey, const UserRow*> users_of(const DatabaseState& s) {
    std::map<UserKey, const UserRow*> out;
    for (const std::vector<UserRow>* rows : {&s.rows, &s.deleted_rows})
        for (const UserRow& r : *rows) {
            // operator[] inserts a null pointer the first time a user is seen. A later row of that
            // user replaces the kept one only if it is connected where the kept one is not, or
            // suspect where it is not. For example, an unconnected row in rows loses to a
            // connected row of the same user in deleted_rows. The kept pointers point into `s` and
            // live only as long as it does.
            const UserRow*& kept = out[UserKey{r.record, r.computer, r.login}];
            if (!kept || (connected(r) && !connected(*kept)) || (suspect(r) && !suspect(*kept)))
                kept = &r;
        }
    return out;
}

} // namespace

std::vector<Event> diff(const WatchState& before, const WatchState& after) {
    // Stands in for a database that one look lacks, as not in use with no users. A database that
    // appears therefore gets in-use and a connection for each user.
    static const DatabaseState kUnused;
    std::vector<std::string> names;
    for (const auto& [name, s] : before)
        names.push_back(name);
    for (const auto& [name, s] : after)
        if (!before.count(name))
            names.push_back(name);
    // The names from `before` come sorted and unique from the map, and those from `after` are
    // added only if new, so sorting alone gives path order without duplicates.
    std::sort(names.begin(), names.end());

    std::vector<Event> out;
    for (const std::string& db : names) {
        const auto b_it = before.find(db);
        const auto a_it = after.find(db);
        const DatabaseState& b = b_it == before.end() ? kUnused : b_it->second;
        const DatabaseState& a = a_it == after.end() ? kUnused : a_it->second;
        // Most looks find most databases as they were.
        if (b.in_use == a.in_use && same_rows(b.rows, a.rows) && same_rows(b.deleted_rows, a.deleted_rows) &&
            b.by_open == a.by_open)
            continue;
        // Pushed before any user event, so the connections of a database coming into use follow
        // it.
        if (!b.in_use && a.in_use)
            out.push_back(Event{EventKind::InUse, db, 0, {}, {}});
        // Record by record: the users gone before those come, as a record
        // whose computer or login changed is one user gone and another come.
        std::map<UserKey, std::pair<const UserRow*, const UserRow*>> users;
        for (const auto& [key, r] : users_of(b))
            users[key].first = r;
        for (const auto& [key, r] : users_of(a))
            users[key].second = r;
        const auto event = [&](EventKind kind, const UserRow& r) {
            out.push_back(Event{kind, db, r.record, r.computer, r.login});
        };
        // The map orders keys by record first, so each record's users sit side by side. Record 3
        // going from (3, "A", "bob") to (3, "B", "ann") forms one group, and bob's disconnection
        // is written before ann's connection whatever order the keys sort in.
        for (auto first = users.begin(); first != users.end();) {
            auto end = first;
            while (end != users.end() && std::get<0>(end->first) == std::get<0>(first->first))
                ++end;
            for (auto it = first; it != end; ++it) {
                const auto [x, y] = it->second;
                if (x && connected(*x) && !(y && connected(*y)))
                    event(EventKind::Disconnected, *x);
            }
            for (auto it = first; it != end; ++it) {
                const auto [x, y] = it->second;
                if (y && connected(*y) && !(x && connected(*x)))
                    event(EventKind::Connected, *y);
                // Told only when a user turns suspect; ceasing to be suspect makes no event.
                if (y && suspect(*y) && !(x && suspect(*x)))
                    event(EventKind::Suspect, *y);
            }
            first = end;
        }
        // The users known by their open: those no longer there have gone,
        // those not there before have come.
        const auto open_event = [&](EventKind kind, const User& u) {
            out.push_back(Event{kind, db, u.record, user_name(u), u.login, true, u.known_by});
        };
        // Each user in `after` removes at most one equal entry from `gone`, so duplicates are
        // matched one for one. What remains in `gone` has left, and the unmatched users in `after`
        // have come.
        std::vector<User> gone = b.by_open, come;
        for (const User& u : a.by_open) {
            if (const auto it = std::find(gone.begin(), gone.end(), u); it != gone.end())
                gone.erase(it);
            else
                come.push_back(u);
        }
        for (const User& u : gone)
            open_event(EventKind::Disconnected, u);
        for (const User& u : come)
            open_event(EventKind::Connected, u);
        // Pushed last, after every disconnection of the database.
        if (b.in_use && !a.in_use)
            out.push_back(Event{EventKind::NotInUse, db, 0, {}, {}});
    }
    return out;
}

namespace {

constexpr std::size_t kTimeWidth = 25, kEventWidth = 12, kRecordWidth = 6, kComputerWidth = 15,
                      kLoginWidth = 15;

std::string columns(const std::string& time, const std::string& event, const std::string& record,
                    const std::string& computer, const std::string& login,
                    const std::string& database, std::string_view newline) {
    return pad_right(time, kTimeWidth) + "  " + pad_right(event, kEventWidth) + "  " +
           pad_left(record, kRecordWidth) + "  " + pad_right(computer, kComputerWidth) + "  " +
           pad_right(login, kLoginWidth) + "  " + database + std::string(newline);
}

} // namespace

std::string table_heading(std::string_view newline) {
    return columns("Time", "Event", "Record", "Computer", "Login", "Database", newline);
}

std::string event_line(const Event& e, std::string_view time, Format format, const TextOf& text,
                       std::string_view newline) {
    const bool user = e.kind != EventKind::InUse && e.kind != EventKind::NotInUse;
    // A user known by its open may have no record, name or login.
    const bool record = user && (!e.by_open || e.record > 0);
    const bool computer = user && (!e.by_open || !e.computer.empty());
    const bool login = user && (!e.by_open || !e.login.empty());
    if (format == Format::Table)
        return columns(std::string(time), std::string(event_name(e.kind)),
                       record ? std::to_string(e.record) : "-", computer ? text.name(e.computer) : "-",
                       (login ? text.name(e.login) : "-") + (e.by_open ? " (open)" : ""),
                       text.path(e.database), newline);
    using Json = nlohmann::ordered_json;
    Json j;
    j["time"] = time;
    j["event"] = event_name(e.kind);
    j["database"] = text.path(e.database);
    j["record"] = record ? Json(e.record) : Json(nullptr);
    j["computer"] = computer ? Json(text.name(e.computer)) : Json(nullptr);
    j["login"] = login ? Json(text.name(e.login)) : Json(nullptr);
    if (e.by_open)
        j["known_by"] = known_by_name(e.known_by);
    // error_handler_t::replace puts U+FFFD in place of bytes that are not UTF-8 instead of
    // throwing.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace) + std::string(newline);
}

} // namespace quillmor::ldbusers
