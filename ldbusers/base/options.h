// What the command line asks of ldbusers, once read: the mode, the format,
// how folders are walked, and the rest of the options. Plain data.
// Platform-free.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quillmor::ldbusers {

// The rows each mode shows, or what it does instead.
enum class Mode {
    All,       // every record
    Connected, // those connected now
    Suspect,   // those suspected of leaving the database damaged
    Count,     // only the number connected
    WaitEmpty, // no rows: waits until nobody is connected
    Check,     // no rows: the Samba configuration's findings for each database
};

enum class Format { Table, Csv, Json, Prometheus };

struct WalkOptions {
    bool follow = false;           // follow symbolic links to folders
    // Go into the file systems mounted below a folder, as find and du do
    // (-x, --one-file-system: stay on the folder's own). Pseudo file
    // systems (proc, sysfs, cgroup, devpts, ...) are never entered.
    bool all_file_systems = true;
};

struct Options {
    Mode mode = Mode::All;
    Format format = Format::Table;
    std::string encoding;          // empty: the default code page
    std::optional<double> timeout; // seconds; none: wait for ever
    double interval = 1.0;         // seconds between looks under --wait-empty and --watch
    std::string samba_config;      // --samba-config; empty: the system's smb.conf
    bool recursive = false;        // the arguments are folders, walked for databases
    WalkOptions walk;              // how they are walked
    bool watch = false;            // events until stopped
    bool utc = false;              // event times in UTC
    std::string output;            // the file the answer replaces; empty: standard output
    std::vector<std::string> databases; // or folders, under --recursive
};

} // namespace quillmor::ldbusers
