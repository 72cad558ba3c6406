# 32-bit Windows, the release target.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUILLMOR_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
# ctest runs every test program through Wine's 32-bit loader (Debian's
# wine32:i386), in a win64 prefix like the x86_64 tree's.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine)
# Under qemu-user (a kernel that runs no 32-bit programs) each test program
# takes several times as long: a longer default time limit.
set(QUILLMOR_TEST_TIMEOUT 900)
