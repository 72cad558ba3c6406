// Windows: another process's handles cannot be counted without privileges
// that an administrator's console does not have, so their number is not
// known here; an open that shares nothing shows as a sharing violation.
#include "ldbusers/open_handles.h"

#include <windows.h>

#include "win/unique_handle.h"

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

bool open_files_visible(SambaLookup&) {
    return false;
}

bool held_open(std::uint64_t, std::uint64_t, SambaLookup&) {
    return false;
}

std::optional<bool> open_exclusively(const std::string& database) {
    const quillmor::win::UniqueFile file(CreateFileA(database.c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file)
        return false;
    if (GetLastError() == ERROR_SHARING_VIOLATION)
        return true;
    return std::nullopt;
}

} // namespace quillmor::ldbusers
