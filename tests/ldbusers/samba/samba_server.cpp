/*
 * Starts a throwaway smbd for the tests. SambaServer's constructor makes the folders under one
 * reachable root and writes an smb.conf that keeps all of smbd's state there, on a loopback port
 * the kernel picked. It then adds the share user with smbpasswd, spawns smbd in the foreground
 * with its output in a log, and polls the port until it connects. stop(), run by the destructor
 * and on a failed start, signals smbd's process group and waits, with a time limit, until the
 * group is empty. SmbClient runs the Python client against that port, and each ask sends one line
 * and reads one reply line.
 */
#include "tests/ldbusers/samba/samba_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn is passed this process's environment, so smbd inherits the test's variables.
extern char** environ;

namespace quillmor::ldbusers_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Absolute paths, with no PATH lookup; samba_available checks that each of these is executable
// before a test uses them.
constexpr const char* kSmbd = "/usr/sbin/smbd";
constexpr const char* kSmbpasswd = "/usr/bin/smbpasswd";
constexpr const char* kPython = "/usr/bin/python3";

// A port that nobody listens on now: the kernel's pick for a socket bound
// to port 0.
int free_port() {
    // The value-initialised address has port 0, so bind lets the kernel choose, and getsockname
    // reads back its choice; the socket is closed before returning, which frees the port for smbd.
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof a;
    int port = 0;
    // If socket, bind or getsockname fails, port stays 0.
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

bool accepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = s >= 0 && connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (s >= 0)
        close(s);
    return ok;
}

void pause_ms(int ms) {
    // poll with no descriptors is used as a sleep of `ms` milliseconds.
    poll(nullptr, 0, ms);
}

// Waits until the process group `group` has no member left, or the deadline.
bool group_gone(pid_t group, Clock::time_point deadline) {
    // Signal 0 to -group only checks that the group exists: the loop goes on while that succeeds,
    // or fails with anything other than ESRCH (EPERM still means members exist).
    while (kill(-group, 0) == 0 || errno != ESRCH) {
        // Members that ended are reaped by their parent, smbd, or by init.
        if (Clock::now() >= deadline)
            return false;
        pause_ms(10);
    }
    return true;
}

} // namespace

// Checks run in order and the first one missing fills `why`; `why` is untouched when everything is
// present.
bool samba_available(std::string& why) {
    for (const char* program : {kSmbd, kSmbpasswd, kPython, "/usr/bin/smbstatus",
                                "/usr/bin/testparm"}) {
        if (access(program, X_OK) != 0) {
            why = std::string(program) + " is not installed (scripts/deps.sh installs it)";
            return false;
        }
    }
    if (!fs::exists("/usr/lib/python3/dist-packages/impacket/smb3structs.py")) {
        why = "python3-impacket is not installed (scripts/deps.sh installs it)";
        return false;
    }
    if (geteuid() != 0) {
        why = "the Samba tests run as root (smbd serves the share as root)";
        return false;
    }
    return true;
}

