// Finding the databases in use under folders: every lock file (".ldb",
// ".laccdb") found with the database beside it, by the library's naming rules
// read backwards, and, where other processes' open files can be seen, every
// database with no lock file that another process holds open (the engine
// makes a lock file for every shared open, so that one is open exclusively).
// The walk goes down one folder at a time and keeps only the names of the
// folders still to visit on its path and the lock files of the folder it
// reads (and of its databases without one, those held open), so its memory
// does not grow with the number of files.
// Only regular files are ever taken for a database or a lock file: a FIFO or
// a device is never opened. Symbolic links to folders are not followed
// unless asked (then a link back to a folder on the walk's own path is a
// loop and is not entered), and the walk stays on the file system of the
// folder it starts from unless asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ldbusers/base/options.h"
#include "ldbusers/base/paths.h"

namespace quillmor::ldbusers {

// Whether a file name is a lock file's: ".ldb" or ".laccdb", in any case.
bool is_lock_file_name(std::string_view name);

// Whether a file name is a database's: ".mdb", ".mde", ".mda", ".accdb" or
// ".accde", in any case.
bool is_database_name(std::string_view name);

// How well the file `database` (a name in the same folder as `lock_file`)
// answers to that lock file by the library's naming rules: lower is better;
// negative when it does not answer at all. A database's own extension names
// its lock file first (".accdb" and ".accde" give ".laccdb", every other
// ".ldb"), its format second (either lock file for any database); known
// database extensions come before others. The base names are compared as
// the file system compares them (ignoring case on Windows, where the same
// letters in the same case come first).
int pairing_rank(std::string_view database, std::string_view lock_file);

// The lock files of one folder matched to their databases, from two passes
// over the folder's regular files: the lock files first, then the others.
class FolderPairs {
  public:
    void add_lock_file(std::string_view name);
    bool empty() const { return locks_.empty(); }
    // Offers a regular file that is not a lock file as a database.
    void offer(std::string_view name);
    // Whether one of the lock files answers to the database `name`.
    bool answers(std::string_view name) const;

    struct Pair {
        std::string database; // a file name; empty when no file answers to it
        std::string lock_file;
    };
    // One per lock file, in the order of their names.
    std::vector<Pair> pairs() const;

  private:
    struct Lock {
        std::string name;
        std::string best;
        int rank = -1;
    };
    std::vector<Lock> locks_;
};

// What a walk reports, as it goes.
class WalkSink {
  public:
    virtual ~WalkSink() = default;
    // A folder the walk reads (the start included), before its contents.
    virtual void folder(const std::string& /*path*/) {}
    // A lock file with its database beside it (paths from the start folder);
    // `lock_file` empty: a database with no lock file that is held open.
    virtual void database(const std::string& database, const std::string& lock_file) = 0;
    // A lock file whose database is not there.
    virtual void lock_without_database(const std::string& lock_file) = 0;
    // A folder that could not be read, with the system's reason.
    virtual void unreadable(const std::string& folder, const std::string& reason) = 0;
    // A link to a folder that is already on the walk's path, not entered.
    virtual void loop(const std::string& link) = 0;
    // A FIFO, a device or a socket named like a lock file or a database,
    // never opened; each once a walk of its folder.
    virtual void not_regular_file(const std::string& /*path*/) {}
};

// Whether another process holds open the file of this device and inode.
using HeldOpen = std::function<bool(std::uint64_t device, std::uint64_t inode)>;

// Walks the tree under `root` (a folder), telling `sink` what it finds, the
// databases of each folder before its subfolders, each in name order. With
// `held_open`, a database file that no lock file answers to is looked at
// too (its device and inode, never opened) and reported when it is held.
// Each platform reads its folders its own way (Sources::walk_tree).
using WalkTree = std::function<void(const std::string& root, const WalkOptions& options, WalkSink& sink,
                                    const HeldOpen& held_open)>;

// The same for `folder` alone, without its subfolders.
using ScanFolder = std::function<void(const std::string& folder, WalkSink& sink, const HeldOpen& held_open)>;

// A sink that tells what it skips as warnings, one line each (its paths in
// UTF-8 by `path_text`): a folder that cannot be read (and counts it), a
// lock file without its database, a loop, a file named like a database or a
// lock file that is not a regular file.
class WarningSink : public WalkSink {
  public:
    using PathText = std::function<std::string(std::string_view)>;
    using Warn = std::function<void(const std::string& warning)>;
    WarningSink(PathText path_text, Warn warn) : path_(std::move(path_text)), warn_(std::move(warn)) {}
    void lock_without_database(const std::string& lock_file) override;
    void unreadable(const std::string& folder, const std::string& reason) override;
    void loop(const std::string& link) override;
    void not_regular_file(const std::string& path) override;
    std::size_t unreadable_folders() const { return unreadable_; }

  private:
    PathText path_;
    Warn warn_;
    std::size_t unreadable_ = 0;
};

// The databases in use under `folders`, walked by `walk`, in walk order,
// and how many folders could not be read, warning as WarningSink does.
struct TreeFindings {
    std::vector<std::string> databases;
    std::size_t unreadable_folders = 0;
};
TreeFindings find_databases(const WalkTree& walk, const std::vector<std::string>& folders,
                            const WalkOptions& options, WarningSink::PathText path_text,
                            WarningSink::Warn warn, const HeldOpen& held_open = {});

} // namespace quillmor::ldbusers
