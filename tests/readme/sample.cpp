// readme_sample DATABASE: writes the sample database (its header page) and its
// lock file beside it, as the fixture tool's "sample" does, and prints one
// line: the lock file's path and the slots that a holder must take to make
// the sample's connected users, "orders.ldb 1 3".
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "msldbusr/lockfile/fixture_bytes.h"
#include "msldbusr/lockfile/lock_path.h"

namespace lf = quillmor::lockfile;

namespace {

bool write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::cerr << "readme_sample: cannot write " << path << "\n";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: readme_sample DATABASE\n";
        return 2;
    }
    const std::string database = argv[1];
    const auto lock_file = lf::lock_file_path(database);
    if (!lock_file) {
        std::cerr << "readme_sample: " << database << " names no file\n";
        return 2;
    }
    const lf::SampleFixture sample = lf::sample_fixture();
    if (!write(database, lf::make_header_page(sample.format, sample.entries)) ||
        !write(*lock_file, lf::make_lock_file(sample.users)))
        return 1;
    std::cout << *lock_file;
    for (int slot : sample.connected)
        std::cout << ' ' << slot;
    std::cout << '\n';
    return 0;
}
