// packaging_fixture: writes a made-up database and its lock file for the
// package's tests, which drive everything else from the shell.
//
//   packaging_fixture DATABASE.mdb COMPUTER...
//       DATABASE.mdb: a header page of the Jet 4 format; DATABASE.ldb
//       beside it: one record per COMPUTER (login "Admin"), slot 1 first.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "msldbusr/lockfile/fixture_bytes.h"

namespace lf = quillmor::lockfile;

namespace {

bool write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::cerr << "packaging_fixture: cannot write '" << path << "'\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const std::string database = argc > 1 ? argv[1] : "";
    if (argc < 3 || database.size() < 5 || database.substr(database.size() - 4) != ".mdb") {
        std::cerr << "usage: packaging_fixture DATABASE.mdb COMPUTER...\n";
        return 1;
    }
    std::vector<lf::FixtureUser> users;
    for (int i = 2; i < argc; ++i)
        users.push_back({argv[i], "Admin"});
    const std::string lock_file = database.substr(0, database.size() - 4) + ".ldb";
    return write(database, lf::make_header_page(lf::DatabaseFormat::Jet4)) &&
                   write(lock_file, lf::make_lock_file(users))
               ? 0
               : 2;
}
