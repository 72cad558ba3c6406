// The one line that each failure to read a database gives, as a user meets
// it: what failed, on which file, and the system's reason from the reading's
// own open, on real files (a folder, a FIFO, a device, a lock file cut in the
// middle of a record).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#endif

#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/support.h"

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;

TEST(Ldbusers, UnreadableDatabasesGiveTheLibrarysCodeAndText) {
    const std::string folder = lt::scratch_folder("unreadable");
    auto put = [&](const std::string& file, const std::vector<std::uint8_t>& bytes) {
        lt::write_file(lt::in_folder(folder, file), bytes);
    };
    const auto jet3 = lf::make_header_page(lf::DatabaseFormat::Jet3);
    const auto one_user = lf::make_lock_file({{"PC-1", "Admin"}});
    // A folder where a file should be.
    const std::string mdb_folder = lt::in_folder(folder, "folder.mdb");
    const std::string ldb_folder = lt::in_folder(folder, "ldbfolder.ldb");
    for (const auto& f : {mdb_folder, ldb_folder})
        std::filesystem::create_directory(f);
    put("text.mdb", std::vector<std::uint8_t>(3000, 'x'));
    auto short_jet4 = lf::make_header_page(lf::DatabaseFormat::Jet4);
    short_jet4.resize(2048);
    put("short.mdb", short_jet4);
    put("nolock.mdb", jet3);
    put("ldbfolder.mdb", jet3);
    put("toolarge.mdb", jet3);
    put("toolarge.ldb", std::vector<std::uint8_t>(16321, ' '));
    put("control.mdb", jet3);
    put("control.ldb", lf::make_lock_file({{"PC-1", "Admin"}, {"PC\t2", "Admin"}}));

    struct Case {
        std::string database;
        std::string file; // the file named: the lock file's "the lock file 'NAME'"
        std::string reason;
        int code;
        std::string text;
    };
    const Case cases[] = {
        {"absent.mdb", "'absent.mdb'", lt::reason_absent(), -13, "Can't open the MDB file"},
        {"folder.mdb", "'folder.mdb'", "is a folder: ", -13, "Can't open the MDB file"},
        {"text.mdb", "'text.mdb'", "", -12, "Unable to read MDB file"},
        {"short.mdb", "'short.mdb'", "", -12, "Unable to read MDB file"},
        {"ldbfolder.mdb", "the lock file 'ldbfolder.ldb'", "is a folder: ", -1,
         "Can't open the LDB file"},
        {"toolarge.mdb", "the lock file 'toolarge.ldb'", "", -10, "LDB is suspected as corrupted"},
        {"control.mdb", "the lock file 'control.ldb'", "", -10, "LDB is suspected as corrupted"},
        {"sub/", "'sub/'", "", -9, "Invalid Argument"},
    };
    for (const Case& c : cases) {
        for (const char* mode : {"--all", "--count", "--suspect"}) {
            SCOPED_TRACE(c.database + " " + mode);
            const lt::Result r = lt::run_ldbusers({mode, c.database}, folder);
            EXPECT_EQ(r.code, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, lt::lines("ldbusers: cannot read " + c.file + ": " + c.reason +
                                       c.text + " (error " + std::to_string(c.code) + ")\n"));
        }
    }
    // A database with no lock file is one that nobody uses: an answer, not
    // a failure.
    for (const auto& [mode, out] : {std::pair<const char*, std::string>{"--count", "0\n"},
                                    {"--all", "Record  Computer  Login  Connected  Suspect\n"}}) {
        SCOPED_TRACE(mode);
        const lt::Result r = lt::run_ldbusers({mode, "nolock.mdb"}, folder);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, lt::lines(out));
    }
    // Nothing of it was written.
    EXPECT_EQ(lt::read_file(lt::in_folder(folder, "control.ldb")),
              lf::make_lock_file({{"PC-1", "Admin"}, {"PC\t2", "Admin"}}));
}

