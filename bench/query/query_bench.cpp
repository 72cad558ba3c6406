// query_bench: the time from a click of an option button to the rows shown,
// for an answer of 255 names against an answer of one name, and the library
// call alone beside them. All are measured side by side in one run, the two
// clicks in turn, on two databases (255 connected users and one), with our
// msldbusr.dll bound by the main window. The goal: 255 rows within 1.2 times
// one row, so that the rows cost next to nothing beside the query itself.
// Beside them, the yardstick of what 255 rows cost on this platform at all:
// the same list made with direct Win32 calls, given 255 rows and one in turn.
//
//   query_bench [ROUNDS]     (bench/run.sh query [ROUNDS])
#include "app/ldb.h"
#include "gui/application.h"
#include "tests/support/mainform_options.h"
#include "tools/ldbfixture/fixture_files.h"
#include "msldbusr/lockfile/lock_path.h"
#include "bench/median.h"
#include "bench/query/plain_list.h"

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

// A database whose lock file records `users` computers, every one connected
// while the holder lives.
struct Database {
    std::string path;
    fx::UserLockHolder holder;
};

bool MakeDatabase(const std::string& path, int users, Database& into, std::string& error) {
    fx::FixturePlan plan;
    for (int i = 1; i <= users; ++i) plan.users.push_back({"COMPUTER-" + std::to_string(i), "admin"});
    if (!fx::write_fixture(path, plan, error)) return false;
    into.path = path;
    into.holder = fx::UserLockHolder(*lf::lock_file_path(path));
    for (int slot = 1; slot <= users; ++slot)
        if (!into.holder.hold(slot)) {
            error = "cannot hold the lock of slot " + std::to_string(slot);
            return false;
        }
    return true;
}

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

    Database many, one;
    std::string error;
    if (!MakeDatabase(dir + "\\bench255.mdb", 255, many, error) ||
        !MakeDatabase(dir + "\\bench1.mdb", 1, one, error)) {
        std::fprintf(stderr, "query_bench: %s\n", error.c_str());
        return 1;
    }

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
    form->Show();
    app.ProcessMessages();

    // The click, the query and the rows painted; the path is typed (and its
    // change handled) before the clock starts.
    auto click = [&](const Database& db, int& rows) {
        form->Edit1.SetText(db.path);
        app.ProcessMessages();
        const auto t0 = Clock::now();
        ::SendMessageA(form->but1.Handle(), BM_CLICK, 0, 0);
        ::UpdateWindow(form->Handle());
        ::RedrawWindow(form->ListView1.Handle(), nullptr, nullptr, RDW_UPDATENOW);
        const double ms = Ms(Clock::now() - t0);
        rows = form->ListView1.Count();
        app.ProcessMessages();
        return ms;
    };

    // The library alone: the same call, on an array of its own.
    SAFEARRAYBOUND bound{1, 1};
    SAFEARRAY* array = ::SafeArrayCreate(VT_BSTR, 1, &bound);
    quillmor::bench::PlainList plain;
    if (!plain.Ok()) {
        std::fprintf(stderr, "query_bench: cannot make the plain list\n");
        return 1;
    }
    std::vector<double> library, clickMany, clickOne, plainMany, plainOne;
    int rowsMany = 0, rowsOne = 0, answer = 0;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = Clock::now();
        answer = GetUsers(&array, many.path.c_str(), 1);
        library.push_back(Ms(Clock::now() - t0));
        clickMany.push_back(click(many, rowsMany));
        clickOne.push_back(click(one, rowsOne));
        plainMany.push_back(plain.ShowRows(255));
        plainOne.push_back(plain.ShowRows(1));
        app.ProcessMessages();
    }
    ::SafeArrayDestroy(array);

    const double lib = quillmor::bench::median(library);
    const double m = quillmor::bench::median(clickMany), o = quillmor::bench::median(clickOne);
    std::printf("answer %d, rows shown %d and %d, %d rounds (medians)\n", answer, rowsMany, rowsOne, rounds);
    std::printf("library call alone (255)  %8.3f ms\n", lib);
    std::printf("click to 255 rows shown   %8.3f ms\n", m);
    std::printf("click to 1 row shown      %8.3f ms\n", o);
    std::printf("ratio 255 rows / 1 row    %8.2f  (goal: at most 1.20)\n", o > 0 ? m / o : 0.0);
    // What the 254 more rows cost: in the click, and in a plain list alone.
    const double pm = quillmor::bench::median(plainMany), po = quillmor::bench::median(plainOne);
    std::printf("plain Win32 list, 255 rows %7.3f ms, 1 row %7.3f ms\n", pm, po);
    std::printf("255 rows over 1 row: click %+.3f ms, plain Win32 list %+.3f ms (ratio %.2f)\n", m - o, pm - po,
                pm - po != 0 ? (m - o) / (pm - po) : 0.0);
    form.reset();
    return 0;
}
