# The release: one zip per Windows build, holding the program, the lock-file
# user library, the console program ldbusers.exe and a read-me for Windows
# users. `cpack -G ZIP` in a build tree
# (scripts/release.sh does both trees) writes it. Beside them, a tarball of
# the Linux build of ldbusers.
if(NOT WIN32)
  # The Linux release: ldbusers and its man page (installed by ldbusers/),
  # packed by `cpack -G TGZ` as quillmor-VERSION-linux-ARCH.tar.gz, bin/ and
  # share/man/ under one top folder.
  if(TARGET ldbusers)
    # Packing installs what is built (ldbusers), without building the tests first.
    set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
    set(CPACK_GENERATOR TGZ)
    set(CPACK_PACKAGE_NAME quillmor)
    set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
    set(CPACK_PACKAGE_FILE_NAME quillmor-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR})
    set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
    set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
    set(CPACK_STRIP_FILES ON)
    include(CPack)
  endif()
  return()
endif()

foreach(t quillmor msldbusr ldbusers)
  if(TARGET ${t})
    install(TARGETS ${t} RUNTIME DESTINATION . LIBRARY DESTINATION . ARCHIVE EXCLUDE_FROM_ALL)
  endif()
endforeach()
# The read-me names the version of project(VERSION).
configure_file(${PROJECT_SOURCE_DIR}/packaging/README-${QUILLMOR_PLATFORM}.txt.in
               ${QUILLMOR_GENERATED_DIR}/README.txt @ONLY)
install(FILES ${QUILLMOR_GENERATED_DIR}/README.txt DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quillmor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME quillmor-${PROJECT_VERSION}-${QUILLMOR_PLATFORM})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
include(CPack)
