// How the 8-bit text of a reading becomes the UTF-8 of an answer: names in
// the code page of --encoding, paths in the system's. Platform-free.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quillmor::ldbusers {

using ToUtf8 = std::function<std::string(std::string_view)>;

struct TextOf {
    ToUtf8 name;
    ToUtf8 path;
};

} // namespace quillmor::ldbusers
