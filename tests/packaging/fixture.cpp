// packaging_fixture: writes a made-up database and its lock file for the
// package's tests, which drive everything else from the shell.
//
//   packaging_fixture DATABASE.mdb COMPUTER...
//       DATABASE.mdb: a header page of the Jet 4 format; DATABASE.ldb
//       beside it: one record per COMPUTER (login "Admin"), slot 1 first.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/support.h"

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;

int main(int argc, char** argv) {
    const std::string database = argc > 1 ? argv[1] : "";
    if (argc < 3 || database.size() < 5 || database.substr(database.size() - 4) != ".mdb") {
        std::cerr << "usage: packaging_fixture DATABASE.mdb COMPUTER...\n";
        return 1;
    }
    std::vector<lf::FixtureUser> users;
    for (int i = 2; i < argc; ++i)
        users.push_back({argv[i], "Admin"});
    try {
        lt::write_database(database, lf::make_header_page(lf::DatabaseFormat::Jet4), users);
    } catch (const std::exception& e) {
        std::cerr << "packaging_fixture: " << e.what() << "\n";
        return 2;
    }
    return 0;
}
