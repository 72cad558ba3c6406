// Any bytes as a history file: parsing never faults, and what it gives
// survives a write and a read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "history/history.h"

using quillmor::history::Entries;
using quillmor::history::ParseHistoryText;
using quillmor::history::SerializeHistoryText;

namespace {

bool HasBreakOrZero(const Entries& entries) {
    for (const auto& e : entries)
        if (e.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // A file read and written back reads as the same list.
    const Entries lines = ParseHistoryText(bytes);
    if (HasBreakOrZero(lines))
        std::abort();
    if (ParseHistoryText(SerializeHistoryText(lines)) != lines)
        std::abort();

    // A list of paths without breaks or zero bytes is read back as written:
    // here the input cut into entries at every 0x01 byte.
    Entries list;
    std::string current;
    bool clean = true;
    for (char c : bytes) {
        if (c == '\r' || c == '\n' || c == '\0')
            clean = false;
        if (c == '\x01') {
            list.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!bytes.empty())
        list.push_back(current);
    if (clean && ParseHistoryText(SerializeHistoryText(list)) != list)
        std::abort();
    return 0;
}
