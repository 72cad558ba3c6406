// Code pages through MultiByteToWideChar and WideCharToMultiByte.
#include <windows.h>

#include <io.h>

#include <string>

#include "ldbusers/encoding.h"
#include "win/text.h"

namespace quillmor::ldbusers {

namespace {

std::wstring to_wide(UINT codepage, std::string_view bytes, DWORD flags) {
    return win::Widen(codepage, bytes, flags);
}

std::string from_wide(UINT codepage, std::wstring_view wide) {
    // UTF-8 takes no default character; every other code page gets '?'.
    return win::Narrow(codepage, wide, codepage == CP_UTF8 ? nullptr : "?");
}

HANDLE console_of(std::FILE* stream) {
    // GetConsoleMode succeeds only on a console handle, so a stream redirected to a file or a pipe
    // gives nullptr here.
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) ? h : nullptr;
}

} // namespace

struct NameDecoder::Impl {
    UINT codepage;
};

std::optional<NameDecoder> NameDecoder::open(const std::string& codepage) {
    // With no name given, the system's ANSI code page is used; a number that codepage_number
    // accepts is still refused if the system does not have it.
    UINT cp = GetACP();
    if (!codepage.empty()) {
        const auto n = codepage_number(codepage);
        if (!n)
            return std::nullopt;
        cp = *n;
    }
    if (!IsValidCodePage(cp))
        return std::nullopt;
    return NameDecoder(std::make_shared<const Impl>(Impl{cp}));
}

std::string NameDecoder::to_utf8(std::string_view bytes) const {
    const UINT cp = impl_->codepage;
    std::wstring wide = to_wide(cp, bytes, MB_ERR_INVALID_CHARS);
    // An empty result for non-empty bytes is taken as MB_ERR_INVALID_CHARS having rejected the
    // whole string for one undefined byte.
    if (wide.empty() && !bytes.empty()) {
        // Some byte is not defined in the code page: one at a time, so that
        // only that byte becomes U+FFFD.
        for (char b : bytes) {
            const std::wstring one = to_wide(cp, std::string_view(&b, 1), MB_ERR_INVALID_CHARS);
            wide += one.empty() ? std::wstring(1, L'\xFFFD') : one;
        }
    }
    return from_wide(CP_UTF8, wide);
}

void write_for_terminal(std::FILE* stream, std::string_view utf8) {
    const std::wstring wide = to_wide(CP_UTF8, utf8, 0);
    if (HANDLE console = console_of(stream)) {
        // The CRT's buffered bytes go out first, because WriteConsoleW bypasses that buffer and
        // would otherwise come out ahead of them.
        std::fflush(stream);
        DWORD written = 0;
        WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    UINT cp = GetConsoleOutputCP();
    // GetConsoleOutputCP gives 0 when it fails, and the OEM code page is used instead.
    if (cp == 0)
        cp = GetOEMCP();
    const std::string bytes = from_wide(cp, wide);
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
}

std::string fit_for_terminal(std::string_view utf8) {
    return std::string(utf8);
}

bool is_terminal(std::FILE* stream) {
    return console_of(stream) != nullptr;
}

} // namespace quillmor::ldbusers
