// A hook library that reads a list view from inside the list's own process.
//
// Reading another process's list view the way a user's tools do (an
// LVITEM and its text buffer allocated in that process, VirtualAllocEx and
// ReadProcessMemory) needs the same address to name the same memory in
// both processes. Where a 32-bit program runs under an emulator whose guest
// memory lies at another host address in each process, the list writes its
// text where the reader never looks. This library is loaded into the list's
// process by a WH_CALLWNDPROC hook on the list's thread (Windows, and Wine,
// load a hook's library into the thread it hooks); on a probe message it
// reads the list there with LVM_GETITEMTEXT and sends the texts back to the
// reader's window as WM_COPYDATA, which the system carries between
// processes by itself.
#include "tests/support/list_probe.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>

namespace {

void Put(std::string& out, std::uint32_t n) { out.append(reinterpret_cast<const char*>(&n), sizeof n); }

void Answer(HWND list, HWND reader, LPARAM request) {
    const auto r = static_cast<std::uint32_t>(request);
    const int first = static_cast<int>(r & quillmor::testing::kProbeFirstMask);
    const int count = static_cast<int>((r >> quillmor::testing::kProbeCountShift) & 0xff);
    const int columns = static_cast<int>(r >> quillmor::testing::kProbeColumnsShift);
    const int total = static_cast<int>(::SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    std::string out;
    Put(out, static_cast<std::uint32_t>(total));
    const int last = first + count < total ? first + count : total;
    Put(out, static_cast<std::uint32_t>(last > first ? last - first : 0));
    for (int row = first; row < last; ++row) {
        for (int c = 0; c < columns; ++c) {
            const std::string cell = quillmor::testing::ListCellText(list, row, c);
            Put(out, static_cast<std::uint32_t>(cell.size()));
            out += cell;
        }
    }
    COPYDATASTRUCT data{};
    data.dwData = quillmor::testing::kProbeAnswer;
    data.cbData = static_cast<DWORD>(out.size());
    data.lpData = out.data();
    ::SendMessageA(reader, WM_COPYDATA, reinterpret_cast<WPARAM>(list), reinterpret_cast<LPARAM>(&data));
}

} // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK quillmor_list_probe_hook(int code, WPARAM wp, LPARAM lp) {
    static const UINT probe = ::RegisterWindowMessageA(quillmor::testing::kProbeMessage);
    if (code == HC_ACTION && lp) {
        const auto* call = reinterpret_cast<const CWPSTRUCT*>(lp);
        if (call->message == probe) Answer(call->hwnd, reinterpret_cast<HWND>(call->wParam), call->lParam);
    }
    return ::CallNextHookEx(nullptr, code, wp, lp);
}
