// Paths taken apart and put together by the platform's separators
// (platform.h): the one place that knows them. Platform-free.
#pragma once

#include <string>
#include <string_view>

namespace quillmor::ldbusers {

// `folder` and `name` joined by the platform's separator (none added after
// one that ends `folder`).
std::string join_path(std::string_view folder, std::string_view name);

// A path as its folder, with the separator that ends it ("" for a bare
// name), and the name after it: "a/b.mdb" is "a/" and "b.mdb".
struct PathParts {
    std::string folder;
    std::string name;
};
PathParts split_path(std::string_view path);

// The folder that holds `path`: "." for a bare name, the root for a file
// in it ("/x.mdb" is in "/").
std::string folder_of(std::string_view path);

} // namespace quillmor::ldbusers
