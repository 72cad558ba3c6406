#include "ldbusers/posix/open_retrying_posix.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>

#include <algorithm>

namespace quillmor::ldbusers {

UniqueFd open_for_reading(const char* path, std::chrono::milliseconds bound) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + bound;
    // A client usually answers a break within a few milliseconds; the pause
    // grows from 1 ms so that a quick answer is met quickly.
    std::chrono::milliseconds pause{1};
    for (;;) {
        UniqueFd fd(open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (fd || (errno != EAGAIN && errno != EWOULDBLOCK))
            return fd;
        const auto now = Clock::now();
        if (now >= deadline) {
            errno = EWOULDBLOCK;
            return fd;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        poll(nullptr, 0, static_cast<int>(std::min(pause, left).count()));
        pause = std::min(pause * 2, std::chrono::milliseconds{50});
    }
}

} // namespace quillmor::ldbusers
