// The order of a reading and the error code of each failure, on a platform of
// files held in memory that notes what was opened, probed and closed.
#include "msldbusr/lockfile/database_reading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "msldbusr/api.h"
#include "msldbusr/lockfile/fixture_bytes.h"

namespace api = quillmor::msldbusr;
namespace lf = quillmor::lockfile;
using Status = lf::FileRead::Status;

namespace {

// Serves reads from the files map, or a status from failures. The lock-file calls note order and
// state, so a test can check that probes come only while the lock file is open and that every way
// out closes it.
struct MemoryFiles final : lf::DatabaseFiles {
    std::map<std::string, std::vector<std::uint8_t>> files;
    // A path listed here fails with its status even when files also holds it, with a reason that
    // names the path.
    std::map<std::string, Status> failures; // paths that exist but fail so
    // Slots whose probe answers Held; every other slot answers Free unless failing_probe is set.
    std::set<int> held;
    std::vector<std::string> opened; // every open_lock_file, in order
    // Slots in the order probe was called, which shows which records a probe plan reached.
    std::vector<int> probed;
    bool lock_open = false;
    // Or-ed in on each probe, so once set it stays set for the rest of the reading.
    bool probed_while_closed = false;
    bool failing_probe = false;

    lf::FileRead read_database(const std::string& path, std::size_t limit) override {
        return read(path, limit);
    }
    lf::FileRead open_lock_file(const std::string& path, std::size_t limit) override {
        opened.push_back(path);
        auto r = read(path, limit);
        // Only a Read status leaves the lock file open; an absent or failing path leaves it
        // closed.
        lock_open = r.status == Status::Read;
        return r;
    }
    lf::Probe probe(int slot) override {
        probed_while_closed |= !lock_open;
        probed.push_back(slot);
        if (failing_probe)
            return lf::Probe::Failed;
        return held.count(slot) ? lf::Probe::Held : lf::Probe::Free;
    }
    void close_lock_file() override { lock_open = false; }

  private:
    lf::FileRead read(const std::string& path, std::size_t limit) {
        lf::FileRead r;
        if (const auto f = failures.find(path); f != failures.end()) {
            r.status = f->second;
            r.reason = "the system's reason for " + path;
            return r;
        }
        const auto it = files.find(path);
        // An unlisted path is Absent, with a reason of "no " followed by the path, which the
        // database-absent case expects.
        if (it == files.end()) {
            r.status = Status::Absent;
            r.reason = "no " + path;
            return r;
        }
        // Hands back at most limit bytes, so a file longer than what the reader asks for comes
        // back cut.
        r.bytes.assign(it->second.begin(),
                       it->second.begin() +
                           static_cast<std::ptrdiff_t>(std::min(limit, it->second.size())));
        return r;
    }
};

// Two records, ONE and TWO, both with Admin; read whole, it gives two rows.
const std::vector<std::uint8_t> kTwoUsers =
    lf::make_lock_file({{"ONE", "Admin"}, {"TWO", "Admin"}});

} // namespace

