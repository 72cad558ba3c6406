// Writes the fuzzer's starting corpus into the folder named on the command
// line: inputs made of real-looking header pages and lock files.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "msldbusr/lockfile/fixture_bytes.h"

namespace lf = quillmor::lockfile;

namespace {

// Each seed is one option byte, the header page's length as two bytes with the low byte first,
// then the header page and then the lock file. For example, a 2048-byte header gives length bytes
// 0x00, 0x08.
void seed(const std::string& folder, const std::string& name, std::uint8_t option,
          const std::vector<std::uint8_t>& header, const std::vector<std::uint8_t>& lock) {
    std::vector<std::uint8_t> input = {option, static_cast<std::uint8_t>(header.size() & 0xFF),
                                       static_cast<std::uint8_t>(header.size() >> 8)};
    input.insert(input.end(), header.begin(), header.end());
    input.insert(input.end(), lock.begin(), lock.end());
    std::ofstream(folder + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(input.data()),
               static_cast<std::streamsize>(input.size()));
}

} // namespace

int main(int argc, char** argv) {
    // Exactly one argument, the folder, is taken. Any other count prints the usage and exits with
    // status 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: lockfile_fuzz_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = argv[1];
    const auto office =
        lf::make_lock_file({{"ACCOUNTS", "Admin"}, {"FRONTDESK", "Admin"}, {"WAREHOUSE  ", ""}});
    // The lock file has 255 users, PC-1 to PC-255.
    std::vector<lf::FixtureUser> full;
    for (int i = 1; i <= 255; ++i)
        full.push_back({"PC-" + std::to_string(i), "Admin"});
    // Each option value from 0 to 3 gets a Jet3 and a Jet4 seed with the same three-user lock
    // file, which makes eight seeds.
    for (std::uint8_t option = 0; option < 4; ++option) {
        const std::string o = std::to_string(option);
        seed(folder, "jet3-office-" + o, option,
             lf::make_header_page(lf::DatabaseFormat::Jet3,
                                  {{2, lf::kCommitInProgressEntry}, {3, lf::kCorruptedPageEntry}}),
             office);
        seed(folder, "jet4-office-" + o, option,
             lf::make_header_page(lf::DatabaseFormat::Jet4,
                                  {{1, lf::kCorruptedPageEntry}, {2, lf::used_counter(2)}}),
             office);
    }
    seed(folder, "ace-full", 1, lf::make_header_page(lf::DatabaseFormat::Newer, {}),
         lf::make_lock_file(full));
    auto odd = office;
    // Appends 17 'x' bytes after the three users' entries.
    odd.resize(odd.size() + 17, 'x');
    seed(folder, "odd-size", 0,
         lf::make_header_page(lf::DatabaseFormat::Jet3, {{1, lf::kCommitInProgressEntry}}), odd);
    seed(folder, "v6-full-suspect", 2,
         lf::make_header_page(lf::DatabaseFormat::Newer,
                              {{5, lf::kCommitInProgressEntry}, {200, lf::kCorruptedPageEntry}}, 6),
         lf::make_lock_file(full));
    // The header page is empty, so both length bytes are zero and the lock file starts right after
    // the third byte.
    seed(folder, "no-header", 2, {}, office);
    return 0;
}
