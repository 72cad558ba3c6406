// A long-running program (ldbusers --watch, say) in a process of its own for
// the tests: its output and its errors read line by line with a deadline
// (both streams drained as they come, so that neither fills its pipe),
// ended by a signal (and killed, if need be, when the owner goes). Linux.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace quillmor::ldbusers_test {

class WatchProcess {
  public:
    // Runs args[0] (looked for on the PATH when it names no folder) with
    // `args`, in `folder` (the test's own when empty), its input empty.
    explicit WatchProcess(std::vector<std::string> args, const std::string& folder = {}) {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        if (pipe2(err, O_CLOEXEC) != 0) {
            close(out[0]);
            close(out[1]);
            return;
        }
        posix_spawn_file_actions_t a;
        posix_spawn_file_actions_init(&a);
        posix_spawn_file_actions_addopen(&a, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&a, out[1], 1);
        posix_spawn_file_actions_adddup2(&a, err[1], 2);
        if (!folder.empty())
            posix_spawn_file_actions_addchdir_np(&a, folder.c_str());
        std::vector<char*> argv;
        for (auto& s : args)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &a, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&a);
        close(out[1]);
        close(err[1]);
        fds_[0] = out[0];
        fds_[1] = err[0];
    }
    WatchProcess(const WatchProcess&) = delete;
    WatchProcess& operator=(const WatchProcess&) = delete;
    ~WatchProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : fds_)
            if (fd >= 0)
                close(fd);
    }
    bool started() const { return pid_ > 0; }

    // The next line of its output; false at the deadline or its end.
    bool line(std::string& l, int timeout_ms = 20000) { return next(0, l, timeout_ms); }
    // The next line of its errors (of those that errors() still holds);
    // false at the deadline or their end.
    bool error_line(std::string& l, int timeout_ms = 20000) { return next(1, l, timeout_ms); }

    // Ends it with `signal`; its exit status (-1 when it does not end within
    // the bound), the rest of its errors in errors().
    int stop(int signal = SIGTERM, int timeout_ms = 10000) {
        if (pid_ <= 0)
            return -1;
        kill(pid_, signal);
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (fds_[0] >= 0 || fds_[1] >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0 || !read_some(static_cast<int>(left)))
                break;
        }
        int status = 0;
        if (waitpid(pid_, &status, fds_[0] < 0 && fds_[1] < 0 ? 0 : WNOHANG) != pid_)
            return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    const std::string& errors() const { return text_[1]; }
    const std::string& rest() const { return text_[0]; }

  private:
    using Clock = std::chrono::steady_clock;
    // The next line of stream `i` (0 its output, 1 its errors).
    bool next(int i, std::string& l, int timeout_ms) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            if (const auto end = text_[i].find('\n'); end != std::string::npos) {
                l = text_[i].substr(0, end);
                text_[i].erase(0, end + 1);
                return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (fds_[i] < 0 || left <= 0 || !read_some(static_cast<int>(left)))
                return false;
        }
    }
    // Reads what either stream has; false at the deadline or when both ended.
    bool read_some(int timeout_ms) {
        pollfd p[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
        if (fds_[0] < 0 && fds_[1] < 0)
            return false;
        if (poll(p, 2, timeout_ms) <= 0)
            return false;
        for (int i = 0; i < 2; ++i) {
            if (fds_[i] < 0 || !(p[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t n = read(fds_[i], buffer, sizeof buffer);
            if (n <= 0) {
                close(fds_[i]);
                fds_[i] = -1;
            } else {
                text_[i].append(buffer, static_cast<std::size_t>(n));
            }
        }
        return true;
    }
    pid_t pid_ = -1;
    int fds_[2] = {-1, -1};
    std::string text_[2];
};

} // namespace quillmor::ldbusers_test
