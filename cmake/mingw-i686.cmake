# 32-bit Windows, the release target. This machine cannot run its output,
# so it is built (and linked) but not tested here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUILLMOR_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QUILLMOR_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUILLMOR_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUILLMOR_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QUILLMOR_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
