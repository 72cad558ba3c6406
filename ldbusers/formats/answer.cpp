#include "ldbusers/formats/answer.h"

#include <cerrno>
#include <cstring>

namespace quillmor::ldbusers {

namespace {

// Flushes `stream`; "" when everything written to it so far went out, else
// the system's reason ("No space left on device", "Broken pipe"): errno as
// the failed write left it, so errno is cleared before writing.
std::string write_failure(std::FILE* stream) {
    if (std::fflush(stream) == 0 && !std::ferror(stream))
        return {};
    const int e = errno;
    return e != 0 ? std::string(std::strerror(e)) : std::string("write error");
}

} // namespace

bool Answer::write(std::string_view text) {
    if (failed_)
        return false;
    errno = 0;
    if (put_)
        put_(stdout, text);
    else
        std::fwrite(text.data(), 1, text.size(), stdout);
    if (const std::string why = write_failure(stdout); !why.empty())
        failed("the answer to standard output", why);
    return !failed_;
}

void Answer::failed(const std::string& where, const std::string& why) {
    if (!failed_)
        say_("cannot write " + where + ": " + why);
    failed_ = true;
}

} // namespace quillmor::ldbusers