TEST(ReadDatabaseUsers, FindsTheLockFileByExtensionThenByFormat) {
    using F = lf::DatabaseFormat;
    struct Case {
        const char* what;
        const char* database;
        F format;
        std::vector<const char*> present; // lock files that exist
        std::int32_t code;
        const char* read;                // the lock file read
        std::vector<const char*> looked; // the names tried, in order
    };
    const Case cases[] = {
        {"extension's name present",
         "D:\\x\\db.accdb",
         F::Newer,
         {"D:\\x\\db.laccdb"},
         0,
         "D:\\x\\db.laccdb",
         {"D:\\x\\db.laccdb"}},
        {"version 1 named .accdb, .ldb beside it",
         "D:\\x\\db.accdb",
         F::Jet4,
         {"D:\\x\\db.ldb"},
         0,
         "D:\\x\\db.ldb",
         {"D:\\x\\db.laccdb", "D:\\x\\db.ldb"}},
        {"both present: the extension's name wins",
         "D:\\x\\db.accdb",
         F::Jet4,
         {"D:\\x\\db.ldb", "D:\\x\\db.laccdb"},
         0,
         "D:\\x\\db.laccdb",
         {"D:\\x\\db.laccdb"}},
        {"newer format named .mdb",
         "D:\\x\\db.mdb",
         F::Newer,
         {"D:\\x\\db.laccdb"},
         0,
         "D:\\x\\db.laccdb",
         {"D:\\x\\db.ldb", "D:\\x\\db.laccdb"}},
        {"neither",
         "D:\\x\\db.accdb",
         F::Jet4,
         {},
         api::kLockFileAbsent,
         "",
         {"D:\\x\\db.laccdb", "D:\\x\\db.ldb"}},
        {"ordinary .mdb, absent",
         "D:\\x\\db.mdb",
         F::Jet3,
         {},
         api::kLockFileAbsent,
         "",
         {"D:\\x\\db.ldb"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFiles files;
        files.files[c.database] = lf::make_header_page(c.format);
        for (const char* p : c.present)
            files.files[p] = kTwoUsers;
        // ProbePlan::None keeps probing out of these cases, so only the opens are checked.
        const auto r = lf::read_database_users(files, c.database, lf::ProbePlan::None);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.lock_file, c.read);
        // opened records every name tried, absent ones too, so this checks the order and that
        // nothing is tried after the first name found.
        EXPECT_EQ(files.opened, std::vector<std::string>(c.looked.begin(), c.looked.end()));
        // A found lock file gives its two records; any failure gives no rows.
        EXPECT_EQ(r.rows.size(), c.code == 0 ? 2u : 0u);
    }
}

// Each failure gives its code, and names the file it failed on (by the name
// the reading tried) with the reason of that one open or read.
TEST(ReadDatabaseUsers, EachFailureGivesItsCodeItsFileAndItsReason) {
    // The blank in the folder shows that paths are passed on as they are; by_ext and by_format are
    // the names that the extension and the 4 KB-page format give.
    const std::string db = "C:\\a b\\db.accdb";
    const std::string by_ext = "C:\\a b\\db.laccdb";
    const std::string by_format = "C:\\a b\\db.ldb";
    using File = lf::ReadingFailure::File;
    const std::string why = "the system's reason for ";
    struct Case {
        const char* what;
        std::function<void(MemoryFiles&)> setup;
        std::int32_t code;
        File file;
        std::string path;
        std::string reason;
    };
    // An absent or unopenable database gives kCantOpenDatabase and an unreadable one
    // kCantReadDatabase. Bytes that are no database page, or a 4 KB page cut to 2 KB, also give
    // kCantReadDatabase, but with an empty reason, as no system call failed.
    const Case cases[] = {
        {"database absent", [&](MemoryFiles& f) { f.files.erase(db); }, api::kCantOpenDatabase,
         File::Database, db, "no " + db},
        {"database cannot be opened", [&](MemoryFiles& f) { f.failures[db] = Status::CannotOpen; },
         api::kCantOpenDatabase, File::Database, db, why + db},
        {"database cannot be read", [&](MemoryFiles& f) { f.failures[db] = Status::CannotRead; },
         api::kCantReadDatabase, File::Database, db, why + db},
        {"not a database",
         [&](MemoryFiles& f) { f.files[db] = std::vector<std::uint8_t>(4096, 'a'); },
         api::kCantReadDatabase, File::Database, db, ""},
        {"4 KB page cut at 2 KB", [&](MemoryFiles& f) { f.files[db].resize(2048); },
         api::kCantReadDatabase, File::Database, db, ""},
        // A lock file that exists but cannot be read is not passed over.
        {"extension's lock file cannot be opened",
         [&](MemoryFiles& f) { f.failures[by_ext] = Status::CannotOpen; }, api::kCantOpenLockFile,
         File::LockFile, by_ext, why + by_ext},
        {"extension's lock file cannot be read",
         [&](MemoryFiles& f) { f.failures[by_ext] = Status::CannotRead; }, api::kCantOpenLockFile,
         File::LockFile, by_ext, why + by_ext},
        {"format's lock file cannot be opened",
         [&](MemoryFiles& f) {
             // With the extension's name absent the reading moves on to the format's name, and
             // that file's failure is reported under its own path.
             f.files.erase(by_ext);
             f.failures[by_format] = Status::CannotOpen;
         },
         api::kCantOpenLockFile, File::LockFile, by_format, why + by_format},
        {"lock file over 16,320 bytes",
         [&](MemoryFiles& f) { f.files[by_ext] = std::vector<std::uint8_t>(16321, 'A'); },
         api::kLockFileCorrupt, File::LockFile, by_ext, ""},
        {"a probe fails", [&](MemoryFiles& f) { f.failing_probe = true; }, api::kUnknownError,
         File::LockFile, by_ext, ""},
        {"no lock file",
         [&](MemoryFiles& f) {
             // Only when neither name exists is the result kLockFileAbsent, and then no file is
             // named.
             f.files.erase(by_ext);
             f.files.erase(by_format);
         },
         api::kLockFileAbsent, File::None, "", ""},
        {"empty lock file", [&](MemoryFiles& f) { f.files[by_ext] = {}; }, 0, File::None, "", ""},
    };
    // Each case starts from a fresh platform holding the database and both lock files, and its
    // setup then removes or breaks one piece.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFiles files;
        files.files[db] = lf::make_header_page(lf::DatabaseFormat::Jet4);
        files.files[by_ext] = kTwoUsers;
        files.files[by_format] = kTwoUsers;
        c.setup(files);
        // EveryRecord makes the reading probe each record, which the failing-probe case needs in
        // order to reach a probe at all.
        const auto r = lf::read_database_users(files, db, lf::ProbePlan::EveryRecord);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.failure.file, c.file);
        EXPECT_EQ(r.failure.path, c.path);
        EXPECT_EQ(r.failure.reason, c.reason);
        EXPECT_FALSE(files.lock_open) << "the lock file is closed on every way out";
        EXPECT_FALSE(files.probed_while_closed);
    }
    // A path ending in a separator names no database file; it is refused with kBadDatabaseArgument
    // before any lock file is opened.
    MemoryFiles none;
    EXPECT_EQ(lf::read_database_users(none, "C:\\data\\", lf::ProbePlan::None).code,
              api::kBadDatabaseArgument);
    EXPECT_TRUE(none.opened.empty());
}

