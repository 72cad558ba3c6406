// The rows that one answer of LDBUser_GetUsers puts into the result list.
// Platform-free: the elements of the result array reach it through a reader
// that the caller supplies.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "msldbusr/api.h"

namespace quillmor::query {

// One row of the result list: the "#" column and the "Computer Name" column.
struct Row {
    std::string caption;
    std::string text;
    friend bool operator==(const Row&, const Row&) = default;
};

// Reads element `index` (1-based) of the result array: its bytes, as far as
// the string's own length, or nothing when the element holds no string or
// cannot be fetched.
using ElementReader = std::function<std::optional<std::string>(std::int32_t index)>;

// The indices at which the result array holds elements: first..last, empty
// when last < first (no array, or one that holds no strings).
struct ElementRange {
    std::int32_t first = 1, last = 0;
};

// The text of the one row that stands for an answer with more entries than
// the list can show; its caption is the number that the library gave.
inline constexpr std::string_view kTooManyRowsText = "Too many users to list";

// The rows for the answer n of a query under `option`:
//   n < 0: one error row, caption "Err=" + n, text msldbusr::ErrorText(n);
//   n > 0 under any option but msldbusr::kUserCount: rows 1..n, caption i,
//     text element i up to its first zero byte (empty when the array holds
//     nothing at i);
//   otherwise: one count row, caption n, text " Users".
// More than `maxRows` entry rows become one row: caption n, kTooManyRowsText.
//
// The rows are made when they are asked for: what is kept is the texts of the
// elements that the array really holds, so a count far past the array's end
// costs no memory. The texts are copied out at once, because the array is the
// library's to change or destroy at the next call.
class ResultRows {
public:
    static constexpr std::int32_t kUnlimited = INT32_MAX;

    ResultRows() = default; // no rows
    // The reader is called only for entry rows, once for each index that
    // lies both in `elements` and in 1..n, in order.
    ResultRows(std::int32_t n, std::int32_t option, ElementRange elements, const ElementReader& read,
               std::int32_t maxRows = kUnlimited);

    std::int32_t Count() const { return count_; }
    // Row `row`, counted from 0; nothing past the last.
    std::optional<Row> At(std::int32_t row) const;
    // Row `row`'s text in column 0 ("#") or 1 ("Computer Name"); empty past the last.
    std::string Text(std::int32_t row, int column) const;

private:
    std::int32_t count_ = 0;
    std::optional<Row> single_;      // the error, count or too-many row
    std::int32_t firstText_ = 1;     // the entry whose text is texts_[0]
    std::vector<std::string> texts_; // the elements read, up to their first zero
};

// Every row of `rows`, in order: for tests and small answers.
std::vector<Row> AllRows(const ResultRows& rows);

} // namespace quillmor::query
