// libFuzzer target: what `smbstatus --json -B` prints, read as the untrusted
// input it is. Whatever the text, the reader gives nothing or a view whose
// every open, lock and machine has the shape it promises, and it reads the
// same text alike twice.
//
// Input: the text of smbstatus; seeds in samba_status_seeds/, in the shape
// Debian's samba 4.17 prints.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "ldbusers/samba/samba_status.h"

namespace lu = quillmor::ldbusers;
using quillmor::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto view = lu::parse_samba_status(text);
    if (!view)
        return 0;
    // Numbers are never negative, a machine is never unnamed, and a lock is
    // a user lock only on the byte of a record.
    for (const lu::SambaOpen& o : view->opens) {
        check(o.pid >= 0);
        check(!lu::shares_nothing(o) || !lu::shares_reading(o));
    }
    for (const lu::SambaLock& l : view->locks) {
        check(l.pid >= 0);
        if (const auto slot = lu::user_lock_slot(l.start, l.size))
            check(*slot >= 1 && *slot <= 255 && l.size == 1 && l.start == 0x10000000u + unsigned(*slot));
    }
    for (const auto& [pid, machine] : view->machines)
        check(pid >= 0 && !machine.empty());
    const auto again = lu::parse_samba_status(text);
    check(again && again->opens == view->opens && again->locks == view->locks &&
          again->machines == view->machines);
    return 0;
}
