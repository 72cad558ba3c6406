// The walk that finds the databases in use under a folder, on a real tree of
// files made here: nested folders, names with blanks and 8-bit letters, both
// kinds of lock file, lock files without their database, and (on Linux) a
// FIFO named like a database, symbolic links that loop and lead elsewhere,
// and a folder that the walking account cannot read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "ldbusers/tree/tree_walk.h"
#include "tests/ldbusers/system.h"
#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/support.h"
#include "tests/ldbusers/tree_fixture.h"

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;
namespace lu = quillmor::ldbusers;
namespace fs = std::filesystem;

namespace {

using lt::kSep;
using lt::kTreeFinds;
using lt::make_tree;
using lt::put;

// Paths in the tree's own terms: relative to its root, with '/'.
std::string relative(const std::string& root, const std::string& path) {
    std::string r = path.rfind(root, 0) == 0 ? path.substr(root.size()) : "OUTSIDE:" + path;
    if (!r.empty() && r[0] == kSep)
        r.erase(0, 1);
    std::replace(r.begin(), r.end(), kSep, '/');
    return r;
}

// Everything a walk tells, as lines.
class Recorder final : public lu::WalkSink {
  public:
    explicit Recorder(std::string root) : root_(std::move(root)) {}
    void database(const std::string& db, const std::string& lock) override {
        lines.push_back("database " + relative(root_, db) + " | " + relative(root_, lock));
    }
    void lock_without_database(const std::string& lock) override {
        lines.push_back("alone " + relative(root_, lock));
    }
    void unreadable(const std::string& folder, const std::string& reason) override {
        lines.push_back("unreadable " + relative(root_, folder) + ": " + reason);
    }
    void loop(const std::string& link) override { lines.push_back("loop " + relative(root_, link)); }
    std::vector<std::string> lines;

  private:
    std::string root_;
};

} // namespace

TEST(TreeWalk, NamesEachLockFileWithItsDatabase) {
    // Lower is better; -1 for a name that does not answer to the lock file.
    struct Case {
        const char* database;
        const char* lock;
        bool pairs;
    };
    const Case cases[] = {
        {"a.mdb", "a.ldb", true},      {"a.accdb", "a.laccdb", true}, {"a.ACCDE", "a.LACCDB", true},
        {"a.mdb", "a.laccdb", true},   {"a", "a.ldb", true},          {"a.dat", "a.ldb", true},
        {"b.mdb", "a.ldb", false},     {"a.ldb", "a.ldb", false},     {"a.laccdb", "a.ldb", false},
        {"a.mdb", "a.mdb", false},     {"a.b.mdb", "a.ldb", false},   {"a.b.mdb", "a.b.ldb", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lu::pairing_rank(c.database, c.lock) >= 0, c.pairs) << c.database << " " << c.lock;
    // Between the files of one base name: the extension's lock file before
    // the format's, known extensions before others, the same letters before
    // others.
    const auto better = [](const char* a, const char* b, const char* lock) {
        return lu::pairing_rank(a, lock) < lu::pairing_rank(b, lock);
    };
    EXPECT_TRUE(better("a.mdb", "a.accdb", "a.ldb"));
    EXPECT_TRUE(better("a.accdb", "a.mdb", "a.laccdb"));
    EXPECT_TRUE(better("a.accdb", "a.dat", "a.ldb"));
    EXPECT_TRUE(better("a.dat", "a.bak", "a.laccdb") == false);
    // Names in other letters answer too (the file system ignores case on
    // Windows; Samba serves any case), after the same letters.
    EXPECT_TRUE(better("a.mdb", "A.mdb", "a.ldb"));
    EXPECT_TRUE(better("A.mdb", "a.dat", "a.ldb"));
}

TEST(TreeWalk, FindsEveryDatabaseInUseOnce) {
    const std::string root = make_tree("tree_walk_finds");
    Recorder r(root);
    lu::walk_tree(root, {}, r);
    EXPECT_EQ(r.lines, kTreeFinds);

    // One folder alone.
    Recorder one(root);
    lu::scan_folder(root + kSep + "reports", one);
    EXPECT_EQ(one.lines, std::vector<std::string>{"database reports/summary.mde | reports/summary.ldb"});
}

TEST(TreeWalk, AFolderThatIsNotThereIsUnreadable) {
    const std::string root = lt::scratch_folder("tree_walk_missing");
    Recorder r(root);
    lu::walk_tree(root + kSep + "gone", {}, r);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].rfind("unreadable gone: ", 0), 0u) << r.lines[0];
}

#ifndef _WIN32

