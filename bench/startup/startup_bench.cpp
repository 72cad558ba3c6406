// Start-up benchmark: starts two programs in alternating rounds and measures
// for each the time from process start until its window is shown and the
// program idle (WaitForInputIdle, then the window visible), and its peak
// working set. Prints the medians and the ratios of the first program to the
// second.
//
//   startup_bench.exe <rounds> <program.exe> <yardstick.exe>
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

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: startup_bench <rounds> <program.exe> <yardstick.exe>\n");
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[1]));
    const std::string program = argv[2], yardstick = argv[3];
    std::vector<Sample> a, b;
    // One warm-up of each, so the first round does not pay for cold caches.
    Sample warm;
    if (!Measure(program, warm) || !Measure(yardstick, warm)) return 1;
    for (int i = 0; i < rounds; ++i) {
        Sample s;
        // Alternate which goes first, so neither always runs right after the other.
        const bool programFirst = i % 2 == 0;
        if (!Measure(programFirst ? program : yardstick, s)) return 1;
        (programFirst ? a : b).push_back(s);
        if (!Measure(programFirst ? yardstick : program, s)) return 1;
        (programFirst ? b : a).push_back(s);
    }
    const double ta = Median(a, [](const Sample& s) { return s.ms; });
    const double tb = Median(b, [](const Sample& s) { return s.ms; });
    const double ma = Median(a, [](const Sample& s) { return s.peak; }) / 1024.0;
    const double mb = Median(b, [](const Sample& s) { return s.peak; }) / 1024.0;
    std::printf("rounds: %d (alternating, medians)\n", rounds);
    std::printf("start to window shown and idle: quillmor %.1f ms, minimal window %.1f ms, ratio %.2f\n", ta,
                tb, ta / tb);
    std::printf("peak working set: quillmor %.0f KiB, minimal window %.0f KiB, ratio %.2f\n", ma, mb, ma / mb);
    return 0;
}
