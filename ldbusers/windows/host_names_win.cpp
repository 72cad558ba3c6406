#include "ldbusers/windows/platform_win.h"

namespace quillmor::ldbusers {

std::optional<std::string> host_name_of(const std::string&) {
    return std::nullopt;
}

} // namespace quillmor::ldbusers
