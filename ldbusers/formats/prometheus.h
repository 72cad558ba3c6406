// The Prometheus text exposition format (version 0.0.4) of what a run found:
// gauges per database (label "database") and the run's own. Platform-free.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ldbusers/model/blind_spots.h"
#include "ldbusers/model/report.h"

namespace quillmor::ldbusers {

struct DatabaseGauges {
    std::string database; // UTF-8
    // Somebody is in (who_is_in.h); nothing: nobody seen, but not every source was.
    std::optional<bool> in_use;
    std::size_t recorded = 0, connected = 0, suspect = 0;
    std::optional<std::size_t> open_handles; // of its lock file by others, where known
    std::size_t users = 0;   // who is in (who_is_in.h), as --count gives it
    std::size_t readers = 0; // processes with its lock file open that are no users
    std::vector<Blind> unseen = {}; // the reasons of its blind spots
};

// The gauges of a database, from what was read of it and of its open files.
DatabaseGauges gauges_of(const DatabaseReport& report, std::string database);

struct Scrape {
    std::vector<DatabaseGauges> databases;
    double seconds = 0;                  // how long the run took
    std::size_t unreadable_folders = 0;  // folders under --recursive not read
    std::size_t unreadable_databases = 0;
};

// The whole exposition, each metric family with its "# HELP" and "# TYPE"
// lines; lines end in "\n" on every platform, as the format has it.
std::string exposition(const Scrape& scrape);

// A label value as the format writes it between double quotes: '\', '"' and
// line feeds escaped, and bytes that are not UTF-8 replaced by U+FFFD.
std::string label_value(std::string_view text);

} // namespace quillmor::ldbusers
