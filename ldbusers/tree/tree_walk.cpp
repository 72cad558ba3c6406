/*
 * Classifies folder entries as lock files or databases by extension, ranks how well each candidate
 * database answers to each lock file, and collects the databases a walk reports. FolderPairs needs
 * every lock file of a folder added before any file is offered. offer keeps the best candidate for
 * each lock file, and pairs then drops a database that a better-ranked lock file also claims.
 * find_databases runs the supplied walk over each folder with a WarningSink that records only
 * database paths.
 */
#include "ldbusers/tree/tree_walk.h"

#include <algorithm>
#include <array>
#include <utility>

#include "ldbusers/base/platform.h"
#include "msldbusr/lockfile/lock_path.h"
#include "ldbusers/text/ascii_case.h"

namespace quillmor::ldbusers {

namespace {

struct Split {
    std::string_view stem;
    std::string_view extension; // with its dot, or empty
};

// The name is split at its last dot: "a.b.mdb" gives the stem "a.b" and ".mdb". A name without a
// dot has an empty extension, and ".ldb" alone has an empty stem.
Split split(std::string_view name) {
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos)
        return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

// Base names ignoring case: the file system does on Windows, and Samba,
// which serves names in any case, finds a lock file that differs in case
// alone where no file has the exact name (the same letters in the same case
// rank first).
bool same_base_name(std::string_view a, std::string_view b) {
    return same_ignoring_ascii_case(a, b);
}

constexpr std::array<std::string_view, 5> kDatabaseExtensions{".mdb", ".mde", ".mda", ".accdb",
                                                              ".accde"};

} // namespace

bool is_lock_file_name(std::string_view name) {
    const Split s = split(name);
    return same_ignoring_ascii_case(s.extension, ".ldb") || same_ignoring_ascii_case(s.extension, ".laccdb");
}

bool is_database_name(std::string_view name) {
    const Split s = split(name);
    return std::any_of(kDatabaseExtensions.begin(), kDatabaseExtensions.end(),
                       [&](std::string_view e) { return same_ignoring_ascii_case(e, s.extension); });
}

// The result runs from 0 to 7. kind ranks a known database extension first and a lock extension
// that matches what lock_file_path derives second. The low bit is 1 when the stems differ only in
// case. Example: "Data.mdb" with "data.ldb" is kind 0 if lock_file_path gives a path ending in
// ".ldb", and the rank is then 1.
int pairing_rank(std::string_view database, std::string_view lock_file) {
    const Split d = split(database);
    const Split l = split(lock_file);
    // A lock file never pairs with another lock file, and the stems must match ignoring ASCII
    // case.
    if (!is_lock_file_name(lock_file) || is_lock_file_name(database) || !same_base_name(d.stem, l.stem))
        return -1;
    const bool known = is_database_name(database);
    const auto named = lockfile::lock_file_path(database);
    // When lock_file_path gives nothing, by_extension is false, so the file can still pair at kind
    // 1 or 3.
    const bool by_extension = named && same_ignoring_ascii_case(split(*named).extension, l.extension);
    const int kind = known ? (by_extension ? 0 : 1) : (by_extension ? 2 : 3);
    return kind * 2 + (d.stem == l.stem ? 0 : 1);
}

void FolderPairs::add_lock_file(std::string_view name) {
    // rank -1 marks a lock file that has no candidate yet, and best stays empty until some offer
    // ranks 0 or more.
    locks_.push_back(Lock{std::string(name), {}, -1});
}

void FolderPairs::offer(std::string_view name) {
    for (Lock& l : locks_) {
        const int rank = pairing_rank(name, l.name);
        if (rank < 0)
            continue;
        // Between two equally good names the first in order wins, whatever
        // order the folder lists them in.
        if (l.rank < 0 || rank < l.rank || (rank == l.rank && name < l.best)) {
            l.best = std::string(name);
            l.rank = rank;
        }
    }
}

// Asks only whether some lock file would take name at all. It does not depend on what has been
// offered or on which candidate ended up best.
bool FolderPairs::answers(std::string_view name) const {
    return std::any_of(locks_.begin(), locks_.end(),
                       [&](const Lock& l) { return pairing_rank(name, l.name) >= 0; });
}

std::vector<FolderPairs::Pair> FolderPairs::pairs() const {
    std::vector<Pair> out;
    out.reserve(locks_.size());
    for (const Lock& l : locks_) {
        // A database is its best lock file's alone: a twin in other letters
        // beside its exact lock file is no lock file of it.
        const bool better = std::any_of(locks_.begin(), locks_.end(), [&](const Lock& o) {
            return &o != &l && o.best == l.best && (o.rank < l.rank || (o.rank == l.rank && o.name < l.name));
        });
        out.push_back(Pair{better ? std::string() : l.best, l.name});
    }
    // Pairs are sorted by lock file name in std::string's byte order.
    std::sort(out.begin(), out.end(),
              [](const Pair& a, const Pair& b) { return a.lock_file < b.lock_file; });
    return out;
}

void WarningSink::lock_without_database(const std::string& lock_file) {
    warn_("lock file without its database: '" + path_(lock_file) + "'");
}

void WarningSink::unreadable(const std::string& folder, const std::string& reason) {
    // The count is raised before the warning is sent, so unreadable_folders covers every call.
    ++unreadable_;
    warn_("cannot read folder '" + path_(folder) + "': " + reason + "; the databases under it are not seen");
}

void WarningSink::loop(const std::string& link) {
    warn_("not following '" + path_(link) + "': it leads back to a folder above it");
}

void WarningSink::not_regular_file(const std::string& path) {
    warn_("'" + path_(path) + "' is not a regular file: not read");
}

TreeFindings find_databases(const WalkTree& walk, const std::vector<std::string>& folders,
                            const WalkOptions& options, WarningSink::PathText path_text,
                            WarningSink::Warn warn, const HeldOpen& held_open) {
    // A local sink that keeps only the database paths and ignores the lock-file argument. Every
    // other report becomes a WarningSink warning.
    class Sink final : public WarningSink {
      public:
        Sink(PathText path, Warn w, std::vector<std::string>& found)
            : WarningSink(std::move(path), std::move(w)), found_(found) {}
        void database(const std::string& database, const std::string&) override { found_.push_back(database); }

      private:
        std::vector<std::string>& found_;
    };
    TreeFindings found;
    Sink sink(std::move(path_text), std::move(warn), found.databases);
    // Every folder is walked into the same sink, so databases accumulate in walk order and the
    // unreadable count is summed over all folders.
    for (const std::string& folder : folders)
        walk(folder, options, sink, held_open);
    found.unreadable_folders = sink.unreadable_folders();
    return found;
}

} // namespace quillmor::ldbusers
