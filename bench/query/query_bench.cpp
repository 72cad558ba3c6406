// query_bench: the time from a click of an option button to the rows shown,
// for an answer of 255 names, against the time of the library call alone.
// Both are measured side by side in one run, on one database of 255
// connected users, with our msldbusr.dll bound by the main window.
//
//   query_bench [ROUNDS]     (under Wine: cmake --build <x86_64> --target bench_query)
#include "app/ldb.h"
#include "gui/application.h"
#include "tests/support/mainform_options.h"
#include "fixture_files.h"
#include "lockfile/lock_path.h"
#include "bench/median.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace fx = quillmor::fixture;
namespace lf = quillmor::lockfile;

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;

    char temp[MAX_PATH] = {};
    ::GetTempPathA(sizeof temp, temp);
    const std::string dir = std::string(temp) + "quillmor_query_bench";
    ::CreateDirectoryA(dir.c_str(), nullptr);
    if (!::CopyFileA(QUILLMOR_MSLDBUSR_DLL, (dir + "\\msldbusr.dll").c_str(), FALSE)) {
        std::fprintf(stderr, "query_bench: cannot copy %s\n", QUILLMOR_MSLDBUSR_DLL);
        return 1;
    }

    // 255 users, every one connected.
    const std::string database = dir + "\\bench.mdb";
    fx::FixturePlan plan;
    for (int i = 1; i <= 255; ++i) plan.users.push_back({"COMPUTER-" + std::to_string(i), "admin"});
    std::string error;
    if (!fx::write_fixture(database, plan, error)) {
        std::fprintf(stderr, "query_bench: %s\n", error.c_str());
        return 1;
    }
    fx::UserLockHolder holder(*lf::lock_file_path(database));
    for (int slot = 1; slot <= 255; ++slot) holder.hold(slot);

    gui::Application& app = gui::Application::Get();
    app.Initialize(::GetModuleHandleA(nullptr));
    app.SetTitle("Quillmor");
    MainformOptions options;
    options.getWindowsDirectory = [&dir](char* buffer, UINT size) -> UINT {
        if (dir.size() + 1 > size) return static_cast<UINT>(dir.size() + 1);
        std::memcpy(buffer, dir.c_str(), dir.size() + 1);
        return static_cast<UINT>(dir.size());
    };
    auto form = std::make_unique<Tmainform>(options);
    if (!GetUsers) {
        std::fprintf(stderr, "query_bench: the library was not bound\n");
        return 1;
    }
    form->Edit1.SetText(database);
    app.ProcessMessages();

    // The library alone: the same call, on an array of its own.
    SAFEARRAYBOUND bound{1, 1};
    SAFEARRAY* array = ::SafeArrayCreate(VT_BSTR, 1, &bound);
    std::vector<double> library, click;
    int rows = 0, answer = 0;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        answer = GetUsers(&array, database.c_str(), 1);
        library.push_back(Ms(Clock::now() - t0));

        // The click, the query and the rows painted.
        t0 = Clock::now();
        ::SendMessageA(form->but1.Handle(), BM_CLICK, 0, 0);
        ::UpdateWindow(form->Handle());
        ::RedrawWindow(form->ListView1.Handle(), nullptr, nullptr, RDW_UPDATENOW);
        click.push_back(Ms(Clock::now() - t0));
        rows = form->ListView1.Count();
        app.ProcessMessages();
    }
    ::SafeArrayDestroy(array);

    // Where the program's share goes: the 255 rows added to a cleared list.
    std::vector<double> adding;
    for (int r = 0; r < rounds; ++r) {
        form->ListView1.Clear();
        const auto t0 = Clock::now();
        ::SendMessageA(form->ListView1.Handle(), WM_SETREDRAW, FALSE, 0);
        for (int i = 1; i <= 255; ++i) form->Additems(std::to_string(i), "COMPUTER-" + std::to_string(i));
        ::SendMessageA(form->ListView1.Handle(), WM_SETREDRAW, TRUE, 0);
        adding.push_back(Ms(Clock::now() - t0));
        app.ProcessMessages();
    }

    const double lib = quillmor::bench::median(library), all = quillmor::bench::median(click);
    const double own = all > lib ? all - lib : 0;
    std::printf("answer %d, rows shown %d, %d rounds (medians)\n", answer, rows, rounds);
    std::printf("library call alone        %8.3f ms\n", lib);
    std::printf("click to rows shown       %8.3f ms\n", all);
    std::printf("program's own share       %8.3f ms  = %.1f%% of the whole (goal: under 20%%)\n", own,
                all > 0 ? 100.0 * own / all : 0.0);
    std::printf("ratio whole / library     %8.2f\n", lib > 0 ? all / lib : 0.0);
    std::printf("of it, 255 rows added     %8.3f ms\n", quillmor::bench::median(adding));
    form.reset();
    return 0;
}
