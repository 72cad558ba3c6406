// Linux: inotify tells at once of lock files (and databases, and folders)
// coming and going in the watched folders; the user locks, which make no
// inotify event, are looked at every interval. SIGINT and SIGTERM arrive
// through a signalfd in the same poll, so that they end the watch at once.
// Where inotify cannot be had (its limits reached), every look walks the
// folders again.
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "ldbusers/posix/unique_fd_posix.h"
#include "ldbusers/linux/platform_linux.h"

namespace quillmor::ldbusers {

namespace {

// SIGINT and SIGTERM held back from the process while the watch runs, and
// read from a descriptor instead.
class Signals {
  public:
    Signals() {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        sigprocmask(SIG_BLOCK, &set_, &old_);
        fd_ = signalfd(-1, &set_, SFD_CLOEXEC | SFD_NONBLOCK);
    }
    Signals(const Signals&) = delete;
    Signals& operator=(const Signals&) = delete;
    ~Signals() {
        // The signals that came are taken, so that none is delivered when
        // the mask goes back.
        signalfd_siginfo info{};
        while (fd_ >= 0 && read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        if (fd_ >= 0)
            close(fd_);
        sigprocmask(SIG_SETMASK, &old_, nullptr);
    }
    int fd() const { return fd_; }

  private:
    sigset_t set_{};
    sigset_t old_{};
    int fd_ = -1;
};

constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

using Clock = std::chrono::steady_clock;

} // namespace

WatchEnd watch_loop(Watcher& watcher, const WatchOptions& options, const WatchOutput& output) {
    // Each look allocates and frees the same few megabytes (the records of
    // every lock file, as the answers take them): the memory freed is kept
    // for the next look rather than handed back to the system and asked for
    // again, a pair of brk calls a look whose shrinking flushes every
    // processor's TLB.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    mallopt(M_TOP_PAD, 4 << 20);
    Signals signals;
    if (signals.fd() < 0) {
        output.warn(std::string("cannot wait for signals: ") + std::strerror(errno));
        return WatchEnd::CannotWait;
    }
    const auto polling = [&](const std::string& why) {
        char interval[32];
        std::snprintf(interval, sizeof interval, "%g", options.interval);
        output.warn(why + "; looking for lock files every " + interval + " s instead");
    };
    UniqueFd notes(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!notes)
        polling(std::string("cannot watch folders for changes (inotify: ") + std::strerror(errno) + ")");

    struct Watched {
        std::string path;
        bool in_tree = false; // under a folder given to walk, rather than a named database's
    };
    std::map<int, Watched> watched;
    std::set<std::string> unwatched; // folders whose watch could not be placed
    const auto add = [&](std::map<int, Watched>& into, const std::string& folder, bool in_tree) {
        if (!notes)
            return;
        const int wd = inotify_add_watch(notes.get(), folder.c_str(), kFolderEvents);
        if (wd >= 0) {
            into[wd] = Watched{folder, in_tree || into[wd].in_tree};
            return;
        }
        if (errno == ENOSPC || errno == ENOMEM) {
            polling("too many folders to watch for changes (the system's limit of inotify "
                    "watches, fs.inotify.max_user_watches)");
            notes.reset();
            into.clear();
            return;
        }
        unwatched.insert(folder);
    };
    // Walks every folder again and places a watch on each, removing those
    // of folders no longer there.
    const auto walk = [&] {
        std::map<int, Watched> now;
        unwatched.clear();
        watcher.walk([&](const std::string& folder) { add(now, folder, true); });
        for (const std::string& folder : watcher.database_folders())
            add(now, folder, false);
        if (notes)
            for (const auto& [wd, w] : watched)
                if (!now.count(wd))
                    inotify_rm_watch(notes.get(), wd);
        watched = std::move(now);
    };

    if (options.format == Format::Table && !output.write(table_heading()))
        return WatchEnd::OutputGone;
    walk();
    if (!watcher.look())
        return WatchEnd::OutputGone;
    const auto step = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(options.interval));
    auto next = Clock::now() + step;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        pollfd fds[2] = {{signals.fd(), POLLIN, 0}, {notes ? notes.get() : -1, POLLIN, 0}};
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now());
        const int timeout = wait.count() < 0 ? 0 : static_cast<int>(wait.count()) + 1;
        if (poll(fds, 2, timeout) < 0 && errno != EINTR) {
            output.warn(std::string("cannot wait for changes: ") + std::strerror(errno));
            return WatchEnd::CannotWait;
        }
        if (fds[0].revents & POLLIN)
            return WatchEnd::Stopped;
        bool changed = false, walk_again = false;
        std::set<std::string> folders;
        while (notes && (fds[1].revents & POLLIN)) {
            const ssize_t n = read(notes.get(), buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                changed = true;
                if (e->mask & IN_Q_OVERFLOW) {
                    walk_again = true;
                    continue;
                }
                const auto it = watched.find(e->wd);
                if (it == watched.end())
                    continue;
                // A folder that comes, goes or moves changes the tree; a
                // file that does changes its folder.
                if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_ISDIR))
                    walk_again = walk_again || it->second.in_tree || !(e->mask & IN_ISDIR);
                else if (it->second.in_tree)
                    folders.insert(it->second.path);
            }
        }
        const auto now = Clock::now();
        const bool due = now >= next;
        if (due) {
            next += step;
            if (next <= now)
                next = now + step;
            // Without notifications, and for folders that could not be
            // watched (a named database's folder that is gone, say), the
            // walk is done again every interval.
            walk_again = walk_again || !notes || !unwatched.empty();
        }
        if (walk_again)
            walk();
        else
            for (const std::string& folder : folders)
                watcher.rescan(folder);
        if ((changed || due) && !watcher.look())
            return WatchEnd::OutputGone;
    }
}

} // namespace quillmor::ldbusers
