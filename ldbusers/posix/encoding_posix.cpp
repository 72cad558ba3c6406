// Code pages through glibc's iconv.
#include <cerrno>
#include <cstring>
#include <memory>
#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include "ldbusers/modes/platform_half.h"

namespace quillmor::ldbusers {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// One iconv conversion, closed with its owner. iconv keeps a state between
// calls, so each conversion starts by resetting it.
class Converter {
  public:
    Converter(const std::string& to, const std::string& from)
        : cd_(iconv_open(to.c_str(), from.c_str())) {}
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter() {
        if (ok())
            iconv_close(cd_);
    }
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // `bad(in, left)` is called for input that cannot be converted: it
    // appends a stand-in and answers how many input bytes it stands for.
    template <typename Bad> std::string convert(std::string_view input, Bad&& bad) const {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        std::string buffer(4 * input.size() + 16, '\0');
        char* in = const_cast<char*>(input.data());
        std::size_t in_left = input.size();
        while (in_left > 0) {
            char* to = buffer.data();
            std::size_t to_left = buffer.size();
            const std::size_t r = iconv(cd_, &in, &in_left, &to, &to_left);
            const int e = errno;
            out.append(buffer.data(), buffer.size() - to_left);
            if (r != static_cast<std::size_t>(-1))
                continue;
            if (e == E2BIG)
                continue; // the buffer is emptied into `out`; go on
            const std::size_t skip = std::min(in_left, bad(out, std::string_view(in, in_left)));
            in += skip;
            in_left -= skip;
        }
        // A code page whose characters combine (Windows-1258, -1255) keeps
        // the last one back until told that the input has ended.
        char* to = buffer.data();
        std::size_t to_left = buffer.size();
        iconv(cd_, nullptr, nullptr, &to, &to_left);
        out.append(buffer.data(), buffer.size() - to_left);
        return out;
    }

  private:
    iconv_t cd_;
};

std::string iconv_name(const std::string& codepage) {
    if (codepage.empty())
        return "CP1252";
    const CodePage* c = find_code_page(codepage);
    return c ? std::string(c->iconv_name) : std::string();
}

struct Decoder {
    explicit Decoder(const std::string& from) : to_utf8("UTF-8", from) {}
    Converter to_utf8;
};

// The locale's character set, and when it is not UTF-8 the conversions to
// it and back.
struct Screen {
    Screen() : charset(nl_langinfo(CODESET)) {
        if (charset == "UTF-8")
            return;
        to_terminal.emplace(charset + "//TRANSLIT", "UTF-8");
        back.emplace("UTF-8", charset);
        if (!to_terminal->ok() || !back->ok()) {
            to_terminal.reset(); // no way there: the text goes out as it is
            back.reset();
        }
    }
    // Text in the terminal's character set; nothing when it is UTF-8 (or
    // iconv knows no way to it).
    std::optional<std::string> shown(std::string_view utf8) const {
        if (!to_terminal)
            return std::nullopt;
        return to_terminal->convert(utf8, [](std::string& out, std::string_view rest) {
            // One character that the terminal cannot show: its UTF-8 lead
            // byte and the continuation bytes after it.
            out += '?';
            std::size_t n = 1;
            while (n < rest.size() && (static_cast<unsigned char>(rest[n]) & 0xC0) == 0x80)
                ++n;
            return n;
        });
    }
    std::string fit(std::string_view utf8) const {
        const auto s = shown(utf8);
        if (!s)
            return std::string(utf8);
        return back->convert(*s, [](std::string& out, std::string_view) {
            out += kReplacement;
            return std::size_t{1};
        });
    }
    void write(std::FILE* stream, std::string_view utf8) const {
        const auto s = shown(utf8);
        if (s)
            std::fwrite(s->data(), 1, s->size(), stream);
        else
            std::fwrite(utf8.data(), 1, utf8.size(), stream);
    }
    std::string charset;
    std::optional<Converter> to_terminal;
    std::optional<Converter> back;
};

} // namespace

std::optional<NameDecoder> open_name_decoder(const std::string& codepage) {
    const std::string from = iconv_name(codepage);
    if (from.empty())
        return std::nullopt;
    auto decoder = std::make_shared<const Decoder>(from);
    if (!decoder->to_utf8.ok())
        return std::nullopt;
    return NameDecoder([decoder](std::string_view bytes) {
        return decoder->to_utf8.convert(bytes, [](std::string& out, std::string_view) {
            out += kReplacement;
            return std::size_t{1};
        });
    });
}

Terminal open_terminal() {
    auto screen = std::make_shared<const Screen>();
    return Terminal([screen](std::FILE* stream, std::string_view utf8) { screen->write(stream, utf8); },
                    [screen](std::string_view utf8) { return screen->fit(utf8); });
}

bool is_terminal(std::FILE* stream) {
    return isatty(fileno(stream)) == 1;
}

} // namespace quillmor::ldbusers
