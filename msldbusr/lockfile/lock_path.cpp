#include "lock_path.h"

#include <algorithm>
#include <cctype>

namespace quillmor::lockfile {

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::optional<std::string> lock_file_path(std::string_view database) {
    if (database.empty())
        return std::nullopt;
    const std::size_t name_start = [&] {
        const auto sep = database.find_last_of("\\/");
        return sep == std::string_view::npos ? std::size_t{0} : sep + 1;
    }();
    const std::string_view name = database.substr(name_start);
    if (name.empty())
        return std::nullopt;

    const auto dot = name.find_last_of('.');
    const bool has_extension = dot != std::string_view::npos;
    const std::string_view extension = has_extension ? name.substr(dot) : std::string_view{};
    const std::string_view stem =
        database.substr(0, has_extension ? name_start + dot : database.size());

    const bool newer =
        same_ignoring_case(extension, ".accdb") || same_ignoring_case(extension, ".accde");
    return std::string(stem) + (newer ? ".laccdb" : ".ldb");
}

} // namespace quillmor::lockfile
