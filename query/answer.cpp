/*
 * Builds the result-list rows of one LDBUser_GetUsers answer. The constructor chooses between one
 * row (error, count or too many) and n entry rows, copying only the element texts that both the
 * array and 1..n cover. At and Text then make rows on demand from single_ or texts_, numbering
 * entry rows from 1 in column 0.
 */
#include "query/answer.h"

#include <algorithm>
#include <utility>

namespace quillmor::query {

ResultRows::ResultRows(std::int32_t n, std::int32_t option, ElementRange elements, const ElementReader& read,
                       std::int32_t maxRows) {
    // Each of the one-row answers leaves the count at 1.
    count_ = 1;
    if (n < 0) {
        single_ = Row{"Err=" + std::to_string(n), std::string(msldbusr::ErrorText(n))};
        return;
    }
    // n of 0 under any option gives the row "0" / " Users".
    if (n == 0 || option == msldbusr::kUserCount) {
        single_ = Row{std::to_string(n), " Users"};
        return;
    }
    // With maxRows 100, n = 150 gives one row, "150" and kTooManyRowsText.
    if (n > maxRows) {
        single_ = Row{std::to_string(n), std::string(kTooManyRowsText)};
        return;
    }
    count_ = n;
    // Only where entries and elements meet: never more texts than the array
    // holds strings, whatever n says. 64-bit bounds: last may be INT32_MAX.
    const std::int64_t first = std::max<std::int64_t>(1, elements.first);
    // With n = 5 and elements 1..3, texts are read for 1..3 and rows 4 and 5 get empty text; an
    // elements.first of 0 is raised to 1.
    const std::int64_t last = std::min<std::int64_t>(n, elements.last);
    if (first > last) return;
    firstText_ = static_cast<std::int32_t>(first);
    texts_.reserve(static_cast<std::size_t>(last - first + 1));
    for (std::int64_t i = first; i <= last; ++i) {
        std::string text;
        if (auto bytes = read(static_cast<std::int32_t>(i))) {
            text = std::move(*bytes);
            // Bytes after the first zero are dropped, as are elements that cannot be read, which
            // keep an empty text.
            if (auto zero = text.find('\0'); zero != std::string::npos) text.resize(zero);
        }
        texts_.push_back(std::move(text));
    }
}

std::optional<Row> ResultRows::At(std::int32_t row) const {
    if (row < 0 || row >= count_) return std::nullopt;
    return Row{Text(row, 0), Text(row, 1)};
}

std::string ResultRows::Text(std::int32_t row, int column) const {
    if (row < 0 || row >= count_ || column < 0 || column > 1) return {};
    if (single_) return column == 0 ? single_->caption : single_->text;
    if (column == 0) return std::to_string(row + 1);
    // Maps the row to texts_: row 0 with firstText_ 2 gives -1 and so an empty text.
    const std::int64_t at = std::int64_t{row} + 1 - firstText_;
    if (at >= 0 && at < static_cast<std::int64_t>(texts_.size())) return texts_[static_cast<std::size_t>(at)];
    return {};
}

std::vector<Row> AllRows(const ResultRows& rows) {
    std::vector<Row> all;
    // At never returns nothing for r below Count, so the dereference holds.
    for (std::int32_t r = 0; r < rows.Count(); ++r) all.push_back(*rows.At(r));
    return all;
}

} // namespace quillmor::query
