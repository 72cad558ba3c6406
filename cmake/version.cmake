# The product's version. project(VERSION) in the top-level CMakeLists.txt is
# the only place where it is written; everything else takes it from there:
#   PROJECT_VERSION             for CMake code (packages, the man page);
#   "resources/version.h"       the header made from it in the build tree, for
#                               C++ and the resource compiler (QUILLMOR_VERSION
#                               and the version resource's numbers);
#   quillmor_version_resource() the version resource of every exe and DLL;
#   QUILLMOR_VERSION_DOTS       its four parts ("1.0.0.0"), for the program's
#                               manifest (resources/quillmor.manifest.in).

set(QUILLMOR_VERSION_PARTS)
foreach(part MAJOR MINOR PATCH TWEAK)
  if("${PROJECT_VERSION_${part}}" STREQUAL "")
    list(APPEND QUILLMOR_VERSION_PARTS 0)
  else()
    list(APPEND QUILLMOR_VERSION_PARTS ${PROJECT_VERSION_${part}})
  endif()
endforeach()
list(JOIN QUILLMOR_VERSION_PARTS ", " QUILLMOR_VERSION_COMMAS)
list(JOIN QUILLMOR_VERSION_PARTS "." QUILLMOR_VERSION_DOTS)

set(QUILLMOR_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(QUILLMOR_VERSION_H ${QUILLMOR_GENERATED_DIR}/resources/version.h)
configure_file(${PROJECT_SOURCE_DIR}/resources/version.h.in ${QUILLMOR_VERSION_H} @ONLY)
# Found as "resources/version.h", from the same include root as the sources.
target_include_directories(quillmor_options INTERFACE ${QUILLMOR_GENERATED_DIR})

# quillmor_version_resource(TARGET <t> DESCRIPTION "<text>" ORIGINAL_FILENAME "<file>"
#                           [FILETYPE APP|DLL])
#   Gives <t> a version resource: product "Quillmor", the file and product
#   version of project(VERSION), the given description and original file
#   name. <t> is an exe or a DLL, or an OBJECT library that one links (then
#   FILETYPE says which it is for). Windows builds only.
function(quillmor_version_resource)
  cmake_parse_arguments(QV "" "TARGET;DESCRIPTION;ORIGINAL_FILENAME;FILETYPE" "" ${ARGN})
  if(NOT QV_TARGET OR NOT QV_DESCRIPTION OR NOT QV_ORIGINAL_FILENAME)
    message(FATAL_ERROR "quillmor_version_resource needs TARGET, DESCRIPTION and ORIGINAL_FILENAME")
  endif()
  foreach(text QV_DESCRIPTION QV_ORIGINAL_FILENAME)
    if("${${text}}" MATCHES "[\"\\\\]")
      message(FATAL_ERROR "quillmor_version_resource: no quotes or backslashes in ${text}")
    endif()
  endforeach()
  get_target_property(type ${QV_TARGET} TYPE)
  if(QV_FILETYPE)
    set(kind ${QV_FILETYPE})
  elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    set(kind DLL)
  elseif(type STREQUAL "EXECUTABLE")
    set(kind APP)
  else()
    message(FATAL_ERROR "quillmor_version_resource: say FILETYPE APP or DLL for ${QV_TARGET}")
  endif()
  if(NOT kind MATCHES "^(APP|DLL)$")
    message(FATAL_ERROR "quillmor_version_resource: FILETYPE is APP or DLL, not ${kind}")
  endif()
  set(QV_FILETYPE VFT_${kind})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${QV_TARGET}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/resources/version.rc.in ${rc} @ONLY)
  target_sources(${QV_TARGET} PRIVATE ${rc})
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${QUILLMOR_VERSION_H})
endfunction()
