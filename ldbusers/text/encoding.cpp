/*
 * Resolves --encoding names to entries of one table of Windows code pages, lists those names for
 * help text, and measures UTF-8 text in terminal columns for padding table cells. find_code_page
 * tries the numeric forms before the blank-separated common names of each entry, and
 * code_page_list formats the same table, so both stay in step with code_pages(). char_width looks
 * a code point up in the sorted ranges of width_table. text_width decodes UTF-8 leniently and sums
 * those widths, and the pad functions are built on text_width.
 */
#include "ldbusers/text/encoding.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "ldbusers/text/char_width_table.h"

namespace quillmor::ldbusers {

namespace {

// Names as the IANA registers them for the Windows code pages, resolved as
// Windows' own charset table resolves them (euc-kr and gb2312 to their
// supersets 949 and 936), and the name of each in glibc's iconv. Only code
// pages that MultiByteToWideChar knows everywhere, Wine included.
constexpr std::array<CodePage, 47> kCodePages = {{
    {437, "IBM437", "ibm437"},
    {737, "CP737", "ibm737"},
    {775, "IBM775", "ibm775"},
    {850, "IBM850", "ibm850"},
    {852, "IBM852", "ibm852"},
    {855, "IBM855", "ibm855"},
    {857, "IBM857", "ibm857"},
    {860, "IBM860", "ibm860"},
    {861, "IBM861", "ibm861"},
    {862, "IBM862", "ibm862"},
    {863, "IBM863", "ibm863"},
    {864, "IBM864", "ibm864"},
    {865, "IBM865", "ibm865"},
    {866, "IBM866", "ibm866"},
    {869, "IBM869", "ibm869"},
    {874, "WINDOWS-874", "tis-620"},
    {932, "CP932", "shift_jis sjis ms_kanji windows-31j"},
    {936, "CP936", "gbk gb2312"},
    {949, "CP949", "ks_c_5601-1987 euc-kr uhc"},
    {950, "CP950", "big5"},
    {1250, "CP1250", ""},
    {1251, "CP1251", ""},
    {1252, "CP1252", ""},
    {1253, "CP1253", ""},
    {1254, "CP1254", ""},
    {1255, "CP1255", ""},
    {1256, "CP1256", ""},
    {1257, "CP1257", ""},
    {1258, "CP1258", ""},
    {1361, "JOHAB", "johab"},
    {10000, "MACINTOSH", "macintosh"},
    {10007, "MAC-CYRILLIC", "x-mac-cyrillic"},
    {20127, "ASCII", "us-ascii ascii"},
    {20866, "KOI8-R", "koi8-r"},
    {20932, "EUC-JP", "euc-jp"},
    {21866, "KOI8-U", "koi8-u"},
    {28591, "ISO-8859-1", "iso-8859-1 latin1"},
    {28592, "ISO-8859-2", "iso-8859-2 latin2"},
    {28593, "ISO-8859-3", "iso-8859-3"},
    {28594, "ISO-8859-4", "iso-8859-4"},
    {28595, "ISO-8859-5", "iso-8859-5"},
    {28596, "ISO-8859-6", "iso-8859-6"},
    {28597, "ISO-8859-7", "iso-8859-7"},
    {28598, "ISO-8859-8", "iso-8859-8"},
    {28599, "ISO-8859-9", "iso-8859-9 latin5"},
    {28605, "ISO-8859-15", "iso-8859-15 latin-9"},
    {65001, "UTF-8", "utf-8 utf8"},
}};

// Each char is cast to unsigned char before std::tolower, because a negative char other than EOF
// is undefined input to it.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Accepts only 1 to 5 ASCII digits, so the largest value, 99999, cannot overflow unsigned. An
// empty rest (as in "cp" alone) or a non-digit (as in "cp12a") gives nothing, and leading zeros
// are allowed: "0437" parses to 437.
std::optional<unsigned> decimal(std::string_view digits) {
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; }))
        return std::nullopt;
    unsigned n = 0;
    for (char c : digits)
        n = n * 10 + static_cast<unsigned>(c - '0');
    return n;
}

// Searches the table by number in linear order. A number that parsed but is not in the table, such
// as 1200, gives nullptr, as does an empty optional.
const CodePage* numbered(std::optional<unsigned> n) {
    if (!n)
        return nullptr;
    const auto it = std::find_if(kCodePages.begin(), kCodePages.end(),
                                 [&](const CodePage& c) { return c.number == *n; });
    return it == kCodePages.end() ? nullptr : &*it;
}

