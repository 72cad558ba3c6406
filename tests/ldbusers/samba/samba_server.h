// A real Samba server for the tests of ldbusers: Debian's smbd in the
// foreground with a configuration, state folders and a port of its own,
// listening on 127.0.0.1 only, with one share of a scratch folder and one
// share user made with smbpasswd against that configuration. smbd makes a
// process group of its own; the server is stopped with that whole group,
// each wait bounded.
#pragma once

#include <string>
#include <sys/types.h>

#include "tests/ldbusers/support.h"

namespace quillmor::ldbusers_test {

inline constexpr const char* kShareUser = "root";
inline constexpr const char* kSharePassword = "quillmor-test";
inline constexpr const char* kShareName = "data";

class SambaServer {
  public:
    // `global` and `share` are extra lines for the [global] section and
    // the share; `name` names the scratch folder. With `run` false only the
    // configuration and the folders are made (for testparm), no smbd.
    // `config_flag` is how smbd is told its configuration: "--configfile="
    // (FILE joined to it), or "-s" or "--configfile" (FILE the next
    // argument), as NAS systems and second instances start it.
    SambaServer(const std::string& name, const std::string& global = {},
                const std::string& share = {}, bool run = true,
                const std::string& config_flag = "--configfile=");
    SambaServer(const SambaServer&) = delete;
    SambaServer& operator=(const SambaServer&) = delete;
    ~SambaServer();

    // Empty when it runs; else why not.
    const std::string& failure() const { return failure_; }
    int port() const { return port_; }
    const std::string& config() const { return config_; }
    // The shared folder, and a file in it.
    const std::string& folder() const { return share_folder_; }
    std::string file(const std::string& name) const { return share_folder_ + "/" + name; }

  private:
    void stop();
    std::string failure_;
    std::string root_, config_, share_folder_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// Whether smbd, smbpasswd and the SMB client's Python module are here.
bool samba_available(std::string& why);

// Skips the GoogleTest test where Samba is not here, saying why (the
// namespace's name `lt` in scope).
#define SKIP_WITHOUT_SAMBA()                                                                       \
    do {                                                                                           \
        std::string why;                                                                           \
        if (!lt::samba_available(why))                                                             \
            GTEST_SKIP() << why;                                                                   \
    } while (false)

// The tests' SMB2/3 client (smb_client.py), connected to the share and
// ready; see that script for its commands.
class SmbClient {
  public:
    // `source`: the local address the client connects from (127.0.0.1
    // when empty), so that a test can give a client an address of its own;
    // `share`: the share it connects to (kShareName when empty).
    explicit SmbClient(const SambaServer& server, const std::string& source = {},
                       const std::string& share = {});
    bool ready() const { return ready_; }
    // Sends a command and answers its reply line ("" at the deadline).
    std::string ask(const std::string& line, int timeout_ms = 20000);
    bool send(const std::string& line) { return child_.send(line); }
    bool next_line(std::string& line, int timeout_ms = 20000) {
        return child_.next_line(line, timeout_ms);
    }

  private:
    Child child_;
    bool ready_ = false;
};

} // namespace quillmor::ldbusers_test
