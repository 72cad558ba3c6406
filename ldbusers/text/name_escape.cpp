/*
 * Turns the raw bytes of a file name into valid UTF-8 text and back. escaped_name copies each
 * sequence that utf8_sequence_length accepts, doubles backslashes and writes every other byte as
 * \xHH. unescaped_name reverses this and then escapes its own answer again, refusing any text that
 * escaped_name would not have produced.
 */
#include "ldbusers/text/name_escape.h"

namespace quillmor::ldbusers {

namespace {

// Only upper-case digits are used, which matches hex_digit below: it refuses 'a'..'f', so "\xe9"
// does not decode.
constexpr char kHex[] = "0123456789ABCDEF";

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// The allowed range of the second byte depends on the lead byte. 0xE0 needs A0..BF (no overlong
// 3-byte form), and 0xED allows at most 9F (no surrogates). 0xF0 needs 90..BF (no overlong 4-byte
// form), and 0xF4 allows at most 8F (nothing past U+10FFFF). The leads C0, C1 and F5..FF never
// begin a sequence.
std::size_t utf8_sequence_length(std::string_view s) {
    if (s.empty())
        return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    if (c < 0x80)
        return 1;
    std::size_t n = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // A sequence cut short by the end of s returns 0, so escaped_name escapes its lead byte alone
    // and then looks at the next byte.
    if (s.size() < n || b(1) < low || b(1) > high)
        return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (b(i) < 0x80 || b(i) > 0xBF)
            return 0;
    return n;
}

std::string escaped_name(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    while (!bytes.empty()) {
        const std::size_t n = utf8_sequence_length(bytes);
        if (n == 0) {
            const auto byte = static_cast<unsigned char>(bytes.front());
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
            bytes.remove_prefix(1);
            continue;
        }
        // Among valid sequences, only the one-byte backslash starts with '\\', so this doubles
        // exactly that sequence.
        if (bytes.front() == '\\')
            out += '\\';
        out.append(bytes.substr(0, n));
        bytes.remove_prefix(n);
    }
    return out;
}

std::optional<std::string> unescaped_name(std::string_view text) {
    const std::string_view whole = text;
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        if (text.front() != '\\') {
            const std::size_t n = utf8_sequence_length(text);
            if (n == 0)
                return std::nullopt;
            out.append(text.substr(0, n));
            text.remove_prefix(n);
            continue;
        }
        // The doubled backslash is checked before \x, so "\\x41" decodes to a backslash followed
        // by the text "x41".
        if (text.size() >= 2 && text[1] == '\\') {
            out += '\\';
            text.remove_prefix(2);
            continue;
        }
        if (text.size() < 4 || text[1] != 'x' || hex_digit(text[2]) < 0 || hex_digit(text[3]) < 0)
            return std::nullopt;
        // The byte is built from the two digits: "\xE9" gives 0xE9.
        out += static_cast<char>(hex_digit(text[2]) * 16 + hex_digit(text[3]));
        text.remove_prefix(4);
    }
    // Escaped bytes that are valid UTF-8 together ("\xC3\xA9", which
    // escaped_name writes as the character itself) are not its answer.
    if (escaped_name(out) != whole)
        return std::nullopt;
    return out;
}

} // namespace quillmor::ldbusers
