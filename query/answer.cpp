#include "query/answer.h"

#include <utility>

namespace quillmor::query {

std::string_view ErrorText(std::int32_t code) noexcept {
    // Compared before negating: -code overflows for the most negative value.
    if (code <= -1 && code >= -15)
        return ErrorTexts[static_cast<std::size_t>(-code) - 1];
    return "Unknown Error";
}

std::vector<Row> AnswerRows(std::int32_t n, std::int32_t option, const ElementReader& read) {
    std::vector<Row> rows;
    if (n < 0) {
        rows.push_back({"Err=" + std::to_string(n), std::string(ErrorText(n))});
        return rows;
    }
    if (n == 0 || option == kCountOnlyOption) {
        rows.push_back({std::to_string(n), " Users"});
        return rows;
    }
    // A 64-bit counter: i reaches n itself, which may be INT32_MAX.
    for (std::int64_t i = 1; i <= n; ++i) {
        const auto index = static_cast<std::int32_t>(i);
        std::string text;
        if (auto bytes = read(index)) {
            text = std::move(*bytes);
            if (auto zero = text.find('\0'); zero != std::string::npos)
                text.resize(zero);
        }
        rows.push_back({std::to_string(index), std::move(text)});
    }
    return rows;
}

} // namespace quillmor::query
