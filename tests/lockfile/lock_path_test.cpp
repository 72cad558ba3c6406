/*
 * Checks how a database path maps to its lock file path. lock_file_path chooses the lock name from
 * the path's extension alone. lock_file_candidates and lock_file_path_for_format also weigh the
 * database format. Each table row pairs an input with its expected result, and a null or empty
 * expectation means no path exists.
 */
#include "msldbusr/lockfile/lock_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lf = quillmor::lockfile;

TEST(LockFilePath, BesideTheDatabaseWithTheSameBaseName) {
    struct Case {
        const char* database;
        const char* expected; // nullptr: no lock file path
    };
    const Case cases[] = {
        {"C:\\data\\orders.mdb", "C:\\data\\orders.ldb"},
        {"C:\\data\\ORDERS.MDB", "C:\\data\\ORDERS.ldb"},
        {"C:\\data\\orders.mde", "C:\\data\\orders.ldb"},
        {"C:\\data\\orders.mda", "C:\\data\\orders.ldb"},
        {"C:\\data\\orders.accdb", "C:\\data\\orders.laccdb"},
        {"C:\\data\\Orders.AccDB", "C:\\data\\Orders.laccdb"},
        {"C:\\data\\orders.accde", "C:\\data\\orders.laccdb"},
        {"C:\\data\\system.mdw", "C:\\data\\system.ldb"},
        {"C:\\data\\orders", "C:\\data\\orders.ldb"},
        {"C:\\data.v2\\orders", "C:\\data.v2\\orders.ldb"},
        {"C:\\data.v2\\orders.old.mdb", "C:\\data.v2\\orders.old.ldb"},
        {"\\\\server\\share\\db.mdb", "\\\\server\\share\\db.ldb"},
        {"Z:/work/db.mdb", "Z:/work/db.ldb"},
        {"db.mdb", "db.ldb"},
        {"C:\\data\\ orders .mdb", "C:\\data\\ orders .ldb"},
        {"C:\\data\\", nullptr},
        {"", nullptr},
    };
    // ASSERT_TRUE stops a row before *path is read from an empty result, and every message names
    // the input that failed.
    for (const auto& c : cases) {
        const auto path = lf::lock_file_path(c.database);
        if (!c.expected) {
            EXPECT_FALSE(path) << c.database;
        } else {
            ASSERT_TRUE(path) << c.database;
            EXPECT_EQ(*path, c.expected) << c.database;
        }
    }
}

// When extension and format disagree, two names are expected: the extension's name first, then the
// format's. A Jet4 file named .accdb gives .laccdb then .ldb. A name with no extension counts as
// .ldb by extension. A path with no base name gives an empty list.
TEST(LockFileCandidates, TheExtensionsNameThenTheFormatsName) {
    using F = lf::DatabaseFormat;
    struct Case {
        const char* database;
        F format;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        // The ordinary cases: extension and format agree, one name.
        {"C:\\data\\orders.mdb", F::Jet3, {"C:\\data\\orders.ldb"}},
        {"C:\\data\\orders.mdb", F::Jet4, {"C:\\data\\orders.ldb"}},
        {"C:\\data\\orders.accdb", F::Newer, {"C:\\data\\orders.laccdb"}},
        // Renamed: a version-1 database named .accdb has a .ldb lock file,
        // a newer one named .mdb a .laccdb lock file.
        {"C:\\data\\db.accdb", F::Jet4, {"C:\\data\\db.laccdb", "C:\\data\\db.ldb"}},
        {"C:\\data\\db.ACCDE", F::Jet3, {"C:\\data\\db.laccdb", "C:\\data\\db.ldb"}},
        {"C:\\data\\db.mdb", F::Newer, {"C:\\data\\db.ldb", "C:\\data\\db.laccdb"}},
        {"C:\\data\\db", F::Newer, {"C:\\data\\db.ldb", "C:\\data\\db.laccdb"}},
        // Blanks and 8-bit bytes kept as they are.
        {"C:\\\xC4\xE0\xED\xED\xFB\xE5 \\\xE1\xE0\xE7\xE0 1.accdb",
         F::Jet4,
         {"C:\\\xC4\xE0\xED\xED\xFB\xE5 \\\xE1\xE0\xE7\xE0 1.laccdb",
          "C:\\\xC4\xE0\xED\xED\xFB\xE5 \\\xE1\xE0\xE7\xE0 1.ldb"}},
        {"C:\\data\\", F::Jet3, {}},
        {"", F::Newer, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lf::lock_file_candidates(c.database, c.format), c.expected) << c.database;
    // lock_file_path_for_format is expected to follow only the format and ignore the extension, so
    // a Jet3 file named x.accdb gets x.ldb.
    EXPECT_EQ(lf::lock_file_path_for_format("C:\\d\\x.accdb", F::Jet3), "C:\\d\\x.ldb");
    EXPECT_EQ(lf::lock_file_path_for_format("C:\\d\\x.mdb", F::Newer), "C:\\d\\x.laccdb");
}
