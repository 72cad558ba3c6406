// Windows: every interval the folders are walked again and every database
// looked at; Ctrl+C, Ctrl+Break and the console's closing end the watch.
#include <windows.h>

#include "ldbusers/modes/platform_half.h"
#include "win/unique_handle.h"

namespace quillmor::ldbusers {

namespace {

HANDLE g_stop = nullptr;

BOOL WINAPI on_console_event(DWORD) {
    SetEvent(g_stop);
    return TRUE;
}

} // namespace

WatchEnd watch_loop(Watcher& watcher, const WatchOptions& options, const WatchOutput& output) {
    const quillmor::win::UniqueKernelHandle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    g_stop = stop.get();
    SetConsoleCtrlHandler(on_console_event, TRUE);
    struct Restore {
        ~Restore() { SetConsoleCtrlHandler(on_console_event, FALSE); }
    } restore;
    if (options.format == Format::Table && !output.write(table_heading()))
        return WatchEnd::OutputGone;
    const double ms = options.interval * 1000.0;
    const DWORD step = ms >= 4.0e9 ? 4000000000u : static_cast<DWORD>(ms);
    for (;;) {
        watcher.walk();
        if (!watcher.look())
            return WatchEnd::OutputGone;
        if (WaitForSingleObject(g_stop, step) == WAIT_OBJECT_0)
            return WatchEnd::Stopped;
    }
}

} // namespace quillmor::ldbusers
