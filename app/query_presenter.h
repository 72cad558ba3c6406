// The library's answer to one query turned into the result list's rows: one
// per computer, a count row or an error row (query/answer.h), the names read
// out of the result array that the library filled.
#pragma once

#include "query/answer.h"
#include "win/unique_handle.h"

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quillmor::presenter {

// The rows of the answer `n` to `option`, reading the names from `array` as
// the library left it (it may have resized it, or stored another, or none).
// More than `maxRows` entries become one row that says so.
//
// Every name is copied out here and none is read later. The list asks for
// its rows whenever it paints or is read, long after this call, and by then
// the array may be gone: the next query hands it to the library, which may
// resize or destroy it, and shutdown destroys it while the window still
// stands. Keeping the array alive for the list instead would tie the
// library's array to the window's painting. The copies cost no more than the
// array itself: only the elements that it really holds are read (and none
// past `maxRows`), and entries past its end are empty rows made when shown.
//
// `index` and `element` hold the element being read, as the main window's
// UserIndex and UserName: `index` is left at the last element read, and
// `element` is empty again afterwards.
query::ResultRows AnswerRows(std::int32_t n, std::int32_t option, SAFEARRAY* array, std::int32_t& index,
                             win::UniqueBstr& element, std::int32_t maxRows = query::ResultRows::kUnlimited);

// What the result list shows: the rows of the last answer, then any rows
// added one at a time after it.
class ShownRows {
public:
    explicit ShownRows(query::ResultRows answer = {}) : answer_(std::move(answer)) {}
    std::int64_t Count() const { return std::int64_t{answer_.Count()} + static_cast<std::int64_t>(added_.size()); }
    std::string Text(std::int32_t row, int column) const;
    void Add(query::Row row) { added_.push_back(std::move(row)); }

private:
    query::ResultRows answer_;
    std::vector<query::Row> added_;
};

} // namespace quillmor::presenter
