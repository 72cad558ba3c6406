#include "tests/ldbusers/tree_fixture.h"

#include <algorithm>
#include <filesystem>

#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/support.h"

namespace quillmor::ldbusers_test {

namespace lf = quillmor::lockfile;
namespace fs = std::filesystem;

void put(const std::string& root, const std::string& relative_path, const std::vector<std::uint8_t>& bytes) {
    std::string path = root + kSep + relative_path;
    std::replace(path.begin(), path.end(), '/', kSep);
    fs::create_directories(fs::path(path).parent_path());
    write_file(path, bytes);
}

std::vector<std::uint8_t> older_database() {
    return lf::make_header_page(lf::DatabaseFormat::Jet4);
}
std::vector<std::uint8_t> newer_database() {
    return lf::make_header_page(lf::DatabaseFormat::Newer);
}
std::vector<std::uint8_t> one_user_lock_file() {
    return lf::make_lock_file({{"ACCOUNTS-PC", "Admin"}});
}

// The tree every platform can make.
std::string make_tree(const std::string& name, bool reachable) {
#ifdef _WIN32
    (void)reachable;
    const std::string root = scratch_folder(name);
#else
    const std::string root = reachable ? reachable_folder(name) : scratch_folder(name);
#endif
    put(root, "orders.mdb", older_database());
    put(root, "orders.ldb", one_user_lock_file());
    // Blanks and 8-bit letters (Windows-1252 bytes, as file names on a
    // share written by Windows clients often are).
    put(root, "Sales Dept/Ventes \xe9t\xe9/Caisse 2019.mdb", older_database());
    put(root, "Sales Dept/Ventes \xe9t\xe9/Caisse 2019.ldb", one_user_lock_file());
    put(root, "Sales Dept/Ventes \xe9t\xe9/not in use.mdb", older_database());
    put(root, "Sales Dept/menu.accdb", newer_database());
    put(root, "Sales Dept/menu.laccdb", one_user_lock_file());
    // The format names the lock file: a newer database kept as ".mdb".
    put(root, "archive/2019/converted.mdb", newer_database());
    put(root, "archive/2019/converted.laccdb", one_user_lock_file());
    // A client that typed the name in other letters made the lock file: the
    // same file to Windows, another on Linux.
    put(root, "archive/Mixed.ldb", one_user_lock_file());
    put(root, "archive/mixed.mdb", older_database());
    // Other files of the same name are not the database.
    put(root, "reports/summary.bak", older_database());
    put(root, "reports/summary.txt", {'x'});
    put(root, "reports/summary.mde", older_database());
    put(root, "reports/summary.ldb", one_user_lock_file());
    // The database went, its lock file stayed behind.
    put(root, "reports/deep/er/left.ldb", one_user_lock_file());
    return root;
}

const std::vector<std::string> kTreeFinds = {
    "database orders.mdb | orders.ldb",
    "database Sales Dept/menu.accdb | Sales Dept/menu.laccdb",
    "database Sales Dept/Ventes \xe9t\xe9/Caisse 2019.mdb | Sales Dept/Ventes \xe9t\xe9/Caisse 2019.ldb",
    // Named in other letters than its database, with no exact-case twin:
    // its lock file on Windows, and on Linux as Samba serves it.
    "database archive/mixed.mdb | archive/Mixed.ldb",
    "database archive/2019/converted.mdb | archive/2019/converted.laccdb",
    "database reports/summary.mde | reports/summary.ldb",
    "alone reports/deep/er/left.ldb",
};

} // namespace quillmor::ldbusers_test
