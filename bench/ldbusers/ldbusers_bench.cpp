// ldbusers_bench: what `ldbusers --connected` costs on a full lock file (255
// records) with 0, 16 and 255 users connected, held by a client in another
// process: one reading in this process (the library's reading and the lock
// tests of this platform) and one whole run of the program, with the lock
// calls that one reading makes. Where open handles are counted (Linux, as
// root), the count of them after each reading, beside the reading, on this
// machine's real processes. bench/ldbusers/run.sh runs it natively and
// under Wine and prints the ratios.
//
//   ldbusers_bench [ROUNDS]     (default 200 readings, a tenth as many runs)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "msldbusr/lockfile/fixture_bytes.h"
#include "tests/ldbusers/support.h"
#include "ldbusers/model/open_handles.h"
#include "ldbusers/model/survey.h"
#include "tests/ldbusers/system.h"
#include "bench/median.h"

namespace lf = quillmor::lockfile;
namespace lt = quillmor::ldbusers_test;
namespace lu = quillmor::ldbusers;

namespace {

using Clock = std::chrono::steady_clock;

// The processes whose descriptors a count looks at (Linux).
int process_count() {
    int n = 0;
    std::error_code e;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", e)) {
        const std::string name = entry.path().filename().string();
        n += !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
    }
    return n;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(10, std::atoi(argv[1])) : 200;
    const std::string folder = lt::scratch_folder("ldbusers_bench");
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

    for (int connected : {0, 16, 255}) {
        std::vector<int> slots;
        for (int s = 1; s <= connected; ++s)
            slots.push_back(connected == 16 ? 16 * s - 15 : s);
        lt::Holder holder(lock_file, slots);
        if (!holder.ready()) {
            std::fprintf(stderr, "ldbusers_bench: the holder did not start\n");
            return 1;
        }
        std::vector<double> reading_us, counting_us;
        lu::ProbeStats one;
        for (int r = 0; r < rounds; ++r) {
            lu::ProbeStats stats;
            const auto start = Clock::now();
            const lu::DatabaseReport s =
                lu::survey_database(database, lf::ProbePlan::EveryRecord, &stats);
            reading_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            const auto in = std::count_if(s.reading.rows.begin(), s.reading.rows.end(),
                                          [](const lu::UserRow& u) { return lu::connected(u); });
            if (s.reading.code != 0 || in != connected) {
                std::fprintf(stderr, "ldbusers_bench: wrong answer (%d, %d connected)\n", s.reading.code,
                             static_cast<int>(in));
                return 1;
            }
            one = stats;
            // The count that ldbusers makes after each reading.
            const auto counted = Clock::now();
            const auto open_files = lu::open_files_snapshot("");
            if (open_files->of(database, lock_file))
                counting_us.push_back(
                    std::chrono::duration<double, std::micro>(Clock::now() - counted).count());
        }
        std::vector<double> run_ms;
        for (int r = 0; r < std::max(5, rounds / 10); ++r) {
            const lt::Result run = lt::run_ldbusers({"--connected", "--format", "csv", database});
            if (run.code != 0) {
                std::fprintf(stderr, "ldbusers_bench: ldbusers failed: %s\n", run.err.c_str());
                return 1;
            }
            run_ms.push_back(run.seconds * 1000);
        }
        std::printf("users %3d: reading %9.1f us, lock calls %3d (tests %3d, unlocks %3d), "
                    "whole run %8.1f ms\n",
                    connected, quillmor::bench::median(reading_us), one.lock_tests + one.unlocks, one.lock_tests,
                    one.unlocks, quillmor::bench::median(run_ms));
        if (!counting_us.empty()) {
            const double reading = quillmor::bench::median(reading_us);
            const double counting = quillmor::bench::median(counting_us);
            std::printf("           open handles counted after it: %9.1f us more, "
                        "x%.2f the reading alone (%d processes)\n",
                        counting, (reading + counting) / reading, process_count());
        }
        std::printf("RESULT users=%d reading_us=%.1f lock_calls=%d run_ms=%.1f\n", connected,
                    quillmor::bench::median(reading_us), one.lock_tests + one.unlocks, quillmor::bench::median(run_ms));
        std::fflush(stdout);
    }
    return 0;
}
