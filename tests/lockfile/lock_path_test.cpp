#include "lockfile/lock_path.h"

#include <gtest/gtest.h>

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
