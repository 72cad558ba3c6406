/*
 * Derives lock-file paths from a database path by cutting off the file name's extension and
 * putting ".ldb" or ".laccdb" in its place. Both path functions go through split, so they fail on
 * the same inputs. lock_file_candidates puts the extension's name first and adds the format's name
 * only when it differs.
 */
#include "msldbusr/lockfile/lock_path.h"

#include <algorithm>
#include <cctype>

namespace quillmor::lockfile {

namespace {

// Each byte goes through tolower after a cast to unsigned char, since tolower of a negative char
// is undefined; the sizes must match, so ".ACCDB" equals ".accdb" but ".accdbx" does not.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

struct SplitName {
    std::string_view stem;      // the whole path without the file's extension
    std::string_view extension; // ".mdb", or empty
};

std::optional<SplitName> split(std::string_view database) {
    if (database.empty())
        return std::nullopt;
    // Only the last '\' or '/' ends the folder part, and the dot is then searched in the name
    // alone, so the dot in "c:\my.data\db" is never taken as an extension.
    const std::size_t name_start = [&] {
        const auto sep = database.find_last_of("\\/");
        return sep == std::string_view::npos ? std::size_t{0} : sep + 1;
    }();
    const std::string_view name = database.substr(name_start);
    // A path such as "c:\data\" leaves an empty name here and names no file.
    if (name.empty())
        return std::nullopt;
    // The last dot wins: "a.b.mdb" gives ".mdb".
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos)
        return SplitName{database, {}};
    // The dot is counted within the name, so the stem ends at name_start + dot: for "c:\db\a.mdb",
    // 6 + 1 gives "c:\db\a".
    return SplitName{database.substr(0, name_start + dot), name.substr(dot)};
}

constexpr std::string_view kOlderLock = ".ldb";
constexpr std::string_view kNewerLock = ".laccdb";

} // namespace

std::optional<std::string> lock_file_path(std::string_view database) {
    const auto parts = split(database);
    if (!parts)
        return std::nullopt;
    // Only these two extensions give the newer name; an empty extension gives ".ldb".
    const bool newer = same_ignoring_case(parts->extension, ".accdb") ||
                       same_ignoring_case(parts->extension, ".accde");
    return std::string(parts->stem) + std::string(newer ? kNewerLock : kOlderLock);
}

std::optional<std::string> lock_file_path_for_format(std::string_view database,
                                                     DatabaseFormat format) {
    const auto parts = split(database);
    if (!parts)
        return std::nullopt;
    return std::string(parts->stem) +
           std::string(format == DatabaseFormat::Newer ? kNewerLock : kOlderLock);
}

// Both calls split the same path, so by_format exists whenever by_extension does; "x.mdb" in the
// Newer format gives "x.ldb" then "x.laccdb", but in Jet4 only "x.ldb".
std::vector<std::string> lock_file_candidates(std::string_view database, DatabaseFormat format) {
    std::vector<std::string> paths;
    const auto by_extension = lock_file_path(database);
    if (!by_extension)
        return paths;
    paths.push_back(*by_extension);
    const auto by_format = lock_file_path_for_format(database, format);
    if (by_format && *by_format != *by_extension)
        paths.push_back(*by_format);
    return paths;
}

} // namespace quillmor::lockfile
