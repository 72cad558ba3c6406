// Names in a lock file are 8-bit text in the code page of the computers that
// wrote them; csv and json give them as UTF-8, the table in the terminal's
// encoding. iconv does the work on Linux, MultiByteToWideChar on Windows.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillmor::ldbusers {

// The Windows code page number that a name gives: "1251", "cp1251",
// "windows-1251" (any letter case), "utf-8" and "utf8" (65001). Nothing for
// any other name.
std::optional<unsigned> codepage_number(std::string_view name);

class NameDecoder {
  public:
    // The decoder of `codepage` (a name as --encoding takes it); the empty
    // name is the default: the system's ANSI code page on Windows,
    // Windows-1252 on Linux. Nothing when the code page is unknown here.
    static std::optional<NameDecoder> open(const std::string& codepage);

    // UTF-8 for `bytes`; a byte that the code page does not define becomes
    // U+FFFD, so that no name is dropped.
    std::string to_utf8(std::string_view bytes) const;

    struct Impl;

  private:
    explicit NameDecoder(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<const Impl> impl_;
};

// Writes UTF-8 text for people in the terminal's encoding: the locale's
// character set on Linux (characters it lacks are approximated or shown as
// '?'); on Windows the console itself when `stream` is one, otherwise bytes
// in the console's output code page.
void write_for_terminal(std::FILE* stream, std::string_view utf8);

// UTF-8 text as the terminal will show it: on Linux, in a locale whose
// character set is not UTF-8, each character it lacks approximated (or '?'),
// so that columns can be aligned on what is shown. Unchanged elsewhere.
std::string fit_for_terminal(std::string_view utf8);

// True when `stream` is a terminal (a console on Windows).
bool is_terminal(std::FILE* stream);

// The number of characters of UTF-8 text, for aligning columns.
std::size_t text_width(std::string_view utf8);

} // namespace quillmor::ldbusers
