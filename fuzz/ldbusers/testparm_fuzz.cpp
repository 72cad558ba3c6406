// libFuzzer target: what `testparm -s -v` prints, read as the untrusted
// input it is, and --check's rules on every share it gives. Whatever the
// text: parameter names are kept in lower case, the share that holds a
// path is one whose path is a prefix of it on a folder boundary, and every
// rule answers with findings of one line each.
//
// Input: the text of testparm; seeds in testparm_seeds/, in the shape
// Debian's samba 4.17 prints.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "ldbusers/samba/samba_check.h"
#include "ldbusers/samba/samba_config.h"

namespace lu = quillmor::ldbusers;
using quillmor::fuzz::check;

namespace {


bool lower_case(const std::string& s) {
    for (char c : s)
        if (c >= 'A' && c <= 'Z')
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const lu::SambaConfig config = lu::parse_testparm(text);
    for (const auto& [name, value] : config.globals)
        check(lower_case(name));
    for (const lu::SambaShare& share : config.shares) {
        for (const auto& [name, value] : share.parameters)
            check(lower_case(name));
        for (const char* lock_file : {"orders.ldb", "Sales.LACCDB"}) {
            for (const lu::Finding& f : lu::check_share_settings(config, share, lock_file)) {
                check(!f.text.empty());
                check(f.text.find('\n') == std::string::npos);
            }
        }
        (void)lu::in_name_list(config.value(share, "veto oplock files"), "orders.ldb");
        (void)lu::samba_true(config.value(share, "oplocks", "Yes"));
        // A share's own absolute path holds what is under it: the share that
        // holds it has a path that is a prefix of it, on a folder boundary.
        const auto own = share.parameters.find("path");
        if (own != share.parameters.end() && own->second.size() > 1 && own->second.front() == '/' &&
            own->second.back() != '/') {
            const std::string under = own->second + "/orders.mdb";
            const lu::SambaShare* holder = lu::share_holding(config, under);
            check(holder != nullptr);
            std::string held = holder->parameters.at("path");
            while (held.size() > 1 && held.back() == '/')
                held.pop_back();
            check(held == "/" || (under.compare(0, held.size(), held) == 0 &&
                                     (held.size() == under.size() || under[held.size()] == '/')));
        }
    }
    (void)lu::share_holding(config, "/srv/data/orders.mdb");
    return 0;
}
