// Code pages through MultiByteToWideChar and WideCharToMultiByte.
#include <windows.h>

#include <io.h>

#include <string>

#include "ldbusers/modes/platform_half.h"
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

std::string to_utf8(UINT cp, std::string_view bytes) {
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

void write_to(std::FILE* stream, std::string_view utf8) {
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

} // namespace

std::optional<NameDecoder> open_name_decoder(const std::string& codepage) {
    UINT cp = GetACP();
    if (!codepage.empty()) {
        const CodePage* c = find_code_page(codepage);
        if (!c)
            return std::nullopt;
        cp = c->number;
    }
    if (!IsValidCodePage(cp))
        return std::nullopt;
    return NameDecoder([cp](std::string_view bytes) { return to_utf8(cp, bytes); });
}

Terminal open_terminal() {
    return Terminal(write_to, [](std::string_view utf8) { return std::string(utf8); });
}

bool is_terminal(std::FILE* stream) {
    return console_of(stream) != nullptr;
}

} // namespace quillmor::ldbusers