namespace {

// The walk's lines from a process of its own running as `nobody`, for whom
// mode bits hold (as they do not for root).
std::vector<std::string> walk_as_nobody(const std::string& root) {
    const passwd* nobody = getpwnam("nobody");
    if (!nobody)
        return {"no account nobody"};
    int fds[2];
    if (pipe(fds) != 0)
        return {"no pipe"};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0)
            _exit(3);
        Recorder r(root);
        lu::walk_tree(root, {}, r);
        std::string out;
        for (const auto& l : r.lines)
            out += l + "\n";
        const bool ok = write(fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
        _exit(ok ? 0 : 4);
    }
    close(fds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(out.substr(at, end - at));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        lines.push_back("walker failed");
    return lines;
}

} // namespace

TEST(TreeWalk, SkipsAFolderItCannotReadWithOneWarning) {
    // Where the account nobody can reach it, wherever the checkout lies.
    const std::string root = make_tree("tree_walk_unreadable", true);
    const std::string closed = root + "/Sales Dept";
    ASSERT_EQ(chmod(closed.c_str(), 0), 0);
    std::vector<std::string> expected = kTreeFinds;
    expected.erase(std::remove_if(expected.begin(), expected.end(),
                                  [](const std::string& l) { return l.find("Sales Dept") != std::string::npos; }),
                   expected.end());
    expected.insert(expected.begin() + 1, "unreadable Sales Dept: Permission denied");
    std::vector<std::string> lines;
    if (geteuid() == 0) {
        lines = walk_as_nobody(root);
    } else {
        Recorder r(root);
        lu::walk_tree(root, {}, r);
        lines = r.lines;
    }
    chmod(closed.c_str(), 0755);
    EXPECT_EQ(lines, expected);
}

TEST(TreeWalk, NeverTakesAFifoOrDeviceForAFileAndFollowsLinksOnlyWhenAsked) {
    const std::string root = make_tree("tree_walk_links");
    // A FIFO named like a database beside a lock file, and one named like a
    // lock file: neither is a file the walk may open.
    fs::create_directories(root + "/pipes");
    ASSERT_EQ(mkfifo((root + "/pipes/queue.mdb").c_str(), 0644), 0);
    put(root, "pipes/queue.ldb", lt::one_user_lock_file());
    ASSERT_EQ(mkfifo((root + "/pipes/trap.ldb").c_str(), 0644), 0);
    // A link back up the tree, and one to a folder outside it.
    const std::string outside = lt::scratch_folder("tree_walk_links_outside");
    put(outside, "elsewhere.mdb", lt::older_database());
    put(outside, "elsewhere.ldb", lt::one_user_lock_file());
    fs::create_directory_symlink("..", root + "/reports/up");
    fs::create_directory_symlink(outside, root + "/archive/outside");
    // A link to a lock file counts as the lock file.
    put(outside, "linked.mdb", lt::older_database());
    fs::create_symlink(outside + "/elsewhere.ldb", root + "/archive/linked.ldb");
    fs::copy_file(outside + "/linked.mdb", root + "/archive/linked.mdb");

    std::vector<std::string> plain = kTreeFinds;
    plain.insert(plain.begin() + 4, "database archive/linked.mdb | archive/linked.ldb");
    plain.insert(plain.begin() + 6, "alone pipes/queue.ldb");
    Recorder r(root);
    lu::walk_tree(root, {}, r);
    EXPECT_EQ(r.lines, plain);

    // Followed: the folder outside is walked, the loop is told once and not
    // entered.
    std::vector<std::string> followed = plain;
    followed.insert(followed.begin() + 6,
                    "database archive/outside/elsewhere.mdb | archive/outside/elsewhere.ldb");
    Recorder f(root);
    lu::walk_tree(root, lu::WalkOptions{true, false}, f);
    std::vector<std::string> got = f.lines;
    EXPECT_EQ(std::count(got.begin(), got.end(), "loop reports/up"), 1) << ::testing::PrintToString(got);
    got.erase(std::remove(got.begin(), got.end(), "loop reports/up"), got.end());
    EXPECT_EQ(got, followed);
}

#endif

// Two names that answer a lock file equally well (orders.mdb and
// orders.mde both name orders.ldb by their extension): the first in order
// is its database, whichever order the folder lists them in.
TEST(FolderPairs, OfTwoEquallyGoodNamesTheFirstInOrderWinsEitherWay) {
    for (const auto& offered : {std::vector<std::string>{"orders.mdb", "orders.mde"},
                                std::vector<std::string>{"orders.mde", "orders.mdb"}}) {
        lu::FolderPairs pairs;
        pairs.add_lock_file("orders.ldb");
        for (const std::string& name : offered)
            pairs.offer(name);
        const auto found = pairs.pairs();
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].database, "orders.mdb") << offered[0];
    }
}
