/*
 * Replaces a file by writing the content to a fresh temporary file in the same folder, flushing it
 * to disk and renaming it over `path`, so readers see either the old file or the whole new one.
 * The temporary file is removed on every failure. The result is empty on success, or otherwise the
 * system's message for the error.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "ldbusers/base/paths.h"
#include "ldbusers/modes/platform_half.h"

namespace quillmor::ldbusers {

std::string write_replacing(const std::string& path, std::string_view content) {
    const auto [folder, name] = split_path(path);
    std::string temp = folder + "." + name + ".XXXXXX";
    std::vector<char> buffer(temp.begin(), temp.end());
    buffer.push_back('\0');
    // mkstemp fills in the X's and creates the file with mode 0600, hence the fchmod below.
    const int fd = mkstemp(buffer.data());
    if (fd < 0)
        return std::strerror(errno);
    temp = buffer.data();
    const auto fail = [&](int code) {
        close(fd);
        unlink(temp.c_str());
        return std::string(std::strerror(code));
    };
    // As a file made by open(): readable by all but for the umask.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0)
        return fail(errno);
    // write may take less than was asked, so the loop goes on from where it stopped.
    for (std::size_t done = 0; done < content.size();) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(errno);
        done += static_cast<std::size_t>(n);
    }
    // The data is flushed to disk before the rename.
    if (fsync(fd) != 0)
        return fail(errno);
    // On a failed close the descriptor is already gone, so only the file is removed; fail() would
    // close it a second time.
    if (close(fd) != 0) {
        const int code = errno;
        unlink(temp.c_str());
        return std::strerror(code);
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        const int code = errno;
        unlink(temp.c_str());
        return std::strerror(code);
    }
    return {};
}

} // namespace quillmor::ldbusers
