// readme_sample DATABASE: writes the sample database (its header page) and its
// lock file beside it, as the fixture tool's "sample" does, and prints one
// line: the lock file's path and the slots that a holder must take to make
// the sample's connected users, "orders.ldb 1 3".
#include <exception>
#include <iostream>
#include <string>

#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/support.h"

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: readme_sample DATABASE\n";
        return 2;
    }
    const lf::SampleFixture sample = lf::sample_fixture();
    std::string lock_file;
    try {
        lock_file = lt::write_database(argv[1], lf::make_header_page(sample.format, sample.entries),
                                       sample.users);
    } catch (const std::exception& e) {
        std::cerr << "readme_sample: " << e.what() << "\n";
        return 1;
    }
    std::cout << lock_file;
    for (int slot : sample.connected)
        std::cout << ' ' << slot;
    std::cout << '\n';
    return 0;
}
