// Windows: another process's handles cannot be counted without privileges
// that an administrator's console does not have, so their number is not
// known here; an open that shares nothing shows as a sharing violation of
// the reading's own open.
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

bool open_files_visible(SambaLookup&) {
    return false;
}

bool held_open(std::uint64_t, std::uint64_t, SambaLookup&) {
    return false;
}

std::optional<bool> exclusive_by_sharing(const lockfile::DatabaseReading& reading) {
    using File = lockfile::ReadingFailure::File;
    switch (reading.failure.file) {
    case File::None: // the database opened
        return false;
    case File::Database:
        return reading.failure.held_exclusively ? std::optional(true) : std::nullopt;
    case File::LockFile:
        break;
    }
    return std::nullopt;
}

} // namespace quillmor::ldbusers