// The bytes past the last whole record are counted, and the whole records
// before them read.
TEST(ReadDatabaseUsers, CountsTheBytesPastTheLastWholeRecord) {
    const std::string db = "D:\\db.mdb";
    // Records are 64 bytes: a file of 64 + extra bytes holds one whole record and extra bytes past
    // it, for extra from 0 to 63. For example, 100 bytes give one row and 36 partial bytes.
    for (const std::size_t extra : {std::size_t{0}, std::size_t{1}, std::size_t{36}, std::size_t{63}}) {
        SCOPED_TRACE(extra);
        MemoryFiles files;
        files.files[db] = lf::make_header_page(lf::DatabaseFormat::Jet3);
        auto ldb = kTwoUsers;
        // Cuts the two-record file short, so its second record is partly or wholly missing.
        ldb.resize(64 + extra);
        files.files["D:\\db.ldb"] = ldb;
        const auto r = lf::read_database_users(files, db, lf::ProbePlan::None);
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(r.partial_record_bytes, extra);
        EXPECT_EQ(r.rows.size(), 1u);
    }
}

// Database version 5 with commit entry 2 marked corrupted. SuspectEntries probes slot 2 alone, not
// slot 1, even though slot 1 is the slot that is held.
TEST(ReadDatabaseUsers, ProbesOnTheOpenLockFileAndGivesTheHeader) {
    MemoryFiles files;
    // A name with 8-bit bytes on a UNC share; the expected lock-file name keeps them byte for
    // byte.
    const std::string db = "\\\\server\\share\\\xC1\xE0\xE7\xE0.mdb";
    files.files[db] =
        lf::make_header_page(lf::DatabaseFormat::Newer, {{2, lf::kCorruptedPageEntry}}, 5);
    files.files["\\\\server\\share\\\xC1\xE0\xE7\xE0.laccdb"] = kTwoUsers;
    files.held = {1};
    const auto r = lf::read_database_users(files, db, lf::ProbePlan::SuspectEntries);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.header.version, 5);
    EXPECT_EQ(r.lock_file, "\\\\server\\share\\\xC1\xE0\xE7\xE0.laccdb");
    EXPECT_EQ(files.probed, (std::vector<int>{2}));
    ASSERT_EQ(r.rows.size(), 2u);
    // Slot 2 probes Free, since only slot 1 is held, and the second row, which is slot 2's, comes
    // back marked suspect.
    EXPECT_EQ(r.rows[1].suspect, std::optional<bool>(true));
    EXPECT_FALSE(files.probed_while_closed);
    EXPECT_FALSE(files.lock_open);
}
