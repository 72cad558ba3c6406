/*
 * Flushes the stream; on failure returns errno's text, or "write error" when errno is zero.
 */
#include "ldbusers/formats/output_failure.h"

#include <cerrno>
#include <cstring>

namespace quillmor::ldbusers {

std::string output_failure(std::FILE* stream) {
    if (std::fflush(stream) == 0 && !std::ferror(stream))
        return {};
    const int e = errno;
    return e != 0 ? std::string(std::strerror(e)) : std::string("write error");
}

} // namespace quillmor::ldbusers
