#include "ldbusers/formats/prometheus.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "ldbusers/text/name_escape.h"

namespace quillmor::ldbusers {

namespace {

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

void family(std::string& out, std::string_view name, std::string_view help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += " gauge\n";
}

} // namespace

std::string label_value(std::string_view name, bool names_are_bytes) {
    const std::string escaped = names_are_bytes ? escaped_name(name) : std::string();
    std::string_view text = names_are_bytes ? std::string_view(escaped) : name;
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t n = utf8_sequence_length(text);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            text.remove_prefix(1);
            continue;
        }
        if (n == 1 && (text[0] == '\\' || text[0] == '"'))
            out += '\\';
        if (n == 1 && text[0] == '\n')
            out += "\\n";
        else
            out.append(text.substr(0, n));
        text.remove_prefix(n);
    }
    return out;
}

DatabaseGauges gauges_of(const DatabaseReport& report, std::string database) {
    DatabaseGauges g;
    g.database = std::move(database);
    g.in_use = report.usage.in_use;
    if (report.usage.opens)
        g.open_handles = static_cast<std::size_t>(*report.usage.opens);
    g.recorded = report.reading.rows.size();
    g.users = static_cast<std::size_t>(users_of(report).count());
    for (const UserRow& r : report.reading.rows) {
        g.connected += connected(r);
        g.suspect += suspect(r);
    }
    return g;
}

std::string exposition(const Scrape& scrape) {
    std::string out;
    const auto per_database = [&](std::string_view name, std::string_view help,
                                  const std::function<std::optional<std::size_t>(const DatabaseGauges&)>& value) {
        const bool any = std::any_of(scrape.databases.begin(), scrape.databases.end(),
                                     [&](const DatabaseGauges& g) { return value(g).has_value(); });
        if (!any)
            return;
        family(out, name, help);
        for (const DatabaseGauges& g : scrape.databases) {
            if (const auto v = value(g)) {
                out += name;
                out += "{database=\"" + label_value(g.database, scrape.names_are_bytes) + "\"} " + std::to_string(*v) + "\n";
            }
        }
    };
    per_database("ldbusers_in_use", "Whether the database is in use (1: a user connected, its files open, or open exclusively).",
                 [](const DatabaseGauges& g) { return std::optional<std::size_t>(g.in_use ? 1 : 0); });
    per_database("ldbusers_recorded_users", "Users that the database's lock file records.",
                 [](const DatabaseGauges& g) { return std::optional<std::size_t>(g.recorded); });
    per_database("ldbusers_connected_users", "Users connected to the database now (their user lock held).",
                 [](const DatabaseGauges& g) { return std::optional<std::size_t>(g.connected); });
    per_database("ldbusers_users", "Users in the database now: user locks held, opens of its lock file that no held lock explains, and an exclusive open.",
                 [](const DatabaseGauges& g) { return std::optional<std::size_t>(g.users); });
    per_database("ldbusers_suspect_users", "Users suspected of having left the database damaged.",
                 [](const DatabaseGauges& g) { return std::optional<std::size_t>(g.suspect); });
    per_database("ldbusers_open_handles", "Open handles of the database's lock file held by other programs.",
                 [](const DatabaseGauges& g) { return g.open_handles; });
    family(out, "ldbusers_unreadable_databases", "Databases that could not be read in this run.");
    out += "ldbusers_unreadable_databases " + std::to_string(scrape.unreadable_databases) + "\n";
    family(out, "ldbusers_unreadable_folders", "Folders that could not be read in this run, whose databases are missing.");
    out += "ldbusers_unreadable_folders " + std::to_string(scrape.unreadable_folders) + "\n";
    family(out, "ldbusers_scrape_duration_seconds", "How long this run took, in seconds.");
    out += "ldbusers_scrape_duration_seconds " + number(scrape.seconds) + "\n";
    return out;
}

} // namespace quillmor::ldbusers
