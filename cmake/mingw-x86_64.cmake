# 64-bit Windows, the build that runs on this machine under Wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUILLMOR_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# ctest runs every test program through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
