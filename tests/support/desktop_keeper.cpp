// Keeps the Wine desktop of a prefix in use for a whole test run.
//
// Wine's desktop process (explorer.exe /desktop) ends a few seconds after
// its last client has gone, and the next program that needs a desktop starts
// it again, handing it that program's standard output. Under a test runner
// that is the test's output pipe: the runner then waits for the desktop to
// end, which is when the last program of the whole run that uses it ends.
// scripts/test.sh starts this program (output to /dev/null) beside each
// tree's tests: a message-only window that waits for messages keeps the
// desktop in use, started by the warm-up, until the run ends.
#include <windows.h>

#include <memory>
#include <type_traits>

namespace {
struct WindowDeleter {
    void operator()(HWND w) const { ::DestroyWindow(w); }
};
} // namespace

int main() {
    const std::unique_ptr<std::remove_pointer_t<HWND>, WindowDeleter> window(
        ::CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, ::GetModuleHandleA(nullptr), nullptr));
    if (!window) return 1;
    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) ::DispatchMessageA(&msg);
    return 0;
}
