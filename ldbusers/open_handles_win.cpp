// Windows: another process's handles cannot be counted without privileges
// that an administrator's console does not have, so nothing is known here.
#include "ldbusers/open_handles.h"

namespace quillmor::ldbusers {

const SambaView* SambaLookup::view() {
    return nullptr;
}

std::optional<OpenHandles> open_handles(const std::string&, const std::string&, SambaLookup*) {
    return std::nullopt;
}

std::optional<OpenHandles> open_handles(const std::string&, const std::string&,
                                        const SambaView*) {
    return std::nullopt;
}

} // namespace quillmor::ldbusers
