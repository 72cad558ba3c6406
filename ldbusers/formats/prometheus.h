// The Prometheus text exposition format (version 0.0.4) of what a run found:
// gauges per database (label "database") and the run's own. Platform-free.
// The database's name is given as the platform names the file, and
// label_value alone makes it a label.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ldbusers/base/platform.h"
#include "ldbusers/model/blind_spots.h"
#include "ldbusers/model/report.h"

namespace quillmor::ldbusers {

struct DatabaseGauges {
    std::string database; // as the platform names it: bytes (Linux), or UTF-8 (Windows)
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
    bool names_are_bytes = kPlatform.names_are_bytes; // how the databases' names are given
};

// The whole exposition, each metric family with its "# HELP" and "# TYPE"
// lines; lines end in "\n" on every platform, as the format has it.
std::string exposition(const Scrape& scrape);

// A database's name as a label value, which the format writes between
// double quotes: valid UTF-8 whatever the name's bytes. Where names are
// bytes (`names_are_bytes`: Linux), it is first written as csv and json
// write it (name_escape.h: a byte that is not UTF-8 as "\xHH", a backslash
// doubled), so that no two names share a label; where they are text
// (Windows, UTF-8 once converted), a byte that is not UTF-8 is replaced by
// U+FFFD. Then '\', '"' and line feeds are escaped as the format has it.
std::string label_value(std::string_view name, bool names_are_bytes);

} // namespace quillmor::ldbusers
