// File names as bytes, written so that any reader of UTF-8 can take them and
// no two names become one: every valid UTF-8 sequence is kept as it is, a
// backslash is doubled, and each byte that is not part of a valid sequence
// becomes "\xHH" (two upper-case hex digits). Since a backslash is always
// the start of one of these two escapes, the bytes can be had back whole.
// csv, json and the metrics' labels write a Linux file name this way (the
// table shows it as the terminal renders it). Platform-free.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmor::ldbusers {

// `bytes` as valid UTF-8: "lat\xE9in.mdb" for the byte 0xE9 alone,
// "a\\b" for "a\b".
std::string escaped_name(std::string_view bytes);

// The bytes that escaped_name made `text` from; nothing when `text` is not
// one of its answers (a lone backslash, an escape that is not "\\" or
// "\xHH" with upper-case digits, a byte escaped that needed no escape, or
// text that is not UTF-8).
std::optional<std::string> unescaped_name(std::string_view text);

// The length of the valid UTF-8 sequence at the start of `s`, or 0 when it
// does not begin one (overlong forms, surrogates and values past U+10FFFF
// are not valid).
std::size_t utf8_sequence_length(std::string_view s);

} // namespace quillmor::ldbusers
