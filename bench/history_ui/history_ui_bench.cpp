// Start-up with a hand-edited history file in the main window: reading the
// file, splitting out its first ten lines and building the File menu's
// history block (what FormCreate does with it), against a plain read of the
// same file, side by side in one run; and the same with every line split
// before ten are kept, for comparison. Also the rebuild of the menu alone (AddHistory),
// as each query does it.
//
//   history_ui_bench [ROUNDS]   (default 5)
//
// Runs under Wine on a display. Files go to a new folder under
// $QUILLMOR_TEST_TMP, else the temporary folder; the main window gets that
// folder as its Windows directory, with the test double of the library.
#include "bench/history/hand_edited.h"

#include "app/ldb.h"
#include "gui/application.h"
#include "history/history_file_win.h"
#include "tests/support/mainform_options.h"
#include "tests/support/win_driver.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace qt = quillmor::testing;

namespace {

using Clock = std::chrono::steady_clock;

// The whole file into memory, as the history file is read, and nothing more.
std::size_t PlainRead(const std::string& path) {
    HANDLE f = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        std::exit(1);
    }
    std::unique_ptr<void, decltype(&::CloseHandle)> owner(f, &::CloseHandle);
    LARGE_INTEGER size{};
    ::GetFileSizeEx(f, &size);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    char chunk[64 * 1024];
    DWORD got = 0;
    while (::ReadFile(f, chunk, sizeof chunk, &got, nullptr) && got > 0) bytes.append(chunk, got);
    return bytes.size();
}

double Seconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    gui::Application& app = gui::Application::Get();
    app.Initialize(::GetModuleHandleA(nullptr));
    app.SetTitle("Quillmor");
    const std::string dir = qt::NewFolder("history_ui_bench");
    if (!qt::CopyDouble("getusers", dir)) {
        std::fprintf(stderr, "cannot copy the library double into %s\n", dir.c_str());
        return 1;
    }
    MainformOptions options;
    options.getWindowsDirectory = [dir](char* buffer, UINT size) -> UINT {
        if (dir.size() + 1 > size) return static_cast<UINT>(dir.size() + 1);
        std::copy(dir.begin(), dir.end(), buffer);
        buffer[dir.size()] = '\0';
        return static_cast<UINT>(dir.size());
    };
    Tmainform form(options);

    std::printf("%-8s %14s %14s %8s %14s %8s\n", "file", "plain read s", "start-up s", "ratio",
                "all split s", "ratio");
    double plainSmall = 0;
    for (const std::size_t size : {std::size_t(1) << 20, std::size_t(100) << 20}) {
        const std::string path = form.IniFile;
        if (!qt::WriteFile(path, quillmor::bench::HandEditedHistory(size))) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
        double plain = 1e9, startup = 1e9, allSplit = 1e9;
        std::size_t bytes = 0, entries = 0;
        // Alternated, so that both ways meet the same state of the file cache.
        for (int r = 0; r < rounds; ++r) {
            plain = std::min(plain, Seconds([&] { bytes = PlainRead(path); }));
            startup = std::min(startup, Seconds([&] {
                                   form.History->Load(
                                       quillmor::history::LoadHistoryFile(path, quillmor::history::kMaxEntries));
                                   form.AddHistory();
                               }));
            entries = form.History->size();
            allSplit = std::min(allSplit, Seconds([&] {
                                    form.History->Load(quillmor::history::LoadHistoryFile(path));
                                    form.AddHistory();
                                }));
        }
        if (bytes != size || entries != quillmor::history::kMaxEntries) {
            std::fprintf(stderr, "read %zu of %zu bytes, %zu entries\n", bytes, size, entries);
            return 1;
        }
        const bool small = size == (std::size_t(1) << 20);
        if (small) plainSmall = plain;
        std::printf("%-8s %14.6f %14.6f %8.2f %14.6f %8.2f\n", small ? "1 MB" : "100 MB", plain, startup,
                    startup / plain, allSplit, allSplit / plain);
    }

    // The menu rebuilt from ten entries, as after every query.
    double rebuild = 1e9;
    for (int r = 0; r < rounds; ++r)
        rebuild = std::min(rebuild, Seconds([&] {
                               for (int i = 0; i < 100; ++i) form.AddHistory();
                           }) / 100);
    std::printf("AddHistory alone, ten entries: %.6f s, %.4f of the 1 MB plain read\n", rebuild, rebuild / plainSmall);
    ::DeleteFileA(form.IniFile.c_str());
    return 0;
}
