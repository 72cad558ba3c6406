#include "ldbusers/file_failure.h"

#include <cerrno>
#include <cstring>

#include "ldbusers/open_retrying_posix.h"

namespace quillmor::ldbusers {

std::string open_failure(const std::string& path) {
    const UniqueFd fd = open_for_reading(path.c_str());
    return fd ? std::string() : std::string(std::strerror(errno));
}

} // namespace quillmor::ldbusers
