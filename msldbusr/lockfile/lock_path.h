// Where a database's lock file lies: beside it, with the same base name.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmor::lockfile {

// ".accdb" and ".accde" databases (any letter case) have a ".laccdb" lock
// file; every other database, ".mdb", ".mde" and ".mda" among them, a ".ldb"
// one, its extension replaced (or added when it has none). Both '\' and '/'
// end a folder name. Nothing for an empty path or one that ends in a folder
// separator, which names no file.
std::optional<std::string> lock_file_path(std::string_view database);

} // namespace quillmor::lockfile
