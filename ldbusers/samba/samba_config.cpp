#include "ldbusers/samba/samba_config.h"

#include <algorithm>

namespace quillmor::ldbusers {

namespace {

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// '*' any run, '?' one character; letter case ignored.
bool wildcard_match(std::string_view pattern, std::string_view name) {
    std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

std::string SambaConfig::global(const std::string& parameter, const std::string& fallback) const {
    const auto it = globals.find(parameter);
    return it == globals.end() ? fallback : it->second;
}

std::string SambaConfig::value(const SambaShare& share, const std::string& parameter,
                               const std::string& fallback) const {
    const auto it = share.parameters.find(parameter);
    return it == share.parameters.end() ? global(parameter, fallback) : it->second;
}

SambaConfig parse_testparm(std::string_view text) {
    SambaConfig config;
    std::map<std::string, std::string>* section = nullptr;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line.front() == '[' && line.back() == ']' && line.size() > 2) {
            const std::string name(line.substr(1, line.size() - 2));
            if (lowered(name) == "global") {
                section = &config.globals;
            } else {
                config.shares.push_back(SambaShare{name, {}});
                section = &config.shares.back().parameters;
            }
            continue;
        }
        const auto equals = line.find('=');
        if (!section || equals == std::string_view::npos)
            continue;
        const std::string name = lowered(trimmed(line.substr(0, equals)));
        if (!name.empty())
            (*section)[name] = std::string(trimmed(line.substr(equals + 1)));
    }
    return config;
}

const SambaShare* share_holding(const SambaConfig& config, std::string_view real_path) {
    const SambaShare* best = nullptr;
    std::size_t best_length = 0;
    for (const SambaShare& share : config.shares) {
        const auto it = share.parameters.find("path");
        if (it == share.parameters.end() || it->second.empty() || it->second[0] != '/')
            continue;
        std::string_view path = it->second;
        while (path.size() > 1 && path.back() == '/')
            path.remove_suffix(1);
        const bool holds = path == "/" ? real_path.starts_with("/")
                                       : real_path.starts_with(path) &&
                                             (real_path.size() == path.size() ||
                                              real_path[path.size()] == '/');
        if (holds && (!best || path.size() > best_length)) {
            best = &share;
            best_length = path.size();
        }
    }
    return best;
}

bool samba_true(std::string_view value) {
    const std::string v = lowered(trimmed(value));
    return v == "yes" || v == "true" || v == "1" || v == "on";
}

bool in_name_list(std::string_view list, std::string_view name) {
    while (!list.empty()) {
        const auto slash = list.find('/');
        const std::string_view pattern = list.substr(0, slash);
        if (!pattern.empty() && wildcard_match(pattern, name))
            return true;
        if (slash == std::string_view::npos)
            break;
        list.remove_prefix(slash + 1);
    }
    return false;
}

} // namespace quillmor::ldbusers
