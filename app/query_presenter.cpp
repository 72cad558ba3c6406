#include "app/query_presenter.h"

#include <optional>
#include <string>

namespace quillmor::presenter {

namespace {

// The index range of the elements that can be read from `array`: empty
// unless it is a one-dimensional array of strings. The library may leave any
// array behind (or none), and SafeArrayGetElement copies an element of
// another type into the BSTR it is given as if it were one.
struct Readable {
    LONG first = 1, last = 0;
};

Readable ReadableRange(SAFEARRAY* array) {
    Readable r;
    VARTYPE type = VT_EMPTY;
    if (!array || ::SafeArrayGetDim(array) != 1 || FAILED(::SafeArrayGetVartype(array, &type)) ||
        type != VT_BSTR)
        return r;
    LONG lower = 0, upper = -1;
    if (FAILED(::SafeArrayGetLBound(array, 1, &lower)) || FAILED(::SafeArrayGetUBound(array, 1, &upper)))
        return r;
    r.first = lower;
    r.last = upper;
    return r;
}

} // namespace

query::ResultRows AnswerRows(std::int32_t n, std::int32_t option, SAFEARRAY* array, std::int32_t& index,
                             win::UniqueBstr& element, std::int32_t maxRows) {
    const Readable readable = ReadableRange(array);
    auto read = [&](std::int32_t at) -> std::optional<std::string> {
        index = at;
        LONG position = at;
        if (FAILED(::SafeArrayGetElement(array, &position, element.out()))) return std::nullopt;
        std::optional<std::string> bytes;
        // The library keeps 8-bit text inside the string: its bytes, never
        // past the string's own length (the row ends at the first zero).
        if (BSTR s = element.get()) bytes.emplace(reinterpret_cast<const char*>(s), ::SysStringByteLen(s));
        element.reset();
        return bytes;
    };
    return query::ResultRows(n, option, {readable.first, readable.last}, read, maxRows);
}

std::string ShownRows::Text(std::int32_t row, int column) const {
    if (row < answer_.Count()) return answer_.Text(row, column);
    const std::int64_t at = std::int64_t{row} - answer_.Count();
    if (row < 0 || at >= static_cast<std::int64_t>(added_.size()) || column < 0 || column > 1) return {};
    const query::Row& added = added_[static_cast<std::size_t>(at)];
    return column == 0 ? added.caption : added.text;
}

} // namespace quillmor::presenter