// Calls `each` with every blank-separated word of `names`.
template <typename Each> void for_each_name(std::string_view names, Each&& each) {
    // A run of blanks yields empty words, which end == 0 skips. On the last word find returns
    // npos, and min clamps end to the size. Example: "gbk gb2312" calls each with "gbk" and then
    // "gb2312".
    while (!names.empty()) {
        const std::size_t end = std::min(names.find(' '), names.size());
        if (end > 0)
            each(names.substr(0, end));
        // end + 1 steps over the blank, and min keeps remove_prefix within the view after the last
        // word.
        names.remove_prefix(std::min(end + 1, names.size()));
    }
}

// upper_bound finds the first range that starts after c, so only the range just before it can
// contain c. Each table must be sorted by first and free of overlaps. A c below the first range
// leaves it at begin and gives false.
template <std::size_t N> bool in(const std::array<width_table::Range, N>& ranges, char32_t c) {
    const auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                                     [](char32_t v, const width_table::Range& r) { return v < r.first; });
    return it != ranges.begin() && c <= std::prev(it)->last;
}

} // namespace

std::span<const CodePage> code_pages() {
    return kCodePages;
}

// Case is folded once up front, so "CP1252", "Windows-1252" and "1252" all resolve to the same
// entry.
const CodePage* find_code_page(std::string_view name) {
    const std::string n = lower(name);
    // The empty prefix comes last, so plain digits are tried after the prefixed forms. When the
    // text after a matching prefix is all digits, that number alone decides: "cp1200" returns
    // nullptr without trying the names. Text such as "ibm437" fails every numeric form and falls
    // through to the name search.
    for (std::string_view prefix : {"windows-", "cp", ""}) {
        if (n.starts_with(prefix)) {
            if (const auto number = decimal(std::string_view(n).substr(prefix.size())))
                return numbered(number);
        }
    }
    // Whole words are compared with the folded input, so "gb2312" finds 936 but "gb" finds
    // nothing. Entries whose names are empty, such as 1252, can be reached only by number.
    for (const CodePage& c : kCodePages) {
        bool named = false;
        for_each_name(c.names, [&](std::string_view word) { named = named || word == n; });
        if (named)
            return &c;
    }
    return nullptr;
}

// The 936 entry contributes "936 (gbk, gb2312)", and an entry with no names contributes its bare
// number, as "1252". Entries are joined with ", " in table order.
std::string code_page_list() {
    std::string out;
    for (const CodePage& c : kCodePages) {
        if (!out.empty())
            out += ", ";
        out += std::to_string(c.number);
        std::string names;
        for_each_name(c.names, [&](std::string_view word) {
            names += names.empty() ? "" : ", ";
            names += word;
        });
        if (!names.empty())
            out += " (" + names + ")";
    }
    return out;
}

// The zero-column table is checked first, so a code point that is in both tables counts 0.
unsigned char_width(char32_t c) {
    if (in(width_table::kNoColumn, c))
        return 0;
    return in(width_table::kTwoColumns, c) ? 2 : 1;
}

std::size_t text_width(std::string_view utf8) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte alone fixes the length. A byte in 0x80..0xBF is a continuation byte out of
        // place and gets length 0, which is counted below as a stray byte. Overlong forms and
        // surrogates are not rejected here and are measured like any decoded value.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        // Keeps the payload bits of the lead byte. For length 0 the value is never used.
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1Fu : length == 3 ? lead & 0x0Fu : lead & 0x07u;
        // A sequence cut off by the end of the text is not whole. For example, "\xE4\xB8" at the
        // end counts one column for each of its two bytes, because the second byte then has length
        // 0 of its own.
        bool whole = length > 0 && i + length <= utf8.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            // The loop stops at the first byte that is not 10xxxxxx. Only the lead byte is then
            // skipped, so the bad byte is read again as a lead byte.
            whole = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3Fu);
        }
        if (!whole) {
            ++width; // one stray byte
            ++i;
            continue;
        }
        width += char_width(c);
        i += length;
    }
    return width;
}

std::string pad_right(const std::string& s, std::size_t width) {
    // Text already wider than width gets no blanks and is not cut, because min turns the
    // subtraction into 0 instead of letting it wrap. Example: "ab" padded to 5 becomes "ab   ".
    return s + std::string(width - std::min(width, text_width(s)), ' ');
}

// Follows the same rule as pad_right, but the blanks go in front, which right-aligns numbers.
std::string pad_left(const std::string& s, std::size_t width) {
    return std::string(width - std::min(width, text_width(s)), ' ') + s;
}

} // namespace quillmor::ldbusers
