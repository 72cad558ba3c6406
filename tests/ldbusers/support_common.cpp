/*
 * Writes fixture files and builds the pieces of expected ldbusers output that are the same on
 * every platform. write_database derives the lock file's path from the database's and then writes
 * both files. Holder starts the helper through Child and waits for its first line. usage_json and
 * usage_csv follow opens_counted, so one test expects null or empty fields wherever handles are
 * not counted.
 */
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "msldbusr/lockfile/lock_path.h"
#include "tests/ldbusers/support.h"

namespace quillmor::ldbusers_test {

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    f.close(); // what is still buffered fails here, not unseen in the destructor
    if (!f)
        throw std::runtime_error("cannot write " + path);
}

std::string write_database(const std::string& database, const std::vector<std::uint8_t>& header_page,
                           const std::vector<lockfile::FixtureUser>& users) {
    // The lock path is checked before anything is written, so a database path that names no file
    // leaves no files behind.
    const auto lock_file = lockfile::lock_file_path(database);
    if (!lock_file)
        throw std::runtime_error(database + " names no file");
    write_file(database, header_page);
    write_file(*lock_file, lockfile::make_lock_file(users));
    return *lock_file;
}

// A file that cannot be opened reads as an empty vector; nothing is thrown.
std::vector<std::uint8_t> read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string holder_program() {
#ifdef _WIN32
    return program_folder() + "ldbusers_testhold.exe";
#else
    return program_folder() + "ldbusers_testhold";
#endif
}

Holder::Holder(const std::string& lock_file, const std::vector<int>& slots,
               const std::string& verb)
    : child_(holder_program(),
             [&] {
                 // The arguments become VERB LOCKFILE SLOT...; for example, slots {1, 3} give hold
                 // LOCK 1 3.
                 std::vector<std::string> args{verb, lock_file};
                 for (int s : slots)
                     args.push_back(std::to_string(s));
                 return args;
             }()) {
    std::string line;
    // Ready only when the helper started and its first line, within next_line's default deadline,
    // is exactly ready.
    ready_ = child_.started() && child_.next_line(line) && line == "ready";
}

// With users 2 and opens 3, counted, this gives
// ,"in_use":true,"exclusive":false,"opens":3,"users":2; uncounted, it gives
// ,"in_use":true,"exclusive":null,"opens":null,"users":2. Readers appear only when counted and
// above zero.
std::string usage_json(int users, int opens, int readers) {
    const std::string in_use = users > 0 ? "true" : "false";
    if (!opens_counted())
        return R"(,"in_use":)" + in_use + R"(,"exclusive":null,"opens":null,"users":)" +
               std::to_string(users);
    return R"(,"in_use":)" + in_use + R"(,"exclusive":false,"opens":)" + std::to_string(opens) +
           R"(,"users":)" + std::to_string(users) +
           (readers > 0 ? R"(,"readers":)" + std::to_string(readers) : std::string());
}

// With users 1 and opens 2 this gives ,yes,no,2,1 when counted and ,yes,,,1 when not.
std::string usage_csv(int users, int opens) {
    const std::string in_use = users > 0 ? "yes" : "no";
    if (!opens_counted())
        return "," + in_use + ",,," + std::to_string(users);
    return "," + in_use + ",no," + std::to_string(opens) + "," + std::to_string(users);
}

} // namespace quillmor::ldbusers_test
