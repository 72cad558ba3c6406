// -r enters the file systems mounted below the folder it walks, as find and
// du do: a tmpfs mounted under the tree, with a database in use on it, is
// walked, and left out with -x (--one-file-system); the kernel's pseudo
// file systems never are. As root (mount).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <mqueue.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/support.h"

namespace fs = std::filesystem;
namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;

namespace {

// A tmpfs of its own on `folder`, unmounted when the test ends.
class Tmpfs {
  public:
    explicit Tmpfs(const std::string& folder) : folder_(folder) {
        if (mount("quillmor-ldbusers-edges", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                  "size=1m,mode=755") == 0)
            mounted_ = true;
        else
            why_ = std::strerror(errno);
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;
    ~Tmpfs() {
        if (mounted_)
            umount2(folder_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }

  private:
    std::string folder_;
    bool mounted_ = false;
    std::string why_;
};

void put_database(const std::string& folder, const std::string& stem) {
    lt::write_file(folder + "/" + stem + ".mdb", lf::make_header_page(lf::DatabaseFormat::Jet4));
    lt::write_file(folder + "/" + stem + ".ldb", lf::make_lock_file({{"PC-1", "Admin"}}));
}

} // namespace

TEST(FileSystems, RecursiveEntersAnotherFileSystemUnlessToldToStayOnOne) {
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a tmpfs under the tree needs root";
    const std::string folder = lt::scratch_folder("file_systems");
    fs::create_directories(folder + "/tree/mounted");
    put_database(folder + "/tree", "top");
    const Tmpfs tmpfs(folder + "/tree/mounted");
    if (!tmpfs.mounted())
        GTEST_SKIP() << "cannot mount a tmpfs here: " << tmpfs.why();
    put_database(folder + "/tree/mounted", "inner");
    lt::Holder holder(folder + "/tree/mounted/inner.ldb", {1});
    ASSERT_TRUE(holder.ready());

    const std::string both = "0 tree/top.mdb\n1 tree/mounted/inner.mdb\n1 total\n";
    auto r = lt::run_ldbusers({"-r", "--count", "tree"}, folder);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, both);
    r = lt::run_ldbusers({"-r", "--all-file-systems", "--count", "tree"}, folder);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, both);
    r = lt::run_ldbusers({"-r", "--format=prometheus", "tree"}, folder);
    EXPECT_NE(r.out.find("ldbusers_users{database=\"tree/mounted/inner.mdb\"} 1\n"), std::string::npos)
        << r.out;
    for (const char* stay : {"-x", "--one-file-system"}) {
        r = lt::run_ldbusers({"-r", stay, "--count", "tree"}, folder);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "0 tree/top.mdb\n0 total\n") << stay;
    }
    // Named as the folder to walk, the other file system is walked.
    r = lt::run_ldbusers({"-r", "-x", "--count", "tree/mounted"}, folder);
    EXPECT_EQ(r.out, "1 tree/mounted/inner.mdb\n1 total\n");
    // Telling it both ways is a usage error.
    r = lt::run_ldbusers({"-r", "-x", "--all-file-systems", "--count", "tree"}, folder);
    EXPECT_EQ(r.code, 1) << r.err;
}

// The kernel's pseudo file systems are never entered, whatever is mounted
// where: below the walked folder, in a mount and IPC namespace of the
// test's own, a message-queue file system holding queues named as a
// database and its lock file (which a walk that entered it would find, or
// fail to read), a proc and a sysfs. As root (mount).
TEST(FileSystems, RecursiveNeverEntersAPseudoFileSystem) {
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting file systems under the tree needs root";
    const std::string folder = lt::scratch_folder("pseudo_file_systems");
    for (const char* below : {"queues", "deep/proc", "sys"})
        fs::create_directories(folder + "/tree/" + below);
    put_database(folder + "/tree", "top");
    const std::string said = folder + "/said.txt";
    const pid_t child = fork();
    if (child == 0) {
        std::ofstream out(said);
        if (unshare(CLONE_NEWNS | CLONE_NEWIPC) != 0 ||
            mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            out << "no namespace of its own: " << std::strerror(errno) << "\n";
            _exit(0);
        }
        const std::string tree = folder + "/tree/";
        std::string mounted, refused;
        const auto put = [&](const char* type, const std::string& at) {
            if (mount(type, (tree + at).c_str(), type, MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0)
                mounted += std::string(type) + " ";
            else
                refused += std::string(type) + ": " + std::strerror(errno) + "; ";
        };
        put("mqueue", "queues");
        // A queue is a regular file of the queues' file system.
        for (const char* name : {"/orders.mdb", "/orders.ldb"}) {
            const mqd_t q = mq_open(name, O_CREAT | O_RDWR, 0600, nullptr);
            if (q == static_cast<mqd_t>(-1))
                refused += std::string("queue ") + name + ": " + std::strerror(errno) + "; ";
            else
                mq_close(q);
        }
        put("proc", "deep/proc");
        put("sysfs", "sys");
        out << "mounted: " << mounted << "\nrefused: " << refused << "\n";
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"-r", "--count", "tree"},
              std::vector<std::string>{"-r", "--all-file-systems", "--count", "tree"},
              std::vector<std::string>{"-r", "--format=prometheus", "tree"}}) {
            const auto r = lt::run_ldbusers(args, folder);
            out << "run " << args[1] << " exit " << r.code << "\n" << r.out << "stderr: " << r.err << "\n";
        }
        _exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const auto bytes = lt::read_file(said);
    const std::string text(bytes.begin(), bytes.end());
    if (text.find("mounted: mqueue proc sysfs \n") == std::string::npos)
        GTEST_SKIP() << "cannot mount the pseudo file systems here: " << text;
    ASSERT_EQ(text.find("queue /"), std::string::npos) << text;
    EXPECT_NE(text.find("run --count exit 0\n0 tree/top.mdb\n0 total\nstderr: \n"), std::string::npos) << text;
    EXPECT_NE(text.find("run --all-file-systems exit 0\n0 tree/top.mdb\n0 total\nstderr: \n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("ldbusers_unreadable_folders 0\n"), std::string::npos) << text;
    // Nothing of what lies below is named: no folder of proc or sysfs
    // unreadable, no queue found.
    const std::string runs = text.substr(text.find("\nrun "));
    for (const char* inside : {"tree/queues", "orders", "tree/deep", "tree/sys"})
        EXPECT_EQ(runs.find(inside), std::string::npos) << inside << " in:\n" << text;
}
