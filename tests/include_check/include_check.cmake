# Which folder may include what: the GUI layer, the platform-free code and
# the library never include from the program (app/) or its resources
# (resources/), and the platform-free code never includes windows.h or
# another header of the Windows API. Run as
#   cmake -DROOT=<tree> -P include_check.cmake
# and fails, naming every offending line, when a rule is broken.

if(NOT ROOT)
  message(FATAL_ERROR "include_check: give -DROOT=<source tree>")
endif()

# folder: what its files must not include (a regular expression on the
# included name, in lower case)
set(program "^(app|resources)/")
set(windows "^(windows|windef|winbase|winuser|oleauto|objbase|commctrl)\\.h$")
set(rules
  "gui:${program}"
  "history:${program}"
  "query:${program}"
  "msldbusr:${program}"
  "history:${windows}"
  "query:${windows}"
  "msldbusr/lockfile:${windows}")

set(broken 0)
set(checked 0)
foreach(rule ${rules})
  string(FIND "${rule}" ":" colon)
  string(SUBSTRING "${rule}" 0 ${colon} folder)
  math(EXPR after "${colon} + 1")
  string(SUBSTRING "${rule}" ${after} -1 forbidden)
  if(NOT IS_DIRECTORY ${ROOT}/${folder})
    message(SEND_ERROR "include_check: no folder ${ROOT}/${folder}")
    math(EXPR broken "${broken} + 1")
    continue()
  endif()
  file(GLOB_RECURSE files ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.hpp ${ROOT}/${folder}/*.c
       ${ROOT}/${folder}/*.cpp ${ROOT}/${folder}/*.cc)
  foreach(f ${files})
    math(EXPR checked "${checked} + 1")
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" name "${line}")
      string(TOLOWER "${name}" lower)
      if(lower MATCHES "${forbidden}")
        file(RELATIVE_PATH rel ${ROOT} ${f})
        message(SEND_ERROR "${rel}: includes ${name}, which ${folder}/ must not")
        math(EXPR broken "${broken} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(broken GREATER 0)
  message(FATAL_ERROR "include_check: ${broken} include(s) break the layering")
endif()
message(STATUS "include_check: ${checked} files kept their layering")
