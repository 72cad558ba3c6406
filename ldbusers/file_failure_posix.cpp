#include "ldbusers/file_failure.h"

#include <cerrno>
#include <cstring>

#include "ldbusers/open_retrying.h"

namespace quillmor::ldbusers {

std::string open_failure(const std::string& path) {
    // The reading's own open has waited for a client's answer to an oplock
    // break already: the bound is not spent twice.
    const UniqueFd fd = open_for_reading(path.c_str(), std::chrono::milliseconds(0));
    if (fd)
        return {};
    if (errno == EWOULDBLOCK || errno == EAGAIN)
        return oplock_unanswered(path);
    return std::strerror(errno);
}

} // namespace quillmor::ldbusers
