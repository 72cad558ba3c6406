// Opening a file for reading without ever blocking on a client's oplock or
// lease. With Samba's `kernel oplocks = yes` the kernel holds a lease on a
// file for the client; an O_NONBLOCK open then fails with EWOULDBLOCK and
// starts the break, which Samba passes on to the client. The open is tried
// again, without blocking, until the client has answered or the bound has
// passed. Linux.
#pragma once

#include <chrono>

#include "ldbusers/base/oplock_answer.h"
#include "ldbusers/posix/unique_fd_posix.h"

namespace quillmor::ldbusers {

inline constexpr std::chrono::milliseconds kLeaseBreakBound{kOplockAnswerSeconds * 1000};

// open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY), tried again while
// it fails with EAGAIN/EWOULDBLOCK until `bound` has passed. On failure the
// descriptor is empty and errno says why (EWOULDBLOCK when the bound ran out).
UniqueFd open_for_reading(const char* path, std::chrono::milliseconds bound = kLeaseBreakBound);

} // namespace quillmor::ldbusers
