/*
 * Windows: no address is turned into a host name; every lookup yields nothing.
 */
#include "ldbusers/modes/platform_half.h"

namespace quillmor::ldbusers {

std::optional<std::string> host_name_of(const std::string&) {
    return std::nullopt;
}

} // namespace quillmor::ldbusers
