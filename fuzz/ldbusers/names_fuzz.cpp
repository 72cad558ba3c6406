// libFuzzer target: the names of a folder's files, paired as lock files and
// databases, and a path made into a metrics label and escaped as csv, json
// and the labels write a name that is not UTF-8.
//
// Input: names separated by '/'; each in turn is offered to a folder's
// pairing (lock files first, as a walk does); the whole input is written as
// a label value and escaped, and read back as an escaped name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "ldbusers/text/name_escape.h"
#include "ldbusers/formats/prometheus.h"
#include "ldbusers/tree/tree_walk.h"

namespace lu = quillmor::ldbusers;
using quillmor::fuzz::check;

namespace {


// Whether `s` is UTF-8 with no raw line feed and every '"' escaped.
bool is_label(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '\n')
            return false;
        if (c == '\\') {
            if (i + 1 == s.size() || (s[i + 1] != '\\' && s[i + 1] != '"' && s[i + 1] != 'n'))
                return false;
            ++i;
            continue;
        }
        if (c == '"')
            return false;
        if (c >= 0x80) {
            const std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            if (n == 0 || i + n > s.size())
                return false;
            for (std::size_t k = 1; k < n; ++k)
                if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                    return false;
            i += n - 1;
        }
    }
    return true;
}

bool is_utf8(std::string_view s) {
    while (!s.empty()) {
        const std::size_t n = lu::utf8_sequence_length(s);
        if (n == 0)
            return false;
        s.remove_prefix(n);
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> names;
    for (std::size_t at = 0; at <= input.size();) {
        const std::size_t end = std::min(input.find('/', at), input.size());
        names.push_back(input.substr(at, end - at));
        at = end + 1;
    }
    lu::FolderPairs pairs;
    std::size_t locks = 0;
    for (const auto n : names)
        if (lu::is_lock_file_name(n)) {
            pairs.add_lock_file(n);
            ++locks;
        }
    for (const auto n : names)
        if (!lu::is_lock_file_name(n))
            pairs.offer(n);
    const auto found = pairs.pairs();
    check(found.size() == locks);
    for (const auto& p : found) {
        check(lu::is_lock_file_name(p.lock_file));
        check(p.database.empty() || lu::pairing_rank(p.database, p.lock_file) >= 0);
        // No name offered answers better than the one chosen.
        for (const auto n : names)
            if (!p.database.empty() && !lu::is_lock_file_name(n) && lu::pairing_rank(n, p.lock_file) >= 0)
                check(lu::pairing_rank(p.database, p.lock_file) <= lu::pairing_rank(n, p.lock_file));
    }
    check(is_label(lu::label_value(input, false)));
    check(is_label(lu::label_value(input, true)));
    // Any bytes escaped are UTF-8, come back whole, and need nothing
    // replaced in a label; text read back as an escaped name is escaped
    // the same again.
    const std::string escaped = lu::escaped_name(input);
    check(is_utf8(escaped));
    check(lu::unescaped_name(escaped) == std::string(input));
    check(lu::label_value(escaped, false).find("\xEF\xBF\xBD") == std::string::npos ||
          input.find("\xEF\xBF\xBD") != std::string_view::npos);
    // A name given as bytes is labelled as its escaped name is.
    check(lu::label_value(input, true) == lu::label_value(escaped, false));
    if (const auto back = lu::unescaped_name(input))
        check(lu::escaped_name(*back) == input);
    return 0;
}
