/*
 * Splits and joins paths on kPlatform's separator characters, without touching the file system.
 */
#include "ldbusers/base/paths.h"

#include "ldbusers/base/platform.h"

namespace quillmor::ldbusers {

std::string join_path(std::string_view folder, std::string_view name) {
    std::string path(folder);
    const std::string_view separators = kPlatform.path_separators;
    // An empty folder gets no separator, so join_path("", "x") is "x"; "a/" and "b" give "a/b".
    if (!path.empty() && separators.find(path.back()) == std::string_view::npos)
        path += separators.front();
    path += name;
    return path;
}

PathParts split_path(std::string_view path) {
    const auto sep = path.find_last_of(kPlatform.path_separators);
    if (sep == std::string_view::npos)
        return {std::string(), std::string(path)};
    return {std::string(path.substr(0, sep + 1)), std::string(path.substr(sep + 1))};
}

std::string folder_of(std::string_view path) {
    const auto sep = path.find_last_of(kPlatform.path_separators);
    if (sep == std::string_view::npos)
        return ".";
    // A separator at index 0 is kept, so "/x.mdb" gives "/"; "a/b/c" gives "a/b", without
    // split_path's trailing separator.
    return std::string(path.substr(0, sep == 0 ? 1 : sep));
}

} // namespace quillmor::ldbusers
