# The release: one zip per Windows build, holding the program, the lock-file
# user library and a read-me for Windows users. `cpack -G ZIP` in a build tree
# (scripts/release.sh does both trees) writes it.
if(NOT WIN32)
  return()
endif()

foreach(t quillmor msldbusr)
  if(TARGET ${t})
    install(TARGETS ${t} RUNTIME DESTINATION . LIBRARY DESTINATION . ARCHIVE EXCLUDE_FROM_ALL)
  endif()
endforeach()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/../packaging/README-${QUILLMOR_PLATFORM}.txt
        DESTINATION . RENAME README.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME quillmor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME quillmor-${PROJECT_VERSION}-${QUILLMOR_PLATFORM})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
include(CPack)
