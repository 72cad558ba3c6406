// Start-up benchmark: starts a program and its yardsticks in rotating rounds
// and measures for each the time from process start until its window is
// shown and the program idle (WaitForInputIdle, then the window visible), and
// its peak working set. Prints the medians and the ratios of the program to
// each yardstick: a minimal one-window program, and the floor, the same
// window as the program's made with direct Win32 calls and the start-up work
// that the program must do (plain_window.exe). Beside the median of the
// rounds' own ratios, their quartiles: how much the machine's load moved them.
//
//   startup_bench.exe <rounds> <program.exe> <minimal.exe> <plain.exe>
#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Sample {
    double ms = 0;
    SIZE_T peak = 0;
};

struct Search {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindVisible(HWND w, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(w, &pid);
    if (pid == s->pid && ::IsWindowVisible(w)) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

bool Measure(const std::string& exe, Sample& out) {
    LARGE_INTEGER freq, start, end;
    ::QueryPerformanceFrequency(&freq);
    std::string cmd = "\"" + exe + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    ::QueryPerformanceCounter(&start);
    if (!::CreateProcessA(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "cannot start %s\n", exe.c_str());
        return false;
    }
    bool ok = ::WaitForInputIdle(pi.hProcess, 60000) == 0;
    Search s{pi.dwProcessId, nullptr};
    const DWORD deadline = ::GetTickCount() + 60000;
    while (ok && !s.found && ::GetTickCount() < deadline) {
        ::EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&s));
        if (!s.found) ::Sleep(1);
    }
    ::QueryPerformanceCounter(&end);
    ok = ok && s.found;
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    ::GetProcessMemoryInfo(pi.hProcess, &pmc, sizeof pmc);
    out.ms = 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(freq.QuadPart);
    out.peak = pmc.PeakWorkingSetSize;
    // The measurement is over: end the program without its closing question.
    ::TerminateProcess(pi.hProcess, 0);
    ::WaitForSingleObject(pi.hProcess, 10000);
    ::CloseHandle(pi.hThread);
    ::CloseHandle(pi.hProcess);
    if (!ok) std::fprintf(stderr, "%s showed no window\n", exe.c_str());
    return ok;
}

template <typename T, typename F>
double Median(const std::vector<T>& v, F get) {
    std::vector<double> x;
    for (const auto& e : v) x.push_back(static_cast<double>(get(e)));
    std::sort(x.begin(), x.end());
    return x.empty() ? 0 : (x.size() % 2 ? x[x.size() / 2] : (x[x.size() / 2 - 1] + x[x.size() / 2]) / 2);
}

// The time below which a quarter of the program's runs came: its runs that
// the machine's load held back least.
double LowerQuartile(const std::vector<Sample>& v) {
    std::vector<double> x;
    for (const Sample& s : v) x.push_back(s.ms);
    std::sort(x.begin(), x.end());
    return x.empty() ? 0 : x[x.size() / 4];
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: startup_bench <rounds> <program.exe> <minimal.exe> <plain.exe>\n");
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[1]));
    const char* names[] = {"quillmor", "minimal window", "floor"};
    const std::string exes[] = {argv[2], argv[3], argv[4]};
    constexpr int kPrograms = 3;
    std::vector<Sample> samples[kPrograms];
    // One warm-up of each, so the first round does not pay for cold caches.
    Sample warm;
    for (const std::string& exe : exes)
        if (!Measure(exe, warm)) return 1;
    for (int i = 0; i < rounds; ++i) {
        // Rotate which goes first, so that none always runs right after another.
        for (int k = 0; k < kPrograms; ++k) {
            const int p = (i + k) % kPrograms;
            Sample s;
            if (!Measure(exes[p], s)) return 1;
            samples[p].push_back(s);
        }
    }
    double ms[kPrograms], kib[kPrograms];
    for (int p = 0; p < kPrograms; ++p) {
        ms[p] = Median(samples[p], [](const Sample& s) { return s.ms; });
        kib[p] = Median(samples[p], [](const Sample& s) { return s.peak; }) / 1024.0;
    }
    std::printf("rounds: %d (rotating, medians)\n", rounds);
    std::printf("start to window shown and idle: quillmor %.1f ms, minimal window %.1f ms, floor %.1f ms\n", ms[0],
                ms[1], ms[2]);
    // Besides the ratio of the medians, the median of each round's own ratio:
    // the programs of one round run within a second of each other, so a load
    // that comes and goes on the machine weighs on both sides of it alike.
    for (int p = 1; p < kPrograms; ++p) {
        std::vector<double> perRound;
        for (std::size_t i = 0; i < samples[p].size(); ++i) perRound.push_back(samples[0][i].ms / samples[p][i].ms);
        std::sort(perRound.begin(), perRound.end());
        const std::size_t n = perRound.size();
        std::printf("  ratio quillmor / %s: %.2f (the rounds' ratios: median %.2f, quartiles %.2f to %.2f)%s\n",
                    names[p], ms[0] / ms[p], Median(perRound, [](double r) { return r; }), perRound[n / 4],
                    perRound[(3 * n) / 4], p == 2 ? " (goal: at most 1.1)" : "");
    }
    std::printf("fastest quarter of the runs (lower quartiles): quillmor %.1f ms, minimal window %.1f ms, floor %.1f ms\n",
                LowerQuartile(samples[0]), LowerQuartile(samples[1]), LowerQuartile(samples[2]));
    for (int p = 1; p < kPrograms; ++p)
        std::printf("  ratio quillmor / %s: %.2f\n", names[p], LowerQuartile(samples[0]) / LowerQuartile(samples[p]));
    std::printf("peak working set: quillmor %.0f KiB, minimal window %.0f KiB, floor %.0f KiB\n", kib[0], kib[1],
                kib[2]);
    for (int p = 1; p < kPrograms; ++p)
        std::printf("  ratio quillmor / %s: %.2f\n", names[p], kib[0] / kib[p]);
    return 0;
}
