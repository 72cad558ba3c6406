/*
 * Runs a program through posix_spawnp with standard input from /dev/null and its standard output
 * and error on two pipes. Both pipes are read with poll until each reaches end of file or the
 * deadline passes. A program still running at the deadline is killed, and every child is reaped
 * before returning.
 */
#include "ldbusers/posix/program_output.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

#include "ldbusers/posix/unique_fd_posix.h"

extern char** environ;

namespace quillmor::ldbusers {

namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
    UniqueFd read_end, write_end;
    static std::optional<Pipe> make() {
        int fds[2];
        // O_CLOEXEC keeps these descriptors out of the child, except the copies that dup2 places
        // on 1 and 2, since those copies do not carry the flag.
        if (pipe2(fds, O_CLOEXEC) != 0)
            return std::nullopt;
        return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
    }
};

class SpawnActions {
  public:
    SpawnActions() { posix_spawn_file_actions_init(&a_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    ~SpawnActions() { posix_spawn_file_actions_destroy(&a_); }
    posix_spawn_file_actions_t* get() { return &a_; }

  private:
    posix_spawn_file_actions_t a_;
};

int exit_status(pid_t pid, bool block) {
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid, &status, block ? 0 : WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // Only possible with WNOHANG: the child has not exited yet.
        if (r == 0)
            return -2; // still running
        if (errno != EINTR)
            return -1;
    }
}

} // namespace

std::optional<ProgramOutput> run_program(const std::vector<std::string>& argv,
                                         std::chrono::milliseconds timeout, std::size_t limit) {
    if (argv.empty())
        return std::nullopt;
    auto out = Pipe::make();
    auto err = Pipe::make();
    if (!out || !err)
        return std::nullopt;
    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), out->write_end.get(), 1);
    posix_spawn_file_actions_adddup2(actions.get(), err->write_end.get(), 2);
    // The copy is needed because the spawn call takes non-const char*, which a const vector's
    // strings cannot give.
    std::vector<std::string> strings = argv;
    std::vector<char*> args;
    for (std::string& s : strings)
        args.push_back(s.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], actions.get(), nullptr, args.data(), environ) != 0)
        return std::nullopt;
    // The parent's write ends must be closed, or read would never return 0 after the child exits
    // and the loop would run to the deadline.
    out->write_end.reset();
    err->write_end.reset();

    ProgramOutput result;
    const auto deadline = Clock::now() + timeout;
    pollfd fds[2] = {{out->read_end.get(), POLLIN, 0}, {err->read_end.get(), POLLIN, 0}};
    std::string* into[2] = {&result.out, &result.err};
    int open_streams = 2;
    bool late = false;
    while (open_streams > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            late = true;
            break;
        }
        if (poll(fds, 2, static_cast<int>(left)) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP and POLLERR are read too, so that a closed pipe yields read() == 0 and the
            // stream is counted as ended.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[8192];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                // The room left is clamped at zero. With a limit of 10, 8 bytes held and 8192
                // read, 2 are kept. Reading goes on past the limit so that the child never blocks
                // on a full pipe.
                const std::size_t room = limit - std::min(limit, into[i]->size());
                into[i]->append(buffer, std::min(room, static_cast<std::size_t>(n)));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open_streams;
            }
        }
    }
    // Killed only if it is still running, so a child that exited in the meantime is simply reaped
    // below.
    if (late && exit_status(pid, false) == -2)
        kill(pid, SIGKILL);
    const int status = exit_status(pid, true);
    result.status = late ? -1 : status;
    return result;
}

} // namespace quillmor::ldbusers
