# Test helpers.
#
# quillmor_test(NAME name SOURCES ... LIBS ... [LABELS ...] [NO_MAIN] [NO_WINDOWS])
#   A GoogleTest program. Natively it runs as it is; in the Windows builds it
#   runs under Wine (CMAKE_CROSSCOMPILING_EMULATOR), in the prefix and on the
#   display that scripts/test.sh prepares. Each test gets a scratch folder of
#   its own, QUILLMOR_TEST_TMP, so tests can run in parallel.
#   Windows tests that open windows share one display, where the foreground
#   window, the keyboard and the pointer are one for all: they hold the lock
#   quillmor_display, so they run one at a time. NO_WINDOWS marks a test that
#   opens none and may run beside them.
#
# Both Windows builds run their programs: x86_64 under wine64, i686 under
# Wine's 32-bit loader, each tree in a prefix of its own (made by the same
# recipe, scripts/winenv.sh), since tests install msldbusr.dll of their own
# bitness into the prefix's Windows directory.

if(WIN32)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  # GoogleTest is built from source for the Windows targets: Debian's
  # googletest package puts it here.
  set(QUILLMOR_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources, built for Windows")
  if(NOT EXISTS ${QUILLMOR_GOOGLETEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources in ${QUILLMOR_GOOGLETEST_SOURCE}: install Debian's googletest "
                        "(scripts/deps.sh) or set QUILLMOR_GOOGLETEST_SOURCE")
  endif()
  add_subdirectory(${QUILLMOR_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(QUILLMOR_GTEST gtest)
  set(QUILLMOR_GTEST_MAIN gtest_main)
else()
  find_package(GTest REQUIRED)
  set(QUILLMOR_GTEST GTest::gtest)
  set(QUILLMOR_GTEST_MAIN GTest::gtest_main)
endif()

set(QUILLMOR_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix of the tests")
# A test's time limit unless it sets its own. The i686 toolchain gives more:
# where the kernel runs no 32-bit programs they run under qemu-user
# (scripts/winenv.sh), each several times slower.
if(NOT DEFINED QUILLMOR_TEST_TIMEOUT)
  set(QUILLMOR_TEST_TIMEOUT 300)
endif()

function(quillmor_test)
  cmake_parse_arguments(T "NO_MAIN;NO_WINDOWS" "NAME" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE quillmor_options ${T_LIBS} ${QUILLMOR_GTEST})
  if(NOT T_NO_MAIN)
    target_link_libraries(${T_NAME} PRIVATE ${QUILLMOR_GTEST_MAIN})
  endif()
  if(WIN32)
    # Console test programs; the windows they open are real top-level windows.
    target_link_options(${T_NAME} PRIVATE -mconsole)
  endif()
  if(QUILLMOR_RUN_TESTS)
    set(tmp "${CMAKE_BINARY_DIR}/testtmp/${T_NAME}")
    file(MAKE_DIRECTORY "${tmp}")
    add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_color=no)
    set(env "QUILLMOR_TEST_TMP=${tmp}" ${T_ENV})
    if(WIN32)
      list(APPEND env "WINEPREFIX=${QUILLMOR_WINEPREFIX}" "WINEDEBUG=-all")
    endif()
    set_tests_properties(${T_NAME} PROPERTIES
      ENVIRONMENT "${env}" WORKING_DIRECTORY "${tmp}" TIMEOUT ${QUILLMOR_TEST_TIMEOUT} LABELS "${T_LABELS}")
    if(WIN32 AND NOT T_NO_WINDOWS)
      set_property(TEST ${T_NAME} APPEND PROPERTY RESOURCE_LOCK quillmor_display)
    endif()
    if(WIN32)
      # Under Wine a test program that crashes can still end with status 0
      # (the failures it printed before the crash lost with it): what it
      # printed says so, a failed test or Wine's word of the crash.
      set_property(TEST ${T_NAME} PROPERTY FAIL_REGULAR_EXPRESSION
        "\\[  FAILED  \\]" "Unhandled page fault" "Unhandled exception")
    endif()
  endif()
endfunction()

# quillmor_wine_command(NAME target PROGRAM exe-target)
#   A build target that runs a Windows program of ours (a benchmark, say)
#   under Wine in the tests' prefix: `cmake --build <x86_64 tree> --target NAME`.
function(quillmor_wine_command)
  cmake_parse_arguments(C "" "NAME;PROGRAM" "" ${ARGN})
  if(NOT QUILLMOR_RUN_TESTS)
    return()
  endif()
  add_custom_target(${C_NAME}
    COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${QUILLMOR_WINEPREFIX} WINEDEBUG=-all
            ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${C_PROGRAM}>
    DEPENDS ${C_PROGRAM}
    USES_TERMINAL)
endfunction()

# quillmor_fuzzer(NAME name SOURCES ... LIBS ... ARGS ...)
#   A libFuzzer program (native clang, QUILLMOR_FUZZ) and its bounded run
#   under ctest, given ARGS, in a scratch folder of its own where a crash
#   leaves its input. Labelled fuzz.
function(quillmor_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_link_libraries(${F_NAME} PRIVATE quillmor_options ${F_LIBS})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  set(tmp "${CMAKE_BINARY_DIR}/testtmp/${F_NAME}")
  file(MAKE_DIRECTORY "${tmp}")
  add_test(NAME ${F_NAME} COMMAND ${F_NAME} ${F_ARGS})
  set_tests_properties(${F_NAME} PROPERTIES WORKING_DIRECTORY "${tmp}" TIMEOUT 120 LABELS fuzz)
endfunction()
