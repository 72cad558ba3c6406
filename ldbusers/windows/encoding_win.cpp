// Code pages through MultiByteToWideChar and WideCharToMultiByte.
#include <windows.h>

#include <io.h>

#include <string>

#include "ldbusers/text/encoding.h"
#include "win/text.h"

namespace quillmor::ldbusers {

namespace {

std::string from_wide(UINT codepage, std::wstring_view wide) {
    // UTF-8 takes no default character; every other code page gets '?'.
    return win::Narrow(codepage, wide, codepage == CP_UTF8 ? nullptr : "?");
}

HANDLE console_of(std::FILE* stream) {
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) ? h : nullptr;
}

} // namespace

struct NameDecoder::Impl {
    UINT codepage;
};

std::optional<NameDecoder> NameDecoder::open(const std::string& codepage) {
    UINT cp = GetACP();
    if (!codepage.empty()) {
        const CodePage* c = find_code_page(codepage);
        if (!c)
            return std::nullopt;
        cp = c->number;
    }
    if (!IsValidCodePage(cp))
        return std::nullopt;
    return NameDecoder(std::make_shared<const Impl>(Impl{cp}));
}

std::string NameDecoder::to_utf8(std::string_view bytes) const {
    const UINT cp = impl_->codepage;
    std::wstring wide = win::Widen(cp, bytes, MB_ERR_INVALID_CHARS);
    if (wide.empty() && !bytes.empty()) {
        // Some bytes are not a character of the code page: character by
        // character, each the shortest run of bytes (a code page's character
        // has at most four) that the code page defines; a byte that begins
        // none becomes U+FFFD, and the next character starts after it.
        constexpr std::size_t kLongest = 4;
        for (std::size_t at = 0; at < bytes.size();) {
            std::wstring one;
            std::size_t length = 1;
            for (; length <= kLongest && at + length <= bytes.size(); ++length) {
                one = win::Widen(cp, bytes.substr(at, length), MB_ERR_INVALID_CHARS);
                if (!one.empty())
                    break;
            }
            if (one.empty()) {
                wide += L'\xFFFD';
                ++at;
            } else {
                wide += one;
                at += length;
            }
        }
    }
    return from_wide(CP_UTF8, wide);
}

struct Terminal::Impl {};

Terminal::Terminal() : impl_(std::make_shared<const Impl>()) {}

void Terminal::write(std::FILE* stream, std::string_view utf8) const {
    const std::wstring wide = win::Widen(CP_UTF8, utf8);
    if (HANDLE console = console_of(stream)) {
        std::fflush(stream);
        DWORD written = 0;
        WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    UINT cp = GetConsoleOutputCP();
    if (cp == 0)
        cp = GetOEMCP();
    const std::string bytes = from_wide(cp, wide);
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

std::string Terminal::fit(std::string_view utf8) const {
    return std::string(utf8);
}

bool is_terminal(std::FILE* stream) {
    return console_of(stream) != nullptr;
}

} // namespace quillmor::ldbusers
