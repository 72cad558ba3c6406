// What the tests of ldbusers share in both worlds (natively on Linux, and as
// Windows programs under Wine): the built programs run as a user runs them,
// with their output, exit code and time taken; a lock-file client in a
// process of its own; scratch folders and fixture files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "msldbusr/lockfile/fixture_bytes.h"
#include "msldbusr/lockfile/header_page.h"
// QUILLMOR_VERSION, which --version and the man page give.
#include "resources/version.h"

#include "tests/support/line_buffer.h"

namespace quillmor::ldbusers_test {

struct Result {
    int code = -1; // the exit status; -1 when the program did not end in time
    std::string out;
    std::string err;
    double seconds = 0; // from start to end
};

// The folder of the test program, where the build puts ldbusers and the
// helper beside it, with a trailing separator.
std::string program_folder();

// The built ldbusers (ldbusers.exe on Windows) in the program's folder.
std::string ldbusers_program();

// Runs `program` with `args` in `folder` (the current one when empty), its
// standard input empty; gives up (killing it) after `timeout_ms`.
// `env` holds NAME=value settings added to the test's own environment.
Result run(const std::string& program, const std::vector<std::string>& args,
           const std::string& folder = "", int timeout_ms = 60000,
           const std::vector<std::string>& env = {});

inline Result run_ldbusers(const std::vector<std::string>& args, const std::string& folder = "",
                           int timeout_ms = 60000, const std::vector<std::string>& env = {}) {
    return run(ldbusers_program(), args, folder, timeout_ms, env);
}

// A helper program with its standard input and output piped to the test.
// Every wait has a deadline; the process is ended when the owner goes.
class Child {
  public:
    Child(const std::string& program, const std::vector<std::string>& args);
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child();

    bool started() const;
    // The next whole line of its output; false at the deadline or the end.
    bool next_line(std::string& line, int timeout_ms = 20000);
    bool send(const std::string& line);
    // Sends a line and waits for the answer `expect`.
    bool command(const std::string& line, const std::string& expect);
    // Closes its input and waits for its exit code; -1 when it does not end.
    int finish(int timeout_ms = 20000);

    struct Impl;

  private:
    Impl* impl_;
    quillmor::testing::LineBuffer pending_;
};

// The tests' helper program, ldbusers_testhold (see holder.cpp).
std::string holder_program();

// The tests' lock-file client (ldbusers_testhold hold LOCKFILE SLOT...),
// started and ready: the slots' user locks are held. `verb` "hold-ofd"
// holds open-file-description locks instead (Linux).
class Holder {
  public:
    Holder(const std::string& lock_file, const std::vector<int>& slots,
           const std::string& verb = "hold");
    bool ready() const { return ready_; }
    bool hold(int slot) {
        return child_.command("hold " + std::to_string(slot), "held " + std::to_string(slot));
    }
    bool release(int slot) {
        return child_.command("release " + std::to_string(slot),
                              "released " + std::to_string(slot));
    }

  private:
    Child child_;
    bool ready_ = false;
};

// A folder of its own under the test's scratch folder, emptied first.
std::string scratch_folder(const std::string& name);

// A folder of its own that every account may reach, for the tests that run
// ldbusers as another account: under the system's temporary folder rather
// than the build tree (which may lie in a folder that others may not enter,
// as a home folder often is), mode 755, emptied first. Everything in it is
// removed when the test program ends. Linux.
std::string reachable_folder(const std::string& name);

// The built ldbusers copied into a reachable folder, mode 755, for running
// as another account. Linux.
std::string reachable_ldbusers();

// `folder` and `file` joined with the platform's separator.
std::string in_folder(const std::string& folder, const std::string& file);

// Writes `bytes` to `path`, replacing it; throws, naming the file, when it
// cannot be written.
void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);
// A made-up database: `database` (its header page `header_page`) and its
// lock file where the database's extension puts it, with one record per
// user, slot 1 first; gives the lock file's path. Throws, naming the file,
// when the path names no file or either cannot be written.
std::string write_database(const std::string& database, const std::vector<std::uint8_t>& header_page,
                           const std::vector<lockfile::FixtureUser>& users);
std::vector<std::uint8_t> read_file(const std::string& path);

// The text of `expected` with the line ends of text for people on this
// platform ("\r\n" on Windows).
std::string lines(const std::string& expected);

// Whether this world counts the open handles of the files (Linux, as root);
// elsewhere they are not known.
bool opens_counted();

// The end of a database's json object in this world with `users` in it
// and `opens` open handles of the lock file (where they are counted), of
// them `readers` by processes that are no users: in use, exclusive, opens,
// users and readers.
std::string usage_json(int users, int opens, int readers = 0);
// The same as the end of a --count csv line: ",in_use,exclusive,opens,users".
std::string usage_csv(int users, int opens);

// The system's reason, as ldbusers names it before the library's text, why
// a file that does not exist cannot be opened for reading: "TEXT: ".
std::string reason_absent();

} // namespace quillmor::ldbusers_test
