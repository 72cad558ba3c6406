# Compiler settings shared by every target of the project.
# Each target links quillmor_options; third-party code (GoogleTest) does not,
# so its warnings never fail our build.
add_library(quillmor_options INTERFACE)
target_compile_features(quillmor_options INTERFACE cxx_std_20)
# One include root: every include is written from the top of the tree
# ("gui/form.h", "msldbusr/lockfile/lock_path.h"), so a reader finds the file
# from its include line alone.
target_include_directories(quillmor_options INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_options(quillmor_options INTERFACE
  -Wall -Wextra -Werror     # every warning is a fault to mend, not to read past
  -Wshadow                  # a shadowed member in a handler is a classic form bug
)

target_compile_options(quillmor_options INTERFACE
  # Every narrowing or change of sign is written out where it is meant: a
  # silent one is how a count, a Win32 size or a byte turns into a wrong value.
  -Wconversion -Wsign-conversion
)

if(WIN32)
  # The two Windows builds: their release zips' platform names, and the other
  # build's tree beside this one (scripts/build.sh puts both under build/).
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(QUILLMOR_PLATFORM win32)
    set(QUILLMOR_OTHER_BUILD x86_64)
  else()
    set(QUILLMOR_PLATFORM win64)
    set(QUILLMOR_OTHER_BUILD i686)
  endif()
  get_filename_component(QUILLMOR_OTHER_TREE ${CMAKE_BINARY_DIR}/../${QUILLMOR_OTHER_BUILD} ABSOLUTE)

  # 8-bit ANSI APIs throughout: the program's texts are ANSI by design.
  target_compile_definitions(quillmor_options INTERFACE
    WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601 WINVER=0x0601)
  # No MinGW runtime DLLs beside the exe and the DLL.
  target_link_options(quillmor_options INTERFACE -static -static-libgcc -static-libstdc++)
endif()

if(QUILLMOR_SANITIZE)
  # Native builds of the platform-free code: memory and undefined-behaviour faults abort the test.
  target_compile_options(quillmor_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(quillmor_options INTERFACE -fsanitize=address,undefined)
endif()

# quillmor_fuzz_instrumented(<library>...)
#   Under QUILLMOR_FUZZ, builds the platform-free libraries with libFuzzer's
#   coverage instrumentation (not its main), so that a fuzzer that links them
#   is guided by their branches; whatever links them gets the callbacks.
function(quillmor_fuzz_instrumented)
  if(QUILLMOR_FUZZ)
    foreach(library ${ARGN})
      target_compile_options(${library} PRIVATE -fsanitize=fuzzer-no-link)
      target_link_options(${library} INTERFACE -fsanitize=fuzzer-no-link)
    endforeach()
  endif()
endfunction()
