// What a fuzzer does with a property that does not hold: it stops at once,
// so that libFuzzer keeps the input that broke it.
#pragma once

#include <cstdlib>

namespace quillmor::fuzz {

inline void check(bool ok) {
    if (!ok)
        std::abort();
}

} // namespace quillmor::fuzz
