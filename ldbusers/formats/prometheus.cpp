/*
 * Turns what was read of each database into gauges and writes them as Prometheus text. gauges_of
 * condenses a DatabaseReport into DatabaseGauges. exposition writes one family per gauge, with a
 * sample for each database that has a value, then the blind-spot family and the run-wide counters.
 * Every database label passes through label_value, so any name's bytes come out as escaped, valid
 * UTF-8.
 */
#include "ldbusers/formats/prometheus.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "ldbusers/text/name_escape.h"

namespace quillmor::ldbusers {

namespace {

// Six significant digits in %g form: 0.1234567 gives "0.123457" and 1234567.0 gives "1.23457e+06";
// 32 bytes hold any such text.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// Writes the two lines that open a family, which is always typed as a gauge.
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
    // The escaped copy lives here so that `text` may view it; for text names it stays empty and
    // `text` views `name` itself.
    const std::string escaped = names_are_bytes ? escaped_name(name) : std::string();
    std::string_view text = names_are_bytes ? std::string_view(escaped) : name;
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const std::size_t n = utf8_sequence_length(text);
        // A byte that starts no valid UTF-8 sequence becomes U+FFFD and only that byte is dropped,
        // so "a\xFFb" gives "a", U+FFFD, "b".
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            text.remove_prefix(1);
            continue;
        }
        // A lone backslash or double quote gets a backslash before it and is then appended; a line
        // feed is replaced by the two characters backslash and n.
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
    const WhoIsIn who = who_of(report);
    g.in_use = who.in_use();
    // Left empty when the report's opens are unknown, so ldbusers_open_handles gets no sample for
    // this database.
    if (report.usage.opens)
        g.open_handles = static_cast<std::size_t>(*report.usage.opens);
    g.recorded = report.reading.rows.size();
    g.users = static_cast<std::size_t>(who.count());
    g.connected = static_cast<std::size_t>(who.held());
    g.readers = static_cast<std::size_t>(who.readers);
    for (const BlindSpot& spot : who.unseen)
        g.unseen.push_back(spot.reason);
    for (const UserRow& r : report.reading.rows)
        g.suspect += suspect(r);
    return g;
}

std::string exposition(const Scrape& scrape) {
    std::string out;
    const auto per_database = [&](std::string_view name, std::string_view help,
                                  const std::function<std::optional<std::size_t>(const DatabaseGauges&)>& value) {
        // A family is written only when some database has a value for it, and then only databases
        // with a value get a sample.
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
    per_database("ldbusers_in_use", "Whether the database is in use (1: somebody is in, as ldbusers_users counts; no sample: nobody seen, but ldbusers_unseen names a source not seen).",
                 [](const DatabaseGauges& g) {
                     // An unknown in_use yields no sample; a known one gives 1 or 0.
                     return g.in_use ? std::optional<std::size_t>(*g.in_use ? 1 : 0) : std::nullopt;
                 });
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
    per_database("ldbusers_readers", "Programs of this machine with the database's lock file open that are no users (they hold no user lock).",
                 [](const DatabaseGauges& g) { return std::optional<std::size_t>(g.readers); });
    // One sample a database and reason: 1 where that source could not be
    // seen, so that an alert can name what this run was blind to.
    const bool blind = std::any_of(scrape.databases.begin(), scrape.databases.end(),
                                   [](const DatabaseGauges& g) { return !g.unseen.empty(); });
    // As with the per-database families, ldbusers_unseen is left out when no database has a blind
    // spot; each reason of each database is its own sample.
    if (blind) {
        family(out, "ldbusers_unseen", "A source that could hide a user and was not seen for the database (label reason), so that its answer may be incomplete.");
        for (const DatabaseGauges& g : scrape.databases)
            for (const Blind reason : g.unseen)
                out += "ldbusers_unseen{database=\"" + label_value(g.database, scrape.names_are_bytes) + "\",reason=\"" +
                       std::string(blind_name(reason)) + "\"} 1\n";
    }
    // The run-wide gauges are always written, even when there is no database.
    family(out, "ldbusers_unreadable_databases", "Databases that could not be read in this run.");
    out += "ldbusers_unreadable_databases " + std::to_string(scrape.unreadable_databases) + "\n";
    family(out, "ldbusers_unreadable_folders", "Folders that could not be read in this run, whose databases are missing.");
    out += "ldbusers_unreadable_folders " + std::to_string(scrape.unreadable_folders) + "\n";
    family(out, "ldbusers_scrape_duration_seconds", "How long this run took, in seconds.");
    out += "ldbusers_scrape_duration_seconds " + number(scrape.seconds) + "\n";
    return out;
}

} // namespace quillmor::ldbusers
