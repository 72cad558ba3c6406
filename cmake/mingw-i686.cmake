# 32-bit Windows, the release target. This machine cannot run its output,
# so it is built (and linked) but not tested here.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUILLMOR_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