SambaServer::SambaServer(const std::string& name, const std::string& global,
                         const std::string& share, bool run, const std::string& config_flag) {
    // Where every account can reach the share (a test runs ldbusers as
    // another), wherever the checkout lies.
    root_ = reachable_folder("samba_" + name);
    // The share folder gets all permission bits (0777), so an account other than root can create
    // files in it.
    share_folder_ = root_ + "/share";
    for (const char* sub : {"share", "state", "cache", "lock", "pid", "private", "ncalrpc", "log"})
        fs::create_directories(root_ + "/" + sub);
    fs::permissions(share_folder_, fs::perms::all);
    // The port is chosen before the configuration is written, because smb.conf records it in "smb
    // ports".
    port_ = free_port();
    config_ = root_ + "/smb.conf";
    {
        // The inner scope closes the stream, so the file is complete on disk before smbpasswd or
        // smbd reads it.
        std::ofstream conf(config_);
        conf << "[global]\n"
                "  server role = standalone server\n"
                "  interfaces = 127.0.0.1\n"
                "  bind interfaces only = yes\n"
                "  smb ports = " << port_ << "\n"
                "  disable netbios = yes\n"
                "  server min protocol = SMB2_02\n"
                "  load printers = no\n  printing = bsd\n  printcap name = /dev/null\n"
                "  disable spoolss = yes\n";
        // Each state folder is under this server's own root, so two servers in one test run share
        // no tdb or pid files.
        for (const char* dir : {"state", "cache", "lock", "pid"})
            conf << "  " << dir << " directory = " << root_ << "/" << dir << "\n";
        conf << "  ncalrpc dir = " << root_ << "/ncalrpc\n"
             << "  private dir = " << root_ << "/private\n"
             << "  passdb backend = tdbsam:" << root_ << "/private/passdb.tdb\n"
             << "  log file = " << root_ << "/log/smbd.log\n"
             << global << "\n[" << kShareName << "]\n  path = " << share_folder_
             << "\n  read only = no\n"
             << share << "\n";
    }
    // With `run` false, failure_ stays empty and pid_ stays -1, so the destructor's stop() does
    // nothing.
    if (!run)
        return;
    {
        // With -s, smbpasswd reads the new password and its confirmation from standard input,
        // hence two sends; any non-zero result of finish counts as a failure.
        Child passwd(kSmbpasswd, {"-c", config_, "-a", "-s", kShareUser});
        if (!passwd.started() || !passwd.send(kSharePassword) || !passwd.send(kSharePassword) ||
            passwd.finish(20000) != 0) {
            failure_ = "smbpasswd -a failed";
            return;
        }
    }
    // smbd in the foreground makes a process group of its own (no
    // --no-process-group), which its children share and which stop() ends.
    std::vector<std::string> args{kSmbd, "--foreground"};
    // "--configfile=" gives one argument, "--configfile=<root>/smb.conf"; "-s" or "--configfile"
    // gives two, the flag and then the path.
    if (config_flag.ends_with("="))
        args.push_back(config_flag + config_);
    else
        args.insert(args.end(), {config_flag, config_});
    // argv points into the strings of `args`, which must outlive posix_spawn; the list ends with a
    // null pointer.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin comes from /dev/null, stdout goes to a freshly truncated log, and stderr is a copy of
    // stdout, so both streams land in stdout.log.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const std::string log = root_ + "/log/stdout.log";
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // posix_spawn returns an error number instead of setting errno; on failure pid_ is set back to
    // -1 so that stop() skips it.
    const int r = posix_spawn(&pid_, kSmbd, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0) {
        pid_ = -1;
        failure_ = "cannot start smbd";
        return;
    }
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (!accepts(port_)) {
        // The WNOHANG waitpid ends the wait early when smbd has already exited, for example on a
        // bad configuration, instead of polling for the full 20 s.
        if (Clock::now() >= deadline || waitpid(pid_, nullptr, WNOHANG) == pid_) {
            failure_ = "smbd does not listen on 127.0.0.1:" + std::to_string(port_) + " (see " +
                       root_ + "/log)";
            stop();
            return;
        }
        pause_ms(10);
    }
}

SambaServer::~SambaServer() {
    stop();
}

// Can be called twice, after a failed start and again from the destructor; the second call returns
// at once because pid_ is -1.
void SambaServer::stop() {
    if (pid_ <= 0)
        return;
    // smbd leads a group of its own, so the group id equals its pid.
    const pid_t group = pid_;
    kill(-group, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    int status = 0;
    // smbd itself is reaped first; its remaining children then have what is left of the same 10 s
    // deadline before SIGKILL, and another 10 s after it.
    while (waitpid(pid_, &status, WNOHANG) == 0 && Clock::now() < deadline)
        pause_ms(10);
    if (!group_gone(group, deadline)) {
        kill(-group, SIGKILL);
        group_gone(group, Clock::now() + std::chrono::seconds(10));
    }
    // A last non-blocking reap for smbd in case it died only under SIGKILL.
    waitpid(pid_, &status, WNOHANG);
    pid_ = -1;
}

namespace {

// The client's argv is the script, host, port, user, password and share (kShareName when empty),
// plus the source address only when one is given.
std::vector<std::string> client_args(const SambaServer& server, const std::string& source,
                                     const std::string& share) {
    std::vector<std::string> args{QUILLMOR_SMB_CLIENT, "127.0.0.1", std::to_string(server.port()),
                                  kShareUser, kSharePassword, share.empty() ? kShareName : share};
    if (!source.empty())
        args.push_back(source);
    return args;
}

} // namespace

SmbClient::SmbClient(const SambaServer& server, const std::string& source, const std::string& share)
    : child_(kPython, client_args(server, source, share)) {
    std::string line;
    // The client counts as ready only when its first output line is exactly "ready".
    ready_ = child_.started() && child_.next_line(line) && line == "ready";
}

std::string SmbClient::ask(const std::string& line, int timeout_ms) {
    std::string answer;
    // An empty string stands for both a failed send and no line before the deadline, so a reply
    // that is itself empty cannot be told apart from either.
    if (!child_.send(line) || !child_.next_line(answer, timeout_ms))
        return "";
    return answer;
}

} // namespace quillmor::ldbusers_test
