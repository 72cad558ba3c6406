// The library's answer to one query turned into the result list's rows: one
// per computer, a count row or an error row (query/answer.h), the names read
// out of the result array that the library filled.
#pragma once

#include "query/answer.h"
#include "win/unique_handle.h"

#include <windows.h>
#include <oleauto.h>

#include <cstdint>
#include <vector>

namespace quillmor::presenter {

// The rows of the answer `n` to `option`, reading the names from `array` as
// the library left it (it may have resized it, or stored another, or none).
// `index` and `element` hold the element being read, as the main window's
// UserIndex and UserName; `element` is empty again afterwards.
std::vector<query::Row> AnswerRows(std::int32_t n, std::int32_t option, SAFEARRAY* array, std::int32_t& index,
                                   win::UniqueBstr& element);

} // namespace quillmor::presenter
