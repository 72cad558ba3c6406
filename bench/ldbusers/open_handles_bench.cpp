// ldbusers_open_handles_bench: what counting the open handles of a database
// and its lock file costs beside the reading that ldbusers makes anyway, on
// this machine's real processes: one reading of a 255-record lock file with
// 16 users connected (held by a client in another process), and the same
// reading followed by the count from every process's descriptors, medians
// of alternating rounds. Linux, as root (only root sees every process).
//
//   ldbusers_open_handles_bench [ROUNDS]     (default 200)
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/median.h"
#include "ldbusers/open_handles.h"
#include "ldbusers/survey.h"
#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/support.h"

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;
namespace lu = quillmor::ldbusers;

namespace {

using Clock = std::chrono::steady_clock;

// Processes and their descriptors now, for the line that says what was measured.
std::pair<int, int> processes_and_descriptors() {
    int processes = 0, descriptors = 0;
    DIR* proc = opendir("/proc");
    if (!proc)
        return {0, 0};
    while (const dirent* e = readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        ++processes;
        if (DIR* fds = opendir(("/proc/" + std::string(e->d_name) + "/fd").c_str())) {
            while (const dirent* f = readdir(fds))
                descriptors += f->d_name[0] != '.';
            closedir(fds);
        }
    }
    closedir(proc);
    return {processes, descriptors};
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    if (geteuid() != 0) {
        std::fprintf(stderr, "ldbusers_open_handles_bench: run it as root\n");
        return 1;
    }
    const std::string folder = lt::scratch_folder("ldbusers_open_handles_bench");
    std::vector<lf::FixtureUser> users;
    for (int i = 1; i <= 255; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "PC-%03d", i);
        users.push_back({name, "Admin"});
    }
    const std::string database = lt::in_folder(folder, "full.mdb");
    const std::string lock_file = lt::in_folder(folder, "full.ldb");
    lt::write_file(database, lf::make_header_page(lf::DatabaseFormat::Jet3));
    lt::write_file(lock_file, lf::make_lock_file(users));
    std::vector<int> slots;
    for (int s = 1; s <= 16; ++s)
        slots.push_back(16 * s - 15);
    lt::Holder holder(lock_file, slots);
    if (!holder.ready()) {
        std::fprintf(stderr, "ldbusers_open_handles_bench: the holder did not start\n");
        return 1;
    }
    std::vector<double> plain_us, counted_us;
    for (int r = 0; r < rounds; ++r) {
        const auto start = Clock::now();
        const lu::DatabaseReport s =
            lu::survey_database(database, quillmor::lockfile::ProbePlan::EveryRecord);
        const auto read = Clock::now();
        lu::SambaLookup samba;
        const auto h = lu::open_handles(database, lock_file, &samba);
        const auto counted = Clock::now();
        if (s.reading.code != 0 || !h || h->lock_file.count != 1) {
            std::fprintf(stderr, "ldbusers_open_handles_bench: wrong answer\n");
            return 1;
        }
        plain_us.push_back(std::chrono::duration<double, std::micro>(read - start).count());
        counted_us.push_back(std::chrono::duration<double, std::micro>(counted - start).count());
    }
    const auto [processes, descriptors] = processes_and_descriptors();
    const double plain = quillmor::bench::median(plain_us);
    const double counted = quillmor::bench::median(counted_us);
    std::printf("%d processes, %d open descriptors on this machine\n", processes, descriptors);
    std::printf("reading alone %9.1f us; reading and counting open handles %9.1f us: x%.2f "
                "(the count alone %.1f us)\n",
                plain, counted, counted / plain, counted - plain);
    return 0;
}
