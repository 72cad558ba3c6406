#include "ldbusers/formats/output.h"

#include <algorithm>
#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "ldbusers/text/encoding.h"
#include "ldbusers/model/mode_rows.h"

namespace quillmor::ldbusers {

namespace {

const char* yes_no(bool b) {
    return b ? "yes" : "no";
}

std::size_t connected_count(const DatabaseReport& r) {
    return static_cast<std::size_t>(held_locks(r));
}

// The users in it, as every format gives them (who_is_in.h).
std::size_t users_count(const DatabaseReport& r) {
    return static_cast<std::size_t>(who_of(r).count());
}

// The columns of a row, for every format: the table's heading, the name of
// the column in csv's header line and of the key in json, and the kind of
// its value (a number is right-aligned in the table, a text quoted in csv
// where it must be, a yes-or-no a boolean in json). A new column is a line
// here and a cell in cells_of.
enum class Kind { Number, Text, YesNo };
struct Column {
    std::string_view heading;
    std::string_view name;
    Kind kind;
};
constexpr std::array<Column, 5> kColumns = {{
    {"Record", "record", Kind::Number},
    {"Computer", "computer", Kind::Text},
    {"Login", "login", Kind::Text},
    {"Connected", "connected", Kind::YesNo},
    {"Suspect", "suspect", Kind::YesNo},
}};

// One value: its text for the table and csv, and, by the column's kind,
// its number or its flag for json.
struct Cell {
    std::string text;
    int number = 0;
    bool flag = false;
};
using Cells = std::array<Cell, kColumns.size()>;

Cell number_cell(int n) {
    return {std::to_string(n), n, false};
}
Cell text_cell(std::string s) {
    return {std::move(s), 0, false};
}
Cell yes_no_cell(bool b) {
    return {yes_no(b), 0, b};
}

// The one function that fills a row, column by column.
Cells cells_of(const UserRow& u, const TextOf& text) {
    return {number_cell(u.record), text_cell(text.name(u.computer)), text_cell(text.name(u.login)),
            yes_no_cell(connected(u)), yes_no_cell(suspect(u))};
}

// A user known by its open alone, in the columns of a record.
Cells open_user_cells(const User& u, const TextOf& text) {
    const bool by_record = u.record > 0 && !u.computer.empty();
    Cells cells{text_cell(""), text_cell(by_record ? text.name(u.computer) : user_name(u)),
                text_cell(text.name(u.login)), yes_no_cell(true), yes_no_cell(false)};
    if (u.record > 0)
        cells[0] = number_cell(u.record);
    return cells;
}

// Columns two blanks apart; numbers right-aligned, the others left; no
// blanks after the last column.
void table_of(const DatabaseReport& r, Mode mode, const TextOf& text, std::string_view newline,
              std::string& out) {
    using Line = std::array<std::string, kColumns.size()>;
    std::vector<Line> lines(1);
    for (std::size_t c = 0; c < kColumns.size(); ++c)
        lines[0][c] = kColumns[c].heading;
    for (const UserRow& u : r.reading.rows) {
        if (!shown_in(mode, u))
            continue;
        const Cells cells = cells_of(u, text);
        Line& line = lines.emplace_back();
        for (std::size_t c = 0; c < kColumns.size(); ++c)
            line[c] = cells[c].text;
    }
    std::array<std::size_t, kColumns.size()> width{};
    for (const Line& l : lines)
        for (std::size_t c = 0; c < kColumns.size(); ++c)
            width[c] = std::max(width[c], text_width(l[c]));
    for (const Line& l : lines) {
        std::string line;
        for (std::size_t c = 0; c < kColumns.size(); ++c) {
            if (c > 0)
                line += "  ";
            if (kColumns[c].kind == Kind::Number)
                line += pad_left(l[c], width[c]);
            else
                line += c + 1 < kColumns.size() ? pad_right(l[c], width[c]) : l[c];
        }
        out += line;
        out += newline;
    }
}

// What the rows of a table do not show: an exclusive open, or opens beyond
// what the held user locks explain; and what could not be seen.
std::string usage_note(const DatabaseReport& r, const TextOf& text, std::string_view newline) {
    const WhoIsIn who = who_of(r);
    std::string out;
    if (r.every_lock_tested || r.usage.exclusive.value_or(false)) {
        const std::string open = unexplained_opens(r.usage, who);
        if (!open.empty())
            out += "In use: " + open + std::string(newline);
        // Who those opens are, named as the watch names them.
        const std::string named = open_users_text(who, text.name);
        if (!named.empty())
            out += "Known by the open alone: " + named + std::string(newline);
    }
    if (r.lock_file_deleted)
        out += "The lock file was deleted while its users hold it open" + std::string(newline);
    if (!r.deleted_rows.empty()) {
        std::string held;
        for (const UserRow& u : r.deleted_rows)
            held += (held.empty() ? "" : ", ") + std::to_string(u.record) +
                    (u.computer.empty() ? std::string() : " " + text.name(u.computer)) +
                    (u.login.empty() ? std::string() : " (" + text.name(u.login) + ")");
        out += "Held in a deleted lock file: " + held + std::string(newline);
    }
    for (const BlindSpot& spot : who.unseen)
        out += "Not seen: " + blind_line(spot) + std::string(newline);
    return out;
}

std::string render_table(const std::vector<DatabaseReport>& reports, Mode mode,
                         const TextOf& text, std::string_view newline, bool tree) {
    std::string out;
    if (mode == Mode::Count) {
        // One number alone for one database, so that a script can take it as
        // it is; with several, the number and the path on each line; for a
        // tree, the total after them.
        if (reports.size() == 1 && !tree)
            return std::to_string(users_count(reports[0])) + std::string(newline);
        std::size_t total = 0;
        for (const auto& r : reports)
            total += users_count(r);
        std::size_t widest = tree ? std::to_string(total).size() : 0;
        for (const auto& r : reports)
            widest = std::max(widest, std::to_string(users_count(r)).size());
        for (const auto& r : reports)
            out += pad_left(std::to_string(users_count(r)), widest) + " " + text.path(r.path) +
                   std::string(newline);
        if (tree)
            out += pad_left(std::to_string(total), widest) + " total" + std::string(newline);
        return out;
    }
    // Several databases: each table after its path, a blank line between.
    for (std::size_t i = 0; i < reports.size(); ++i) {
        if (reports.size() > 1 || tree) {
            if (i > 0)
                out += newline;
            out += text.path(reports[i].path) + ":" + std::string(newline);
        }
        table_of(reports[i], mode, text, newline, out);
        out += usage_note(reports[i], text, newline);
    }
    return out;
}

std::string render_csv(const std::vector<DatabaseReport>& reports, Mode mode,
                       const TextOf& text) {
    constexpr std::string_view kEnd = "\r\n";
    std::string out;
    if (mode == Mode::Count) {
        // Beside the count, the database's use: a field not known is empty.
        out += "database,connected,in_use,exclusive,opens,users";
        out += kEnd;
        const auto yes_no_known = [](std::optional<bool> b) {
            return b ? std::string(yes_no(*b)) : std::string();
        };
        for (const auto& r : reports) {
            const WhoIsIn who = who_of(r);
            out += csv_field(text.path(r.path)) + "," + std::to_string(who.held()) + "," +
                   yes_no_known(who.in_use()) + "," + yes_no_known(who.exclusive) + "," +
                   (r.usage.opens ? std::to_string(*r.usage.opens) : std::string()) + "," +
                   std::to_string(who.count()) + std::string(kEnd);
        }
        return out;
    }
    out += "database";
    for (const Column& c : kColumns)
        out += "," + std::string(c.name);
    out += kEnd;
    for (const auto& r : reports) {
        const std::string path = csv_field(text.path(r.path));
        const auto add = [&](const Cells& cells) {
            out += path;
            for (std::size_t c = 0; c < kColumns.size(); ++c)
                out += "," + (kColumns[c].kind == Kind::Text ? csv_field(cells[c].text)
                                                             : cells[c].text);
            out += kEnd;
        };
        for (const UserRow& u : r.reading.rows)
            if (shown_in(mode, u))
                add(cells_of(u, text));
        // After the records, a row for each user known by its open alone,
        // who is connected though it holds no lock that the server sees:
        // its record where one names it (else empty), its name as the
        // watch gives it.
        if (mode == Mode::Connected || mode == Mode::All)
            for (const User& u : who_of(r).by_open())
                add(open_user_cells(u, text));
    }
    return out;
}

using Json = nlohmann::ordered_json;

// A value that is not known is null.
template <typename T>
Json known(const std::optional<T>& v) {
    return v ? Json(*v) : Json(nullptr);
}

// "in_use" (null: nobody seen, but not every source was), "exclusive",
// "opens", "users" (the number --count gives); "readers" where processes
// that are no users have the lock file open, "clients" where Samba names
// them, "open_users" where users are known by their open alone (each named
// as the watch names it, with its record, host name and address where
// known, and how it is known), and "unseen" (each blind spot's reason)
// where a source was not seen.
void add_usage(const DatabaseReport& r, const TextOf& text, Json& db) {
    const WhoIsIn who = who_of(r);
    db["in_use"] = known(who.in_use());
    db["exclusive"] = known(who.exclusive);
    db["opens"] = known(r.usage.opens);
    db["users"] = who.count();
    if (who.readers > 0)
        db["readers"] = who.readers;
    if (!r.usage.clients.empty())
        db["clients"] = r.usage.clients;
    const std::vector<User> by_open = who.by_open();
    if (!by_open.empty()) {
        Json users = Json::array();
        for (const User& u : by_open) {
            const bool by_record = u.record > 0 && !u.computer.empty();
            const std::string name = by_record ? text.name(u.computer) : user_name(u);
            const auto text_or_null = [](const std::string& s) { return s.empty() ? Json(nullptr) : Json(s); };
            Json user;
            user["name"] = text_or_null(name);
            user["record"] = u.record > 0 ? Json(u.record) : Json(nullptr);
            user["computer"] = by_record ? Json(text.name(u.computer)) : Json(nullptr);
            user["login"] = by_record ? Json(text.name(u.login)) : Json(nullptr);
            user["host"] = text_or_null(u.host);
            user["address"] = text_or_null(u.address);
            user["known_by"] = known_by_name(u.known_by);
            user["exclusive"] = u.exclusive;
            users.push_back(std::move(user));
        }
        db["open_users"] = std::move(users);
    }
    if (!who.unseen.empty()) {
        Json unseen = Json::array();
        for (const BlindSpot& spot : who.unseen)
            unseen.push_back(blind_name(spot.reason));
        db["unseen"] = std::move(unseen);
    }
}

Json json_rows(const std::vector<UserRow>& rows, Mode mode, const TextOf& text) {
    Json out = Json::array();
    for (const UserRow& u : rows) {
        if (!shown_in(mode, u))
            continue;
        const Cells cells = cells_of(u, text);
        Json row;
        for (std::size_t c = 0; c < kColumns.size(); ++c) {
            const std::string key(kColumns[c].name);
            switch (kColumns[c].kind) {
            case Kind::Number:
                row[key] = cells[c].number;
                break;
            case Kind::Text:
                row[key] = cells[c].text;
                break;
            case Kind::YesNo:
                row[key] = cells[c].flag;
                break;
            }
        }
        out.push_back(std::move(row));
    }
    return out;
}

std::string render_json(const std::vector<DatabaseReport>& reports, Mode mode,
                        const TextOf& text, std::string_view newline) {
    std::string out;
    for (const auto& r : reports) {
        Json db;
        db["path"] = text.path(r.path);
        // A database with no lock file has neither a lock file nor a format read.
        db["format"] = r.lock_file_present
                           ? Json(lockfile::format_name(r.reading.header.format))
                           : Json(nullptr);
        db["lock_file"] = r.lock_file_present ? Json(text.path(r.reading.lock_file)) : Json(nullptr);
        if (mode == Mode::Count) {
            db["connected"] = connected_count(r);
        } else {
            db["rows"] = json_rows(r.reading.rows, mode, text);
        }
        add_usage(r, text, db);
        // A lock file deleted while its users hold it: read through them
        // (the lock file itself), or beside a new one (its users' rows).
        if (r.lock_file_deleted)
            db["lock_file_deleted"] = true;
        if (!r.deleted_rows.empty())
            db["deleted_lock_file_rows"] = json_rows(r.deleted_rows, Mode::All, text);
        // A path that is not UTF-8 (a Linux file name is only bytes) gets
        // U+FFFD where it breaks, rather than no answer.
        out += db.dump(-1, ' ', false, Json::error_handler_t::replace);
        out += newline;
    }
    return out;
}

} // namespace

std::string csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string render(const std::vector<DatabaseReport>& reports, Mode mode, Format format,
                   const TextOf& text, std::string_view newline, bool tree) {
    switch (format) {
    case Format::Csv:
        return render_csv(reports, mode, text);
    case Format::Json:
        return render_json(reports, mode, text, newline);
    default:
        return render_table(reports, mode, text, newline, tree);
    }
}

} // namespace quillmor::ldbusers
