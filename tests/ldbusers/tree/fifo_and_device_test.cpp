// -r never opens a FIFO, a device or a socket, and warns once for each one
// named like a lock file or a database rather than skipping it silently.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/support.h"

namespace fs = std::filesystem;
namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;

TEST(SpecialFiles, RecursiveWarnsOnceForEachFifoOrDeviceNamedLikeADatabase) {
    const std::string folder = lt::scratch_folder("fifo_and_device");
    fs::create_directories(folder + "/tree/pipes");
    lt::write_file(folder + "/tree/orders.mdb", lf::make_header_page(lf::DatabaseFormat::Jet4));
    lt::write_file(folder + "/tree/orders.ldb", lf::make_lock_file({{"PC-1", "Admin"}}));
    // A FIFO named like a lock file, one named like a database beside its
    // lock file, one with any other name, and a link to a FIFO.
    ASSERT_EQ(mkfifo((folder + "/tree/pipes/trap.ldb").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((folder + "/tree/pipes/queue.accdb").c_str(), 0644), 0);
    lt::write_file(folder + "/tree/pipes/queue.laccdb", lf::make_lock_file({{"PC-2", "Admin"}}));
    ASSERT_EQ(mkfifo((folder + "/tree/pipes/other.txt").c_str(), 0644), 0);
    fs::create_symlink("trap.ldb", folder + "/tree/pipes/linked.mde");
    std::string expected = "ldbusers: 'tree/pipes/linked.mde' is not a regular file: not read\n"
                           "ldbusers: 'tree/pipes/queue.accdb' is not a regular file: not read\n"
                           "ldbusers: 'tree/pipes/trap.ldb' is not a regular file: not read\n"
                           "ldbusers: lock file without its database: 'tree/pipes/queue.laccdb'\n";
    if (geteuid() == 0) {
        // A device (the null device's numbers), as only root may make one.
        ASSERT_EQ(mknod((folder + "/tree/dev.mdb").c_str(), S_IFCHR | 0644, makedev(1, 3)), 0);
        expected = "ldbusers: 'tree/dev.mdb' is not a regular file: not read\n" + expected;
    }
    const auto r = lt::run_ldbusers({"-r", "--count", "tree"}, folder, 20000);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "0 tree/orders.mdb\n0 total\n");
    std::string err = r.err;
    const std::string not_known = "ldbusers: cannot see who has the files open (only root sees "
                                  "every process's files): open handles not known\n";
    if (const auto at = err.find(not_known); at != std::string::npos)
        err.erase(at, not_known.size());
    EXPECT_EQ(err, expected);
}
