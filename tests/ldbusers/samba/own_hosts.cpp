// ldbusers_own_hosts HOSTS PROGRAM ARG...: runs PROGRAM in a mount namespace
// of its own in which HOSTS is bind-mounted over /etc/hosts, so that a test
// can give its clients' addresses names that no other process sees (the
// machine's own /etc/hosts stays as it is). Linux, as root.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: ldbusers_own_hosts HOSTS PROGRAM ARG...\n");
        return 125;
    }
    if (unshare(CLONE_NEWNS) != 0) {
        std::fprintf(stderr, "ldbusers_own_hosts: unshare: %s\n", std::strerror(errno));
        return 125;
    }
    // Nothing mounted here reaches the machine's own namespace.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(argv[1], "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
        std::fprintf(stderr, "ldbusers_own_hosts: mount: %s\n", std::strerror(errno));
        return 125;
    }
    execv(argv[2], argv + 2);
    std::fprintf(stderr, "ldbusers_own_hosts: %s: %s\n", argv[2], std::strerror(errno));
    return 126;
}
