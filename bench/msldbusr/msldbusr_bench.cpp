// msldbusr_bench: what a query of a full lock file costs against a plain read
// of that file, with 0, 1, 16 and 255 users connected, and how many lock
// calls one query makes. Option 4 runs on two databases: one whose every
// entry is neutral or a used counter, as after users who left normally (no
// probe), and one whose every entry is 00 00 or 01 00 (one probe per record).
// Run under Wine: wine64 msldbusr_bench.exe [ROUNDS]
#include <windows.h>

#include <oleauto.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/ldbfixture/fixture_files.h"
#include "msldbusr/get_users.h"
#include "msldbusr/lockfile/lock_path.h"
#include "bench/median.h"

namespace lf = quillmor::lockfile;
namespace fx = quillmor::fixture;

namespace {

using Clock = std::chrono::steady_clock;
using GetUsersFn = std::int32_t(WINAPI*)(SAFEARRAY**, const char*, std::int32_t);

// Keeps the path up to and including its last backslash. With no backslash, find_last_of gives
// npos, npos + 1 wraps to 0, and the result is empty, so the DLL is then loaded by its bare name.
std::string folder_of_program() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s(path);
    return s.substr(0, s.find_last_of('\\') + 1);
}

// Opens with every share mode so that it does not conflict with the holders' open handles on the
// lock file.
bool plain_read(const std::string& path) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    // The buffer is static, so all calls share it and it is not rebuilt on the stack each time. It
    // is larger than the file, so a single read can return the whole file.
    static std::uint8_t buffer[16384];
    DWORD n = 0;
    // Success requires exactly 16,320 bytes, the full size of the 255-record lock file that the
    // header line prints.
    const bool ok = ReadFile(f, buffer, sizeof buffer, &n, nullptr) && n == 16320;
    CloseHandle(f);
    return ok;
}

// Returns the average time per call over count calls. Count must be above zero.
template <typename F> double microseconds_each(int count, F&& f) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i)
        f();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

} // namespace

int main(int argc, char** argv) {
    // A non-numeric argument gives atoi 0, which is raised to 1. With no argument, 7 rounds run.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const int per_round = 100;

    HMODULE dll = LoadLibraryA((folder_of_program() + "msldbusr.dll").c_str());
    auto get_users = dll ? reinterpret_cast<GetUsersFn>(
                               reinterpret_cast<void*>(GetProcAddress(dll, "LDBUser_GetUsers")))
                         : nullptr;
    if (!get_users) {
        std::fprintf(stderr, "msldbusr_bench: msldbusr.dll not found beside the program\n");
        return 1;
    }

    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string folder =
        std::string(temp) + "quillmor-bench-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string database = folder + "\\full.mdb";
    const std::string suspect_database = folder + "\\suspect.mdb";
    fx::FixturePlan plan;
    fx::FixturePlan suspect_plan;
    // Both plans list the same 255 users. Record i is a used counter in one plan, and alternates
    // between the two suspect entries in the other: odd i get the commit entry, even i the
    // corrupted-page entry.
    for (int i = 1; i <= 255; ++i) {
        plan.users.push_back({"WORKSTATION-" + std::to_string(i), "Admin"});
        plan.entries.push_back({i, lf::used_counter(i)});
        suspect_plan.entries.push_back(
            {i, i % 2 ? lf::kCommitInProgressEntry : lf::kCorruptedPageEntry});
    }
    suspect_plan.users = plan.users;
    std::string error;
    if (!fx::write_fixture(database, plan, error) ||
        !fx::write_fixture(suspect_database, suspect_plan, error)) {
        std::fprintf(stderr, "msldbusr_bench: %s\n", error.c_str());
        return 1;
    }
    const std::string ldb = *lf::lock_file_path(database);

    // A single one-element array, lower bound 1, is reused for every call and destroyed at the
    // end.
    SAFEARRAYBOUND bound{1, 1};
    SAFEARRAY* users = SafeArrayCreate(VT_BSTR, 1, &bound);

    std::printf("lock file of 255 records (16,320 bytes); %d rounds of %d calls, median per call\n",
                rounds, per_round);
    std::printf("%-10s %-11s %12s %12s %8s %11s %13s\n", "connected", "option", "query us",
                "read us", "ratio", "lock calls", "unlock calls");
    struct Query {
        std::int32_t option;
        const char* label;
        const std::string* database;
    };
    const Query queries[] = {{1, "1", &database},
                             {2, "2", &database},
                             {8, "8", &database},
                             {4, "4 neutral", &database},
                             {4, "4 suspect", &suspect_database}};
    int status = 0;
    for (int connected : {0, 1, 16, 255}) {
        // Both lock files get a new pair of holders for each connected count, with slots 1 to
        // connected held in each.
        fx::UserLockHolder holder(ldb);
        fx::UserLockHolder suspect_holder(*lf::lock_file_path(suspect_database));
        for (int slot = 1; slot <= connected; ++slot) {
            holder.hold(slot);
            suspect_holder.hold(slot);
        }
        for (const Query& q : queries) {
            // Side by side: each round times the plain read and the query in turn.
            std::vector<double> query_us, read_us;
            std::int32_t answer = 0;
            // Interleaving the read and the query in each round exposes both to the same drift in
            // machine load.
            for (int r = 0; r < rounds; ++r) {
                read_us.push_back(microseconds_each(per_round, [&] { plain_read(ldb); }));
                query_us.push_back(microseconds_each(
                    per_round, [&] { answer = get_users(&users, q.database->c_str(), q.option); }));
            }
            // For connected = 16: option 1 expects 255, options 2 and 8 expect 16, option 4 on the
            // suspect database expects 239, and option 4 on the neutral database expects 0.
            const std::int32_t expected = q.option == 1                     ? 255
                                          : q.option != 4                   ? connected
                                          : q.database == &suspect_database ? 255 - connected
                                                                            : 0;
            if (answer != expected) {
                std::fprintf(stderr, "msldbusr_bench: option %s answered %d, not %d\n", q.label,
                             answer, expected);
                status = 1;
            }
            // The lock and unlock calls are counted by a separate, untimed call to the linked
            // get_users rather than the DLL's entry point, so counting adds nothing to the timed
            // calls.
            quillmor::msldbusr::QueryStats stats;
            quillmor::msldbusr::get_users(&users, q.database->c_str(), q.option, &stats);
            // The ratio shows how many plain reads one query costs. For example, 30 us against 10
            // us prints 3.0x.
            const double qt = quillmor::bench::median(query_us), p = quillmor::bench::median(read_us);
            std::printf("%-10d %-11s %12.1f %12.1f %7.1fx %11d %13d\n", connected, q.label, qt, p,
                        qt / p, stats.lock_calls, stats.unlock_calls);
        }
    }

    SafeArrayDestroy(users);
    FreeLibrary(dll);
    // The files are deleted first, because RemoveDirectoryA only removes an empty folder.
    DeleteFileA(ldb.c_str());
    DeleteFileA(database.c_str());
    DeleteFileA(suspect_database.c_str());
    DeleteFileA(lf::lock_file_path(suspect_database)->c_str());
    RemoveDirectoryA(folder.c_str());
    return status;
}
