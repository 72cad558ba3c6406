/*
 * Starts programs with posix_spawn and talks to them through pipes, with a deadline on every wait.
 * run polls a child's output and error pipes together until both close or time runs out, then
 * reaps it. Child keeps its end of each pipe in Impl, buffers partial reads in pending_ until a
 * whole line is there, and finish closes the child's input before reaping it. Scratch and
 * reachable folders are made on demand, and the reachable ones hang under a single root that a
 * global object deletes when the program ends.
 */
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <utility>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/ldbusers/support.h"

// The test's own environment, which environment_with copies for each spawned program.
extern char** environ;

namespace quillmor::ldbusers_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// A test writes to helpers that may have died; that must fail the write,
// not end the test.
const bool kNoSigpipe = [] {
    // This runs during static initialisation, before any test. A signal set to ignored stays
    // ignored across exec, so spawned programs ignore SIGPIPE too.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

// Owns both ends of a pipe, made close-on-exec so children get only the ends that spawn duplicates
// onto their standard streams. take_read and take_write hand an end out, and the destructor then
// leaves it open.
class Pipe {
  public:
    Pipe() {
        if (pipe2(fds_, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2");
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        close_read();
        close_write();
    }
    int read_end() const { return fds_[0]; }
    int write_end() const { return fds_[1]; }
    void close_read() { close_one(0); }
    void close_write() { close_one(1); }
    int take_read() { return std::exchange(fds_[0], -1); }
    int take_write() { return std::exchange(fds_[1], -1); }

  private:
    // Resetting to -1 makes a second close, or the destructor after an explicit close, do nothing.
    void close_one(int i) {
        if (fds_[i] >= 0)
            close(fds_[i]);
        fds_[i] = -1;
    }
    int fds_[2] = {-1, -1};
};

// Entries in env replace same-named ones and new names go at the end. With LANG=en and PATH=/bin
// set and env {"LANG=C"}, the result is PATH=/bin, LANG=C.
std::vector<std::string> environment_with(const std::vector<std::string>& env) {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& o : env)
            replaced = replaced || o.substr(0, o.find('=')) == name;
        if (!replaced)
            out.push_back(entry);
    }
    out.insert(out.end(), env.begin(), env.end());
    return out;
}

// The pointers point into strings, so the vector must stay alive and unresized until posix_spawn
// returns. The trailing nullptr ends argv or envp.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Starts `program`; `in`, `out`, `err` become its standard streams (-1:
// /dev/null for input, the test's own for output).
pid_t spawn(const std::string& program, const std::vector<std::string>& args,
            const std::string& folder, const std::vector<std::string>& env, int in, int out,
            int err) {
    // The child gets the file actions in order: standard streams first, then the change of folder.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in >= 0)
        posix_spawn_file_actions_adddup2(&actions, in, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (out >= 0)
        posix_spawn_file_actions_adddup2(&actions, out, 1);
    if (err >= 0)
        posix_spawn_file_actions_adddup2(&actions, err, 2);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    std::vector<std::string> argv_strings{program};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<std::string> env_strings = environment_with(env);
    auto argv = pointers(argv_strings);
    auto envp = pointers(env_strings);
    pid_t pid = -1;
    // posix_spawn does not search PATH here, so program must be a path. argv[0] is that same path.
    const int r = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return r == 0 ? pid : -1;
}

// Clamped at zero, because poll with a negative timeout would wait forever.
int milliseconds_left(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The exit code of `pid`, waiting until `deadline`; -1 (after killing it)
// when it has not ended by then.
int reap(pid_t pid, Clock::time_point deadline) {
    for (;;) {
        int status = 0;
        // WNOHANG returns 0 while the child still runs, so the loop checks the deadline and sleeps
        // instead of blocking.
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (r < 0 && errno != EINTR)
            return -1;
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        // A bounded wait for the exit itself: no signal fd is worth it here.
        usleep(2000);
    }
}

} // namespace

std::string program_folder() {
    // Linux-specific: /proc/self/exe names the running test binary.
    return fs::read_symlink("/proc/self/exe").parent_path().string() + "/";
}

std::string ldbusers_program() {
    return program_folder() + "ldbusers";
}

Result run(const std::string& program, const std::vector<std::string>& args,
           const std::string& folder, int timeout_ms, const std::vector<std::string>& env) {
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::milliseconds(timeout_ms);
    Pipe out, err;
    Result result;
    // Standard input is /dev/null, so a program that reads it sees end of file at once.
    const pid_t pid = spawn(program, args, folder, env, -1, out.write_end(), err.write_end());
    if (pid < 0) {
        result.err = "cannot start " + program;
        return result;
    }
    // The parent must drop its copies of the write ends, or the pipes never report end of file and
    // the loop runs to the deadline.
    out.close_write();
    err.close_write();
    // Both streams are polled together, so a child that fills one pipe cannot stall while the test
    // waits on the other.
    pollfd fds[2] = {{out.read_end(), POLLIN, 0}, {err.read_end(), POLLIN, 0}};
    std::string* into[2] = {&result.out, &result.err};
    int open_streams = 2;
    while (open_streams > 0 && Clock::now() < deadline) {
        if (poll(fds, 2, milliseconds_left(deadline)) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                into[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                fds[i].fd = -1;
                --open_streams;
            }
        }
    }
    // If the loop ended at the deadline, reap kills the child at once, because the deadline has
    // already passed.
    result.code = reap(pid, deadline);
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

// to_child writes the child's standard input and from_child reads its standard output; each is -1
// once closed or never opened.
struct Child::Impl {
    pid_t pid = -1;
    int to_child = -1;
    int from_child = -1;
};

Child::Child(const std::string& program, const std::vector<std::string>& args)
    : impl_(new Impl) {
    Pipe in, out;
    // Standard error is passed as -1, so the helper writes errors to the test's own stream.
    impl_->pid = spawn(program, args, "", {}, in.read_end(), out.write_end(), -1);
    if (impl_->pid < 0)
        return;
    // The child's ends close with the Pipe objects here, so the parent holds only its own two
    // ends. On a failed spawn, both fds in Impl stay -1.
    impl_->to_child = in.take_write();
    impl_->from_child = out.take_read();
}

Child::~Child() {
    // finish closes the child's input, which gives the helper its end of file, and then waits up
    // to five seconds.
    if (impl_->pid > 0 && finish(5000) == -1 && impl_->pid > 0) {
        kill(impl_->pid, SIGKILL);
        waitpid(impl_->pid, nullptr, 0);
    }
    if (impl_->to_child >= 0)
        close(impl_->to_child);
    if (impl_->from_child >= 0)
        close(impl_->from_child);
    delete impl_;
}

bool Child::started() const {
    return impl_->pid > 0;
}

bool Child::next_line(std::string& line, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Lines already buffered come first, so several lines from one read are returned one per
        // call.
        if (pending_.take(line))
            return true;
        if (impl_->from_child < 0)
            return false;
        pollfd fd{impl_->from_child, POLLIN, 0};
        // The deadline covers the whole call, so a line that arrives in pieces shares a single
        // timeout.
        const int r = poll(&fd, 1, milliseconds_left(deadline));
        if (r == 0)
            return false;
        if (r < 0 && errno == EINTR)
            continue;
        char buffer[512];
        const ssize_t n = read(impl_->from_child, buffer, sizeof buffer);
        // End of file or a read error returns false, and any partial line stays in pending_.
        if (n <= 0)
            return false;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

bool Child::send(const std::string& line) {
    const std::string text = line + "\n";
    // A single write; a short one counts as failure, and a dead child makes the write fail because
    // SIGPIPE is ignored.
    return impl_->to_child >= 0 &&
           write(impl_->to_child, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

bool Child::command(const std::string& line, const std::string& expect) {
    std::string answer;
    // Exactly one line is read, and any answer other than expect fails.
    return send(line) && next_line(answer) && answer == expect;
}

int Child::finish(int timeout_ms) {
    if (impl_->pid <= 0)
        return -1;
    // Closing the input first tells the helper to end; waiting without it could reach the
    // deadline.
    if (impl_->to_child >= 0) {
        close(impl_->to_child);
        impl_->to_child = -1;
    }
    const int code = reap(impl_->pid, Clock::now() + std::chrono::milliseconds(timeout_ms));
    // pid becomes -1 even after a timeout, so later calls return -1 without waiting.
    impl_->pid = -1;
    return code;
}

std::string scratch_folder(const std::string& name) {
    // QUILLMOR_TEST_TMP, when set, replaces the system's temporary folder as the root.
    const char* root = std::getenv("QUILLMOR_TEST_TMP");
    const fs::path folder = fs::path(root ? root : fs::temp_directory_path().string()) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder.string();
}

namespace {

// The test program's own folder under the system's temporary folder, made
// on first use and removed with all it holds when the program ends.
class ReachableRoot {
  public:
    const std::string& path() {
        if (path_.empty()) {
            std::string pattern = (fs::temp_directory_path() / "quillmor-ldbusers-XXXXXX").string();
            if (!mkdtemp(pattern.data()))
                throw std::runtime_error("mkdtemp " + pattern + ": " + std::strerror(errno));
            path_ = pattern;
            fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
        }
        return path_;
    }
    ~ReachableRoot() {
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }

  private:
    std::string path_;
};

// Destroyed at normal program exit, which removes the whole tree; errors are ignored there.
ReachableRoot g_reachable;

} // namespace

std::string reachable_folder(const std::string& name) {
    const fs::path folder = fs::path(g_reachable.path()) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    // Set explicitly, because create_directories applies the umask.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    return folder.string();
}

std::string reachable_ldbusers() {
    const fs::path copy = fs::path(g_reachable.path()) / "ldbusers";
    // The binary is copied once per run, and later calls reuse the copy.
    if (!fs::exists(copy)) {
        fs::copy_file(ldbusers_program(), copy);
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read |
                                  fs::perms::others_exec);
    }
    return copy.string();
}

std::string in_folder(const std::string& folder, const std::string& file) {
    // A plain join, so a folder that already ends in / gives a doubled separator.
    return folder + "/" + file;
}

std::string lines(const std::string& expected) {
    // Text lines on Linux already end in "\n", so the text is unchanged.
    return expected;
}

bool opens_counted() {
    // Only an effective user id of 0 counts opens.
    return geteuid() == 0;
}

std::string reason_absent() {
    // strerror(ENOENT) is the same text the C library gives ldbusers for a missing file.
    return std::string(std::strerror(ENOENT)) + ": ";
}

} // namespace quillmor::ldbusers_test
