# Runs include_check.cmake on the fixture tree, where each folder holds
# includes it may make and includes it may not, and fails unless the check
# fails naming exactly the lines of fixture/expected.txt: every stray
# include, and no allowed one. Run as
#   cmake -DCHECK=<include_check.cmake> -DFIXTURE=<fixture> -P catches.cmake
cmake_policy(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${FIXTURE} -P ${CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 0)
  message(FATAL_ERROR "include_check passed a tree of stray includes:\n${out}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(named)
foreach(line ${lines})
  if(line MATCHES ": (includes .*, which .* may not|holds code but has no row in the layout table)$")
    list(APPEND named "${line}")
  endif()
endforeach()
file(STRINGS ${FIXTURE}/expected.txt expected)
list(SORT named)
list(SORT expected)
set(missed ${expected})
list(REMOVE_ITEM missed ${named})
set(extra ${named})
list(REMOVE_ITEM extra ${expected})
if(missed OR extra)
  list(JOIN missed "\n  " missed)
  list(JOIN extra "\n  " extra)
  message(FATAL_ERROR "include_check on the fixture:\nnot named:\n  ${missed}\nnamed but allowed:\n  ${extra}")
endif()
list(LENGTH named n)
message(STATUS "include_check named all ${n} stray includes of the fixture, and nothing else")
