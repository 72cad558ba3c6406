// Windows: another process's handles cannot be counted without privileges
// that an administrator's console does not have, so their number is not
// known here; an open that shares nothing shows as a sharing violation of
// the reading's own open.
#include "ldbusers/model/open_handles.h"

namespace quillmor::ldbusers {

struct OpenFilesSnapshot::Sources {};

OpenFilesSnapshot::OpenFilesSnapshot(std::string) : sources_(std::make_unique<Sources>()) {}

OpenFilesSnapshot OpenFilesSnapshot::processes_only() {
    return OpenFilesSnapshot();
}

OpenFilesSnapshot OpenFilesSnapshot::with_samba_view(SambaView) {
    return OpenFilesSnapshot();
}

OpenFilesSnapshot::OpenFilesSnapshot(OpenFilesSnapshot&&) noexcept = default;
OpenFilesSnapshot& OpenFilesSnapshot::operator=(OpenFilesSnapshot&&) noexcept = default;
OpenFilesSnapshot::~OpenFilesSnapshot() = default;

std::optional<OpenHandles> OpenFilesSnapshot::of(const std::string&, const std::string&) const {
    return std::nullopt;
}

bool OpenFilesSnapshot::visible() const {
    return false;
}

std::vector<BlindSpot> OpenFilesSnapshot::blind_spots() const {
    return {};
}

bool OpenFilesSnapshot::held_open(std::uint64_t, std::uint64_t) const {
    return false;
}

bool open_handles_countable() {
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
