// Names in a lock file are 8-bit text in the code page of the computers that
// wrote them; csv and json give them as UTF-8, the table in the terminal's
// encoding. iconv does the work on Linux, MultiByteToWideChar on Windows; the
// names that --encoding takes, and which code page each means, are one table
// for both.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace quillmor::ldbusers {

// One code page that --encoding takes: its Windows number, the name iconv
// knows it by, and its common names (blank-separated, in lower case) beside
// the forms every code page takes: "NNN", "cpNNN" and "windows-NNN".
struct CodePage {
    unsigned number;
    std::string_view iconv_name;
    std::string_view names;
};

// Every code page --encoding takes, in the order of their numbers.
std::span<const CodePage> code_pages();

// The code page that `name` gives, in any letter case: a number of the
// table, "cp" or "windows-" and such a number, or one of its names.
// Nothing for any other name.
const CodePage* find_code_page(std::string_view name);

// The names --encoding takes, for the help text: each code page's number
// and, in brackets, its common names, "932 (shift_jis, sjis)", comma-separated.
std::string code_page_list();

class NameDecoder {
  public:
    // UTF-8 for the bytes of a name in one code page.
    using Convert = std::function<std::string(std::string_view bytes)>;
    explicit NameDecoder(Convert convert) : convert_(std::move(convert)) {}

    // UTF-8 for `bytes`; a byte that does not begin a character of the code
    // page becomes U+FFFD, and decoding goes on with the next byte, so that
    // no name is dropped and no good character is lost.
    std::string to_utf8(std::string_view bytes) const { return convert_(bytes); }

  private:
    Convert convert_;
};

// The decoder of `codepage` (a name as --encoding takes it), as the
// platform opens it: the empty name is the default, the system's ANSI code
// page on Windows, Windows-1252 on Linux. Nothing when the name is unknown
// or the system lacks the code page.
using OpenNameDecoder = std::function<std::optional<NameDecoder>(const std::string& codepage)>;

// The terminal's encoding, with whatever conversions it needs opened once,
// as the platform opens it: on Linux the locale's character set (setlocale
// must have been called); on Windows the console's.
class Terminal {
  public:
    using Write = std::function<void(std::FILE* stream, std::string_view utf8)>;
    using Fit = std::function<std::string(std::string_view utf8)>;
    Terminal(Write write, Fit fit) : write_(std::move(write)), fit_(std::move(fit)) {}

    // Writes UTF-8 text for people: on Linux in the locale's character set
    // (characters it lacks approximated or shown as '?'); on Windows to the
    // console itself when `stream` is one, otherwise as bytes in the
    // console's output code page.
    void write(std::FILE* stream, std::string_view utf8) const { write_(stream, utf8); }

    // UTF-8 text as the terminal will show it: on Linux, in a locale whose
    // character set is not UTF-8, each character it lacks approximated (or
    // '?'), so that columns can be aligned on what is shown. Unchanged
    // elsewhere.
    std::string fit(std::string_view utf8) const { return fit_(utf8); }

  private:
    Write write_;
    Fit fit_;
};

// True when `stream` is a terminal (a console on Windows).
using IsTerminal = std::function<bool(std::FILE* stream)>;

// The columns that a terminal gives one character: 0 for a combining mark or
// a zero-width character, 2 for an East Asian wide or fullwidth one, 1 for
// any other (a control character included).
unsigned char_width(char32_t c);

// The columns that UTF-8 text takes on a terminal, for aligning columns; a
// byte that is not UTF-8 takes one.
std::size_t text_width(std::string_view utf8);

// `s` padded with blanks to `width` columns of text_width: on the right
// (text aligned left) or on the left (numbers aligned right).
std::string pad_right(const std::string& s, std::size_t width);
std::string pad_left(const std::string& s, std::size_t width);

} // namespace quillmor::ldbusers
