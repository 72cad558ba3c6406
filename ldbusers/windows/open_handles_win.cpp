// Windows: another process's handles cannot be counted without privileges
// that an administrator's console does not have, so their number is not
// known here; an open that shares nothing shows as a sharing violation of
// the reading's own open.
#include "ldbusers/modes/platform_half.h"

namespace quillmor::ldbusers {

namespace {

class NoSnapshot final : public OpenFilesSnapshot {
  public:
    std::optional<OpenHandles> of(const std::string&, const std::string&) const override {
        return std::nullopt;
    }
    bool visible() const override { return false; }
    bool held_open(std::uint64_t, std::uint64_t) const override { return false; }
};

} // namespace

std::unique_ptr<const OpenFilesSnapshot> open_files_snapshot(const std::string&) {
    return std::make_unique<NoSnapshot>();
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