// A lock file whose last record is cut short (one whole record and 36
// bytes of the next, as a copy cut off or a client writing its record
// leaves it) is read for its whole records, with a warning that names the
// bytes left out.
TEST(FailureLines, ALockFileCutInARecordIsReadWithAWarning) {
    const std::string folder = lt::scratch_folder("cut_record");
    lt::write_file(lt::in_folder(folder, "cut.mdb"), lf::make_header_page(lf::DatabaseFormat::Jet3));
    auto ldb = lf::make_lock_file({{"PC-1", "Admin"}, {"PC-2", "Admin"}});
    ldb.resize(100);
    lt::write_file(lt::in_folder(folder, "cut.ldb"), ldb);
    const std::string warning =
        "ldbusers: the lock file 'cut.ldb': 36 bytes past the last whole record; only the "
        "whole records are read\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"cut.mdb"},
         "Record  Computer  Login  Connected  Suspect\n"
         "     1  PC-1      Admin  no         no\n"},
        {{"--count", "cut.mdb"}, "0\n"},
        {{"--format=csv", "cut.mdb"},
         "database,record,computer,login,connected,suspect\r\ncut.mdb,1,PC-1,Admin,no,no\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const lt::Result r = lt::run_ldbusers(c.args, folder);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.args.front() == "--format=csv" ? c.out : lt::lines(c.out));
        EXPECT_EQ(r.err, lt::lines(warning));
    }
    // A whole lock file says nothing of the kind.
    ldb.resize(64);
    lt::write_file(lt::in_folder(folder, "cut.ldb"), ldb);
    const lt::Result whole = lt::run_ldbusers({"cut.mdb"}, folder);
    EXPECT_EQ(whole.code, 0);
    EXPECT_EQ(whole.err, "");
}

#ifndef _WIN32
// Only a regular file is read: a FIFO or a device given as the database, or
// found where the lock file should be, is named with "is not a regular
// file", at once (a FIFO is never opened in a way that waits for a writer).
TEST(FailureLines, AFifoOrADeviceIsNotARegularFileAndNeverWaitedFor) {
    const std::string folder = lt::scratch_folder("not_regular");
    const auto fifo = [&](const std::string& name) {
        ASSERT_EQ(mkfifo(lt::in_folder(folder, name).c_str(), 0644), 0) << name;
    };
    const auto jet3 = lf::make_header_page(lf::DatabaseFormat::Jet3);
    fifo("piped.mdb");
    lt::write_file(lt::in_folder(folder, "x.mdb"), jet3);
    fifo("x.ldb");
    lt::write_file(lt::in_folder(folder, "zero.mdb"), jet3);
    std::filesystem::create_symlink("/dev/zero", lt::in_folder(folder, "zero.ldb"));
    struct Case {
        std::string database;
        std::string line;
    };
    const Case cases[] = {
        {"piped.mdb", "cannot read 'piped.mdb': is not a regular file: Can't open the MDB file "
                      "(error -13)"},
        {"x.mdb", "cannot read the lock file 'x.ldb': is not a regular file: Can't open the LDB "
                  "file (error -1)"},
        {"/dev/null", "cannot read '/dev/null': is not a regular file: Can't open the MDB file "
                      "(error -13)"},
        {"zero.mdb", "cannot read the lock file 'zero.ldb': is not a regular file: Can't open "
                     "the LDB file (error -1)"},
    };
    for (const Case& c : cases) {
        for (const char* mode : {"--all", "--count"}) {
            SCOPED_TRACE(c.database + " " + mode);
            const lt::Result r = lt::run_ldbusers({mode, c.database}, folder, 10000);
            EXPECT_EQ(r.code, 2);
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, "ldbusers: " + c.line + "\n");
            EXPECT_LT(r.seconds, 3.0) << "it waited for a writer";
        }
    }
}
#endif
