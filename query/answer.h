// The rows that one answer of LDBUser_GetUsers puts into the result list, and
// the texts of its error codes. Platform-free: the elements of the result
// array reach it through a reader that the caller supplies.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillmor::query {

// The message of error code -k is ErrorTexts[k - 1], for k from 1 to 15.
// "Invalid Argument" (-9) and "Invalid argument" (-11) are both the library's.
inline constexpr std::array<std::string_view, 15> ErrorTexts = {
    "Can't open the LDB file",
    "No user connected",
    "Can't create an Array",
    "Can't redimension Array",
    "Invalid argument passed",
    "Memory allocation error",
    "Bad index",
    "Out of memory",
    "Invalid Argument",
    "LDB is suspected as corrupted",
    "Invalid argument",
    "Unable to read MDB file",
    "Can't open the MDB file",
    "Can't find the LDB file - Database not in use",
    "Unknown Error",
};

// The message of any code: its ErrorTexts entry for -1 to -15, "Unknown Error"
// for every other value.
std::string_view ErrorText(std::int32_t code) noexcept;

// The option that asks for the user count only.
inline constexpr std::int32_t kCountOnlyOption = 8;

// One row of the result list: the "#" column and the "Computer Name" column.
struct Row {
    std::string caption;
    std::string text;
    friend bool operator==(const Row&, const Row&) = default;
};

// Reads element `index` (1-based) of the result array: its bytes, as far as
// the string's own length, or nothing when the element holds no string or
// cannot be fetched (an index past the array's end included).
using ElementReader = std::function<std::optional<std::string>(std::int32_t index)>;

// The rows for the answer n of a query under `option`:
//   n < 0: one error row, caption "Err=" + n, text ErrorText(n);
//   n > 0, option not 8: rows 1..n, caption i, text element i up to its first
//     zero byte (empty when the reader gives nothing);
//   otherwise: one count row, caption n, text " Users".
// The reader is called only for entry rows, once for each i in order.
std::vector<Row> AnswerRows(std::int32_t n, std::int32_t option, const ElementReader& read);

} // namespace quillmor::query
