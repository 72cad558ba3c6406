// libFuzzer target: what `testparm -s -v` prints, read as the untrusted
// input it is, and --check's rules on every share it gives. Whatever the
// text: parameter names are kept in lower case, every share that serves a
// path has a folder (its path with %S substituted, doubled slashes dropped)
// that is a prefix of it on a folder boundary, the one that holds it the
// longest of them, and every rule answers with findings of one line each.
//
// Input: the text of testparm; seeds in testparm_seeds/, in the shape
// Debian's samba 4.17 prints.
#include <algorithm>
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
        const lu::ShareAccess access = lu::share_access(config, share);
        for (const lu::Finding& f : access.findings)
            check(!f.text.empty() && f.text.find('\n') == std::string::npos);
        check(access.anyone_writes || access.writers.empty());
        for (const char* found : {"ORDERS.ldb", "orders.LDB", "orders.ldb"})
            if (const auto f = lu::check_lock_file_case(config, share, "orders.mdb", found))
                check(f->text.find('\n') == std::string::npos && std::string(found) != "orders.ldb");
        (void)lu::in_name_list(config.value(share, "veto oplock files"), "orders.ldb",
                               lu::case_sensitive(config, share));
        (void)lu::samba_true(config.value(share, "oplocks", "Yes"));
        // A share's folder holds what is under it: every share that serves
        // it has a folder that is a prefix of it on a folder boundary, this
        // share among them, and the one that holds it is the longest.
        const std::string folder = lu::share_folder(config, share);
        check(folder.empty() || (folder.front() == '/' && folder.find("//") == std::string::npos));
        if (folder.size() > 1 && !lu::depends_on_client(folder)) {
            const std::string under = folder + "/orders.mdb";
            const auto serving = lu::shares_serving(config, under);
            check(std::find(serving.begin(), serving.end(), &share) != serving.end());
            const lu::SambaShare* holder = lu::share_holding(config, under);
            check(holder != nullptr);
            for (const lu::SambaShare* s : serving) {
                const std::string held = lu::share_folder(config, *s);
                check(held == "/" || (under.compare(0, held.size(), held) == 0 &&
                                         (held.size() == under.size() || under[held.size()] == '/')));
                check(held.size() <= lu::share_folder(config, *holder).size());
            }
        }
    }
    if (const lu::SambaShare* homes = lu::homes_share(config)) {
        const std::string home = lu::homes_folder(config, *homes, "ann", "/home//ann/");
        check(home.empty() || (home.front() == '/' && home.find("//") == std::string::npos));
    }
    (void)lu::share_holding(config, "/srv/data/orders.mdb");
    return 0;
}
