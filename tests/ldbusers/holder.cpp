// ldbusers_testhold: a client of a lock file in a process of its own, for
// the tests of ldbusers. It holds user locks as a connected client does, or
// keeps taking and releasing free ones as a client that is connecting does.
//
//   ldbusers_testhold hold LOCKFILE [SLOT...]
//       takes the user locks of those slots, prints "ready", then obeys lines
//       on standard input: "hold N" ("held N"), "release N" ("released N"),
//       "stop" (or the end of input) ends it; a refusal is "failed ...".
//   ldbusers_testhold hold-ofd LOCKFILE [SLOT...]  (Linux)
//       the same with open-file-description locks (F_OFD_SETLK), as Samba
//       takes them for its Windows clients.
//   ldbusers_testhold churn LOCKFILE SLOT...
//       prints "ready" and, until "stop" arrives, takes each slot's lock
//       without waiting and releases it at once, round after round; a line
//       "count" is answered "rounds R failures F" (F: attempts that found a
//       lock busy), and so is "stop" before it ends.
//   ldbusers_testhold hold-shared LOCKFILE [SLOT...]
//       the same with shared locks (F_RDLCK; LockFileEx without
//       LOCKFILE_EXCLUSIVE_LOCK), which a test with a shared lock would
//       not see.
//   ldbusers_testhold alone DATABASE
//       opens the file read/write sharing nothing (an exclusive open, as the
//       engine makes one without a lock file), prints "ready" and keeps it
//       open until the end of its input.
//   ldbusers_testhold lease FILE  (Linux)
//       takes a write lease on the file (F_SETLEASE F_WRLCK, as Samba's
//       kernel oplocks do for a client), prints "ready" and never answers
//       its break: it ignores SIGIO and keeps the lease until the end of
//       its input, or until the kernel takes it after lease-break-time.
//
// Linux: POSIX record locks (fcntl F_SETLK); Windows: LockFileEx.
#include <atomic>
#include <cstdint>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "msldbusr/lockfile/fixture_commands.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr std::uint64_t kUserLockBase = 0x10000000;

#ifdef _WIN32
class ClientFile {
  public:
    ClientFile(const std::string& path, bool, bool alone = false, bool shared = false)
        : shared_(shared), h_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                         alone ? 0 : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ClientFile(const ClientFile&) = delete;
    ClientFile& operator=(const ClientFile&) = delete;
    ~ClientFile() {
        if (ok())
            CloseHandle(h_);
    }
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
    bool take(int slot) {
        OVERLAPPED at = where(slot);
        return LockFileEx(h_, (shared_ ? 0 : LOCKFILE_EXCLUSIVE_LOCK) | LOCKFILE_FAIL_IMMEDIATELY,
                          0, 1, 0, &at);
    }
    bool release(int slot) {
        OVERLAPPED at = where(slot);
        return UnlockFileEx(h_, 0, 1, 0, &at);
    }

  private:
    static OVERLAPPED where(int slot) {
        const std::uint64_t offset = kUserLockBase + static_cast<std::uint64_t>(slot);
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        return at;
    }
    bool shared_;
    HANDLE h_;
};
#else
class ClientFile {
  public:
    ClientFile(const std::string& path, bool ofd, bool = false, bool shared = false)
        : fd_(open(path.c_str(), O_RDWR | O_CLOEXEC)), ofd_(ofd), shared_(shared) {}
    ClientFile(const ClientFile&) = delete;
    ClientFile& operator=(const ClientFile&) = delete;
    ~ClientFile() {
        if (ok())
            close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    bool take(int slot) { return set(slot, shared_ ? F_RDLCK : F_WRLCK); }
    int fd() const { return fd_; }
    bool release(int slot) { return set(slot, F_UNLCK); }

  private:
    bool set(int slot, short type) {
        struct flock fl {};
        fl.l_type = type;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(kUserLockBase + static_cast<std::uint64_t>(slot));
        fl.l_len = 1;
        return fcntl(fd_, ofd_ ? F_OFD_SETLK : F_SETLK, &fl) == 0; // fails at once when busy
    }
    int fd_;
    bool ofd_;
    bool shared_;
};
#endif

int hold(ClientFile& file, std::vector<int> slots) {
    std::set<int> held;
    for (int slot : slots) {
        if (!file.take(slot)) {
            std::cout << "failed hold " << slot << std::endl;
            return 1;
        }
        held.insert(slot);
    }
    quillmor::lockfile::serve_lock_commands(
        std::cin, std::cout,
        [&](int slot) { return !held.count(slot) && file.take(slot) && held.insert(slot).second; },
        [&](int slot) { return held.erase(slot) == 1 && file.release(slot); });
    for (int slot : held)
        file.release(slot);
    return 0;
}

int churn(ClientFile& file, const std::vector<int>& slots) {
    std::atomic<bool> stop{false};
    std::atomic<long> rounds{0};
    std::atomic<long> failures{0};
    std::thread worker([&] {
        while (!stop) {
            for (int slot : slots) {
                if (file.take(slot))
                    file.release(slot);
                else
                    ++failures;
            }
            ++rounds;
        }
    });
    // "ready" once a whole round has been made, so that the loop is known to run.
    while (rounds == 0)
        std::this_thread::yield();
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line) && line.rfind("stop", 0) != 0) {
        if (line.rfind("count", 0) == 0)
            std::cout << "rounds " << rounds << " failures " << failures << std::endl;
    }
    stop = true;
    worker.join();
    std::cout << "rounds " << rounds << " failures " << failures << std::endl;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 2 || (args[0] != "hold" && args[0] != "hold-ofd" && args[0] != "churn" &&
                            args[0] != "alone" && args[0] != "hold-shared" && args[0] != "lease")) {
        std::cerr << "usage: ldbusers_testhold hold|hold-ofd|hold-shared|churn|alone|lease FILE "
                     "[SLOT...]\n";
        return 2;
    }
    std::vector<int> slots;
    for (std::size_t i = 2; i < args.size(); ++i)
        slots.push_back(std::stoi(args[i]));
    ClientFile file(args[1], args[0] == "hold-ofd", args[0] == "alone", args[0] == "hold-shared");
    if (!file.ok()) {
        std::cout << "failed open " << args[1] << std::endl;
        return 1;
    }
#ifndef _WIN32
    if (args[0] == "lease") {
        // The break's signal would end the process: it is ignored, and the
        // break never answered.
        std::signal(SIGIO, SIG_IGN);
        if (fcntl(file.fd(), F_SETLEASE, F_WRLCK) != 0) {
            std::cout << "failed lease " << std::strerror(errno) << std::endl;
            return 1;
        }
        std::cout << "ready" << std::endl;
        std::string line;
        while (std::getline(std::cin, line) && line.rfind("stop", 0) != 0) {
        }
        return 0;
    }
#endif
    if (args[0] == "alone") {
        std::cout << "ready" << std::endl;
        std::string line;
        while (std::getline(std::cin, line) && line.rfind("stop", 0) != 0) {
        }
        return 0;
    }
    return args[0] == "churn" ? churn(file, slots) : hold(file, slots);
}
