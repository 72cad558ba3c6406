// -r enters the file systems mounted below the folder it walks, as find and
// du do: a tmpfs mounted under the tree, with a database in use on it, is
// walked, and left out with -x (--one-file-system). As root (mount).
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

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
