/*
 * Turns the JSON of smbstatus into a SambaView in three passes: sessions and tcons give the client
 * machine of each smbd process, byte_range_locks gives the locks, and open_files gives the opens
 * with their share modes. The accessors return empty values for members that are missing or of the
 * wrong type, so an entry lacking anything is skipped rather than failing the parse. Only text
 * that is not JSON, or a top level that is not an object, yields nothing.
 */
#include "ldbusers/samba/samba_status.h"

#include <charconv>

#include <nlohmann/json.hpp>

namespace quillmor::ldbusers {

namespace {

using json = nlohmann::json;

// smbstatus writes numbers as json numbers in some places and as decimal
// text in others ("pid": "22598"): both are taken.
template <typename T>
std::optional<T> number(const json& j, const char* key) {
    if (!j.is_object())
        return std::nullopt;
    const auto it = j.find(key);
    if (it == j.end())
        return std::nullopt;
    // Negative JSON integers are rejected. A string must be consumed whole by from_chars, so
    // "22598" is taken while "22598x" and "" are not.
    if (it->is_number_unsigned())
        return static_cast<T>(it->get<std::uint64_t>());
    if (it->is_number_integer()) {
        const auto v = it->get<std::int64_t>();
        return v < 0 ? std::nullopt : std::optional<T>(static_cast<T>(v));
    }
    if (it->is_string()) {
        const std::string& s = it->get_ref<const std::string&>();
        T v{};
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec == std::errc() && end == s.data() + s.size())
            return v;
    }
    return std::nullopt;
}

std::string text(const json& j, const char* key) {
    if (!j.is_object())
        return {};
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

const json& member(const json& j, const char* key) {
    // A static null value stands in for any missing member, and every accessor gives empty on a
    // non-object, so calls to member can be chained without checks.
    static const json none;
    if (!j.is_object())
        return none;
    const auto it = j.find(key);
    return it == j.end() ? none : *it;
}

// A file's device and inode, from its "fileid".
std::pair<std::optional<std::uint64_t>, std::optional<std::uint64_t>> file_id(const json& file) {
    const json& id = member(file, "fileid");
    return {number<std::uint64_t>(id, "devid"), number<std::uint64_t>(id, "inode")};
}

std::optional<std::uint32_t> hex(const json& j) {
    const std::string s = text(j, "hex");
    // Accepted values are "0x" followed by one to eight hex digits, which always fit in 32 bits;
    // "0x3" gives 3.
    if (s.size() < 3 || s.size() > 10 || !s.starts_with("0x"))
        return std::nullopt;
    std::uint32_t v = 0;
    const auto [end, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), v, 16);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

} // namespace

std::optional<SambaView> parse_samba_status(std::string_view text_in) {
    // Parsing is done with exceptions off, so invalid text comes back as a discarded value instead
    // of throwing.
    const json doc = json::parse(text_in, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
        return std::nullopt;
    SambaView view;
    // Both groups fill one map, and emplace keeps the first machine seen for a process;
    // remote_machine is preferred over machine.
    for (const json* group : {&member(doc, "sessions"), &member(doc, "tcons")}) {
        if (!group->is_object())
            continue;
        for (const auto& [key, entry] : group->items()) {
            const auto pid = number<long>(member(entry, "server_id"), "pid");
            std::string machine = text(entry, "remote_machine");
            if (machine.empty())
                machine = text(entry, "machine");
            if (pid && !machine.empty())
                view.machines.emplace(*pid, machine);
        }
    }
    const json& locked = member(doc, "byte_range_locks");
    if (locked.is_object()) {
        for (const auto& [path, file] : locked.items()) {
            const auto [device, inode] = file_id(file);
            const json& locks = member(file, "locks");
            if (!device || !inode || !locks.is_array())
                continue;
            for (const json& lock : locks) {
                const auto pid = number<long>(member(lock, "server_id"), "pid");
                const auto start = number<std::uint64_t>(lock, "start");
                const auto size = number<std::uint64_t>(lock, "size");
                const std::string type = text(lock, "type");
                // Here !size tests whether the value is present, not whether it is zero, so a lock
                // of size 0 is kept; a type other than R or W drops the lock.
                if (!pid || !start || !size || (type != "R" && type != "W"))
                    continue;
                view.locks.push_back(SambaLock{*device, *inode, path, *pid, *start, *size});
            }
        }
    }
    const json& files = member(doc, "open_files");
    // Without open_files, the machines and locks already gathered are still returned.
    if (!files.is_object())
        return view;
    for (const auto& [path, file] : files.items()) {
        const auto [device, inode] = file_id(file);
        const json& opens = member(file, "opens");
        if (!device || !inode || !opens.is_object())
            continue;
        // Every open listed under a path takes the device and inode from that path's fileid.
        for (const auto& [key, open] : opens.items()) {
            const auto pid = number<long>(member(open, "server_id"), "pid");
            const auto share_mode = hex(member(open, "sharemode"));
            if (!pid || !share_mode)
                continue;
            view.opens.push_back(SambaOpen{*device, *inode, path, *pid, *share_mode});
        }
    }
    return view;
}

} // namespace quillmor::ldbusers
