// Move-only owners of the Windows handles the library takes, so that no early
// answer leaves a file open (the last client of a database deletes its lock
// file on leaving, which an open handle of ours would hold up) or a string
// allocated.
#pragma once

#include "win/unique_handle.h"

namespace quillmor::msldbusr {

using FileHandle = win::UniqueFile;
using Bstr = win::UniqueBstr;
// Owns a safe array until released to its caller.
using SafeArray = win::UniqueSafeArray;

} // namespace quillmor::msldbusr
