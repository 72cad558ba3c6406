/*
 * Reads the text that testparm prints into the [global] parameters and a list of shares, then
 * answers questions about it: which folder a share serves, which shares hold a given path, and how
 * smbd matches names. parse_testparm fills SambaConfig, and value looks in the share first and
 * then in the globals. share_folder and homes_folder turn a share's path into a collapsed absolute
 * folder. served_folder passes that folder through the caller's resolver, and shares_serving and
 * share_holding compare the result with a real path, matching only at folder boundaries.
 */
#include "ldbusers/samba/samba_config.h"

#include <algorithm>

#include "ldbusers/text/ascii_case.h"

namespace quillmor::ldbusers {

namespace {

// Spaces, tabs and carriage returns are cut from both ends, and an all-blank line yields an empty
// view, which callers skip like an empty line.
std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

// '*' any run, '?' one character; letter case ignored unless `exact`.
bool wildcard_match(std::string_view pattern, std::string_view name, bool exact) {
    // Greedy matching with one backtrack point: star is the last '*' seen and resume is the name
    // position it was last tried at, so on a mismatch the star absorbs one more character. For
    // "*.ldb" against "a.ldb", '*' sets star=0 and resume=0, 'a' against '.' fails, so p=1 and
    // n=1, and ".ldb" then matches to the end.
    std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
    const auto same = [exact](char a, char b) { return exact ? a == b : ascii_lower(a) == ascii_lower(b); };
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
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
    // Stars left at the end of the pattern match the empty rest, so "a*" matches "a".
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
    // An empty value that the share sets itself still wins over the global one.
    return it == share.parameters.end() ? global(parameter, fallback) : it->second;
}

SambaConfig parse_testparm(std::string_view text) {
    SambaConfig config;
    // Points at the map of the section being read. It is null before the first header, so
    // parameters above any header are dropped. It is reset after each push_back, which may move
    // the earlier shares.
    std::map<std::string, std::string>* section = nullptr;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // The view advances past the newline, and a last line without one ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        // The size check keeps "[]" from naming an empty section; that line has no '=' either, so
        // it is skipped.
        if (line.front() == '[' && line.back() == ']' && line.size() > 2) {
            const std::string name(line.substr(1, line.size() - 2));
            // The global section is recognised in any letter case, while every other header,
            // including one that repeats, appends a new share.
            if (ascii_lowered(name) == "global") {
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
        // Names are lowered so that lookups by lowercase names match, and a later line with the
        // same name overwrites the earlier value.
        const std::string name = ascii_lowered(trimmed(line.substr(0, equals)));
        if (!name.empty())
            (*section)[name] = std::string(trimmed(line.substr(equals + 1)));
    }
    return config;
}

namespace {

// `path` with every `code` ("%S") replaced by `by`.
void substitute(std::string& path, std::string_view code, std::string_view by) {
    // The search resumes after the inserted text, so a replacement that itself contains the code,
    // such as a share named "%S", is not substituted again.
    for (std::size_t at = path.find(code); at != std::string::npos; at = path.find(code, at + by.size()))
        path.replace(at, code.size(), by);
}

// An absolute path as smbd takes it: "/srv//data/" is /srv/data; "" for
// one that is not absolute.
std::string collapsed(std::string_view path) {
    if (path.empty() || path[0] != '/')
        return {};
    std::string out;
    std::size_t at = 0;
    while (at < path.size()) {
        // Each component between slashes is taken in turn; empty ones from doubled slashes and "."
        // are dropped, while ".." is kept as written. For example, "/srv//./data/" gives
        // "/srv/data".
        const auto end = std::min(path.find('/', at), path.size());
        const std::string_view part = path.substr(at, end - at);
        if (!part.empty() && part != ".")
            out += "/" + std::string(part);
        at = end + 1;
    }
    // A path made only of slashes has no components and becomes "/".
    return out.empty() ? "/" : out;
}

bool is_homes(const SambaShare& share) {
    return ascii_lowered(share.name) == "homes";
}

} // namespace

std::string share_folder(const SambaConfig& config, const SambaShare& share) {
    // An unavailable share gives "", and so does one with no path, because collapsed("") is "".
    if (!samba_true(config.value(share, "available", "Yes")))
        return {};
    std::string path = config.value(share, "path");
    // In [homes], %S is left for homes_folder to fill with the user's name.
    if (!is_homes(share))
        substitute(path, "%S", share.name);
    return collapsed(path);
}

const SambaShare* homes_share(const SambaConfig& config) {
    // Only the first share named homes counts: if it is unavailable, the result is null even when
    // a later [homes] exists.
    for (const SambaShare& share : config.shares)
        if (is_homes(share))
            return samba_true(config.value(share, "available", "Yes")) ? &share : nullptr;
    return nullptr;
}

std::string homes_folder(const SambaConfig& config, const SambaShare& homes, std::string_view user,
                         std::string_view home) {
    std::string path = config.value(homes, "path");
    // The home folder is used as given and is not checked for client substitutions.
    if (path.empty())
        return collapsed(home);
    for (const char* code : {"%S", "%U", "%u"})
        substitute(path, code, user);
    const std::string folder = collapsed(path);
    return depends_on_client(folder) ? std::string() : folder;
}

bool depends_on_client(std::string_view folder) {
    // The character after each '%' is examined, and a '%' at the very end ends the loop. "/srv/%m"
    // depends on the client, while "/srv/100%" and "/srv/50%-off" do not.
    for (std::size_t at = folder.find('%'); at != std::string_view::npos && at + 1 < folder.size();
         at = folder.find('%', at + 1)) {
        const char c = folder[at + 1];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '$' || c == '(')
            return true;
    }
    return false;
}

namespace {

// The folder that `share` serves as `resolve` makes it, without a trailing
// slash, or "" when it serves none that can be known.
std::string served_folder(const SambaConfig& config, const SambaShare& share,
                          const ResolveFolder& resolve) {
    const std::string folder = share_folder(config, share);
    if (folder.empty() || depends_on_client(folder))
        return {};
    // With no resolver, the folder is taken as written.
    std::string real = resolve ? resolve(folder) : folder;
    // Trailing slashes go, but "/" stays, so the root can still be matched.
    while (real.size() > 1 && real.back() == '/')
        real.pop_back();
    return real.empty() || real[0] != '/' ? std::string() : real;
}

bool holds(std::string_view folder, std::string_view real_path) {
    // The root holds every absolute path. Otherwise the prefix must end at a boundary, so
    // "/srv/data" holds "/srv/data" and "/srv/data/x" but not "/srv/database".
    return folder == "/" ? real_path.starts_with("/")
                         : real_path.starts_with(folder) &&
                               (real_path.size() == folder.size() || real_path[folder.size()] == '/');
}

} // namespace

std::vector<const SambaShare*> shares_serving(const SambaConfig& config, std::string_view real_path,
                                              const ResolveFolder& resolve) {
    std::vector<const SambaShare*> out;
    for (const SambaShare& share : config.shares) {
        const std::string folder = served_folder(config, share, resolve);
        if (!folder.empty() && holds(folder, real_path))
            out.push_back(&share);
    }
    return out;
}

const SambaShare* share_holding(const SambaConfig& config, std::string_view real_path,
                                const ResolveFolder& resolve) {
    const SambaShare* best = nullptr;
    std::size_t best_length = 0;
    for (const SambaShare& share : config.shares) {
        const std::string folder = served_folder(config, share, resolve);
        // Only a strictly longer folder replaces the best, so of two equal folders the earlier
        // share in configuration order is kept.
        if (!folder.empty() && holds(folder, real_path) && (!best || folder.size() > best_length)) {
            best = &share;
            best_length = folder.size();
        }
    }
    return best;
}

bool case_sensitive(const SambaConfig& config, const SambaShare& share) {
    // The default "Auto" is not a true spelling, so auto counts as not case sensitive.
    return samba_true(config.value(share, "case sensitive", "Auto"));
}

std::vector<std::string> name_words(std::string_view list) {
    std::vector<std::string> out;
    std::string word;
    bool quoted = false;
    for (const char c : list) {
        // Double quotes toggle quoting and are dropped, and blanks and commas inside them stay in
        // the word: root, "@domain users" gives root and @domain users.
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && (c == ' ' || c == ',' || c == '\t')) {
            if (!word.empty())
                out.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        out.push_back(word);
    return out;
}

bool samba_true(std::string_view value) {
    const std::string v = ascii_lowered(trimmed(value));
    // Every other value, "auto" and "" among them, is false.
    return v == "yes" || v == "true" || v == "1" || v == "on";
}

bool in_name_list(std::string_view list, std::string_view name, bool case_sensitive) {
    while (!list.empty()) {
        const auto slash = list.find('/');
        const std::string_view pattern = list.substr(0, slash);
        if (!pattern.empty() && wildcard_match(pattern, name, case_sensitive))
            return true;
        if (slash == std::string_view::npos)
            break;
        list.remove_prefix(slash + 1);
    }
    return false;
}

} // namespace quillmor::ldbusers
