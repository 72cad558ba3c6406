#include "ldbusers/output.h"

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>

#include "ldbusers/encoding.h"

namespace quillmor::ldbusers {

namespace {

const char* yes_no(bool b) {
    return b ? "yes" : "no";
}

std::size_t connected_count(const DatabaseReport& r) {
    return static_cast<std::size_t>(
        std::count_if(r.reading.rows.begin(), r.reading.rows.end(), connected));
}

// The users in it, as --count gives them (users_in.h).
std::size_t users_count(const DatabaseReport& r) {
    return static_cast<std::size_t>(users_of(r).count());
}

std::string pad_right(const std::string& s, std::size_t width) {
    return s + std::string(width - std::min(width, text_width(s)), ' ');
}

std::string pad_left(const std::string& s, std::size_t width) {
    return std::string(width - std::min(width, text_width(s)), ' ') + s;
}

// Columns two blanks apart; the record number right-aligned, the others left;
// no blanks after the last column.
void table_of(const DatabaseReport& r, Mode mode, const TextOf& text, std::string_view newline,
              std::string& out) {
    constexpr std::size_t kColumns = 5;
    using Line = std::array<std::string, kColumns>;
    std::vector<Line> lines{{"Record", "Computer", "Login", "Connected", "Suspect"}};
    for (const UserRow& u : r.reading.rows) {
        if (shown_in(mode, u))
            lines.push_back({std::to_string(u.record), text.name(u.computer), text.name(u.login),
                             yes_no(connected(u)), yes_no(suspect(u))});
    }
    std::array<std::size_t, kColumns> width{};
    for (const Line& l : lines)
        for (std::size_t c = 0; c < kColumns; ++c)
            width[c] = std::max(width[c], text_width(l[c]));
    for (const Line& l : lines) {
        std::string line = pad_left(l[0], width[0]);
        for (std::size_t c = 1; c < kColumns; ++c)
            line += "  " + (c + 1 < kColumns ? pad_right(l[c], width[c]) : l[c]);
        out += line;
        out += newline;
    }
}

// What the rows of a table do not show: an exclusive open, or opens beyond
// what the held user locks explain.
std::string usage_note(const DatabaseReport& r) {
    if (!r.every_lock_tested && !r.usage.exclusive.value_or(false))
        return {};
    const std::string open = unexplained_opens(r.usage, static_cast<int>(connected_count(r)));
    return open.empty() ? std::string() : "In use: " + open;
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
        const std::string note = usage_note(reports[i]);
        if (!note.empty())
            out += note + std::string(newline);
    }
    return out;
}

std::string render_csv(const std::vector<DatabaseReport>& reports, Mode mode,
                       const TextOf& text) {
    constexpr std::string_view kEnd = "\r\n";
    std::string out;
    if (mode == Mode::Count) {
        // Beside the count, the database's use: a field not known is empty.
        out += "database,connected,in_use,exclusive,opens";
        out += kEnd;
        const auto yes_no_known = [](std::optional<bool> b) {
            return b ? std::string(yes_no(*b)) : std::string();
        };
        for (const auto& r : reports)
            out += csv_field(text.path(r.path)) + "," + std::to_string(connected_count(r)) + "," +
                   yes_no(r.usage.in_use) + "," + yes_no_known(r.usage.exclusive) + "," +
                   (r.usage.opens ? std::to_string(*r.usage.opens) : std::string()) +
                   std::string(kEnd);
        return out;
    }
    out += "database,record,computer,login,connected,suspect";
    out += kEnd;
    for (const auto& r : reports) {
        const std::string path = csv_field(text.path(r.path));
        for (const UserRow& u : r.reading.rows) {
            if (!shown_in(mode, u))
                continue;
            out += path + "," + std::to_string(u.record) + "," + csv_field(text.name(u.computer)) +
                   "," + csv_field(text.name(u.login)) + "," + yes_no(connected(u)) + "," +
                   yes_no(suspect(u)) + std::string(kEnd);
        }
    }
    return out;
}

using Json = nlohmann::ordered_json;

// A value that is not known is null.
template <typename T>
Json known(const std::optional<T>& v) {
    return v ? Json(*v) : Json(nullptr);
}

// "in_use", "exclusive", "opens" and, where Samba names them, "clients".
void add_usage(const Usage& u, Json& db) {
    db["in_use"] = u.in_use;
    db["exclusive"] = known(u.exclusive);
    db["opens"] = known(u.opens);
    if (!u.clients.empty())
        db["clients"] = u.clients;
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
            Json rows = Json::array();
            for (const UserRow& u : r.reading.rows) {
                if (!shown_in(mode, u))
                    continue;
                rows.push_back(Json{{"record", u.record},
                                    {"computer", text.name(u.computer)},
                                    {"login", text.name(u.login)},
                                    {"connected", connected(u)},
                                    {"suspect", suspect(u)}});
            }
            db["rows"] = std::move(rows);
        }
        add_usage(r.usage, db);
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

std::string connected_list(const std::vector<UserRow>& rows, const ToUtf8& name) {
    std::string out;
    for (const UserRow& u : rows) {
        if (!connected(u))
            continue;
        if (!out.empty())
            out += ", ";
        out += name(u.computer);
    }
    return out;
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
