// A file server's tree of databases for the tests: nested folders, names
// with blanks and 8-bit letters, both kinds of lock file, a lock file whose
// database is named in other letters, other files of a database's name, and
// a lock file without its database.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quillmor::ldbusers_test {

#ifdef _WIN32
inline constexpr char kSep = '\\';
#else
inline constexpr char kSep = '/';
#endif

// Writes `bytes` to `relative_path` ('/' between folders) under `root`,
// making its folders.
void put(const std::string& root, const std::string& relative_path, const std::vector<std::uint8_t>& bytes);

// A database of the older format, one of the newer, and a lock file
// recording one computer, ACCOUNTS-PC.
std::vector<std::uint8_t> older_database();
std::vector<std::uint8_t> newer_database();
std::vector<std::uint8_t> one_user_lock_file();

// The tree, in a scratch folder `name` (in a folder that every account may
// reach when `reachable`, Linux); gives its root.
std::string make_tree(const std::string& name, bool reachable = false);

// What a walk of it finds, in walk order: "database DB | LOCK" and "alone
// LOCK", paths from the root with '/'. The lock file named in other letters
// than its database, with no exact-case twin, is its database's.
extern const std::vector<std::string> kTreeFinds;

} // namespace quillmor::ldbusers_test
