// Where a database's lock file lies: beside it, with the same base name, and
// an extension that the database's own extension or, failing that, its format
// gives.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msldbusr/lockfile/header_page.h"

namespace quillmor::lockfile {

// The lock file that the database's extension names: ".laccdb" for ".accdb"
// and ".accde" (any letter case), ".ldb" for every other database, ".mdb",
// ".mde" and ".mda" among them, its extension replaced (or added when it has
// none). Both '\' and '/' end a folder name. Nothing for an empty path or one
// that ends in a folder separator, which names no file.
std::optional<std::string> lock_file_path(std::string_view database);

// The lock file that the database's format names: ".laccdb" for version 2 and
// above, ".ldb" below, in place of the extension as above. Nothing where
// lock_file_path gives nothing.
std::optional<std::string> lock_file_path_for_format(std::string_view database,
                                                     DatabaseFormat format);

// The lock-file paths to look for, in order: the extension's name, then the
// format's name when it differs. The first that exists is the lock file; a
// later one is looked for only when the earlier does not exist (one that
// exists but cannot be read is an error, not a reason to look further). Empty
// where lock_file_path gives nothing.
std::vector<std::string> lock_file_candidates(std::string_view database, DatabaseFormat format);

} // namespace quillmor::lockfile
