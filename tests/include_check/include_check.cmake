# Which folder may include what: the column "may include" of the layout
# table (docs/layout.md), as an allow-list. Each file of a folder may
# include only what its folder's row names; anything else (another folder
# of ours, a header named other than from the top of the tree, a system
# header of a kind not named) breaks the layering. Run as
#   cmake -DROOT=<tree> -P include_check.cmake
# and fails, naming every offending line, when a rule is broken.

cmake_policy(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "include_check: give -DROOT=<source tree>")
endif()

# What a row may name:
#   folder/    any header of ours under that folder, written from the top of
#              the tree ("gui/form.h")
#   path.h     that one header of ours
#   <std>      the C and C++ standard library: <name> without a dot or slash
#   <windows>  the headers of the Windows API (listed below)
#   <linux>    the headers of Linux alone (listed below: inotify, signalfd...)
#   <packaged> the header-only libraries that Debian packages and the
#              platform-free code may use: CLI11 (CLI/) and nlohmann-json
#   <system>   any other header in angle brackets: the C runtime, POSIX, and
#              the other libraries that Debian packages
#   <any>      anything
# A folder's row applies to its subfolders too, unless they have their own.
# "<folder>+win", "<folder>+posix" and "<folder>+linux" are the rows of that
# folder's *_win, *_posix and *_linux files (name_win.cpp, name_posix.h): the
# platform halves that live beside platform-free code.
set(rows
  "app=app/ gui/ win/ query/ history/ resources/ msldbusr/api.h <std> <windows>"
  "gui=gui/ win/ <std> <windows>"
  "win=win/ <std> <windows>"
  "query=query/ msldbusr/api.h <std>"
  "query+win=query/ msldbusr/api.h win/ <std> <windows>"
  "history=history/ <std>"
  "history+win=history/ win/ <std> <windows>"
  "msldbusr=msldbusr/ win/ <std> <windows>"
  "msldbusr/lockfile=msldbusr/lockfile/ msldbusr/api.h <std>"
  "resources=resources/ <std> <windows>"
  "ldbusers="
  "ldbusers/base=ldbusers/base/ <std>"
  "ldbusers/text=ldbusers/base/ ldbusers/text/ <std>"
  "ldbusers/samba=ldbusers/base/ ldbusers/text/ ldbusers/samba/ <packaged> <std>"
  "ldbusers/tree=ldbusers/base/ ldbusers/text/ ldbusers/samba/ ldbusers/tree/ <packaged> msldbusr/lockfile/ <std>"
  "ldbusers/model=ldbusers/base/ ldbusers/text/ ldbusers/samba/ ldbusers/tree/ ldbusers/model/ <packaged> msldbusr/lockfile/ msldbusr/api.h <std>"
  "ldbusers/formats=ldbusers/base/ ldbusers/text/ ldbusers/samba/ ldbusers/tree/ ldbusers/model/ ldbusers/formats/ <packaged> msldbusr/lockfile/ msldbusr/api.h <std>"
  "ldbusers/modes=ldbusers/base/ ldbusers/text/ ldbusers/samba/ ldbusers/tree/ ldbusers/model/ ldbusers/formats/ ldbusers/modes/ <packaged> msldbusr/lockfile/ msldbusr/api.h <std>"
  "ldbusers/cli=ldbusers/base/ ldbusers/text/ ldbusers/samba/ ldbusers/tree/ ldbusers/model/ ldbusers/formats/ ldbusers/modes/ ldbusers/cli/ <packaged> msldbusr/lockfile/ msldbusr/api.h resources/version.h <std>"
  "ldbusers/posix=ldbusers/base/ ldbusers/text/ ldbusers/samba/ ldbusers/tree/ ldbusers/model/ ldbusers/formats/ ldbusers/modes/ ldbusers/posix/ msldbusr/api.h msldbusr/lockfile/ <std> <packaged> <system>"
  "ldbusers/linux=ldbusers/base/ ldbusers/text/ ldbusers/samba/ ldbusers/tree/ ldbusers/model/ ldbusers/formats/ ldbusers/modes/ ldbusers/posix/ ldbusers/linux/ msldbusr/api.h msldbusr/lockfile/ <std> <packaged> <system> <linux>"
  "ldbusers/windows=ldbusers/base/ ldbusers/text/ ldbusers/samba/ ldbusers/tree/ ldbusers/model/ ldbusers/formats/ ldbusers/modes/ ldbusers/windows/ msldbusr/api.h msldbusr/lockfile/ msldbusr/win_files.h win/ <std> <packaged> <system> <windows>"
  "tools=tools/ msldbusr/lockfile/ win/ <std> <windows>"
  "tests=<any>"
  "fuzz=<any>"
  "bench=<any>")

set(linux_api "^(linux/.*|asm/.*|sys/(inotify|signalfd|epoll|eventfd|timerfd|fanotify|prctl|sysinfo|sendfile|vfs|statfs|personality)\\.h)$")
set(packaged "^(CLI|nlohmann)/")
set(windows_api "^(windows|windef|winbase|winuser|wingdi|winnt|winerror|winnls|winreg|winver|winsock2?|ws2tcpip|oleauto|ole2|olectl|objbase|objidl|unknwn|wtypes|commctrl|commdlg|shellapi|shlobj|shlwapi|shobjidl|psapi|tlhelp32|uxtheme|dwmapi|mmsystem|richedit|sddl|aclapi|lmcons)\\.h$")

# The folders of ours that an include can name: every row's folder's top.
set(ours)
set(folders)
foreach(row ${rows})
  string(REGEX REPLACE "=.*$" "" key "${row}")
  string(REGEX REPLACE "^[^=]*=" "" allowed "${row}")
  string(REPLACE " " ";" allowed "${allowed}")
  set(allow_${key} ${allowed})
  if(NOT key MATCHES "[+]")
    list(APPEND folders ${key})
    string(REGEX REPLACE "/.*$" "" top "${key}")
    list(APPEND ours ${top})
  endif()
endforeach()
list(REMOVE_DUPLICATES ours)
list(JOIN ours "|" ours_regex)
set(ours_regex "^(${ours_regex})/")

# The kind of an included name: "ours", "std", "windows", "system" or
# "stray" (a header of ours not written from the top, or a local file).
function(kind_of name bracket out)
  string(TOLOWER "${name}" lower)
  if(name MATCHES "${ours_regex}")
    set(k ours)
  elseif(NOT bracket)
    set(k stray)
  elseif(NOT name MATCHES "[./]")
    set(k std)
  elseif(lower MATCHES "${windows_api}")
    set(k windows)
  elseif(name MATCHES "${linux_api}")
    set(k linux)
  elseif(name MATCHES "${packaged}")
    set(k packaged)
  else()
    set(k system)
  endif()
  set(${out} ${k} PARENT_SCOPE)
endfunction()

function(allowed_by list name kind out)
  set(ok FALSE)
  foreach(a ${list})
    if(a STREQUAL "<any>" OR a STREQUAL "<${kind}>")
      set(ok TRUE)
    elseif(kind STREQUAL "ours")
      if(a MATCHES "/$")
        string(LENGTH "${a}" n)
        string(SUBSTRING "${name}" 0 ${n} head)
        if(head STREQUAL a)
          set(ok TRUE)
        endif()
      elseif(name STREQUAL a)
        set(ok TRUE)
      endif()
    endif()
  endforeach()
  set(${out} ${ok} PARENT_SCOPE)
endfunction()

set(broken 0)
set(checked 0)

# Every folder of code has a row: a new folder gets one before its first file.
file(GLOB tops RELATIVE ${ROOT} ${ROOT}/*)
foreach(top ${tops})
  if(NOT IS_DIRECTORY ${ROOT}/${top} OR top MATCHES "^(\\.|build)")
    continue()
  endif()
  list(FIND ours ${top} at)
  if(at GREATER -1)
    continue()
  endif()
  file(GLOB_RECURSE code ${ROOT}/${top}/*.h ${ROOT}/${top}/*.hpp ${ROOT}/${top}/*.c
       ${ROOT}/${top}/*.cpp ${ROOT}/${top}/*.cc ${ROOT}/${top}/*.rc)
  if(code)
    message(NOTICE "${top}/: holds code but has no row in the layout table")
    math(EXPR broken "${broken} + 1")
  endif()
endforeach()

foreach(folder ${folders})
  if(NOT IS_DIRECTORY ${ROOT}/${folder})
    message(NOTICE "${folder}/: no such folder under ${ROOT}")
    math(EXPR broken "${broken} + 1")
  endif()
endforeach()

file(GLOB_RECURSE files RELATIVE ${ROOT}
     ${ROOT}/*.h ${ROOT}/*.hpp ${ROOT}/*.c ${ROOT}/*.cpp ${ROOT}/*.cc ${ROOT}/*.rc)
foreach(rel ${files})
  # The row of the file: its deepest folder that has one.
  set(row "")
  foreach(folder ${folders})
    string(LENGTH "${folder}/" n)
    string(SUBSTRING "${rel}" 0 ${n} head)
    string(LENGTH "${row}" have)
    if(head STREQUAL "${folder}/" AND n GREATER have)
      set(row ${folder})
    endif()
  endforeach()
  if(row STREQUAL "")
    continue() # outside every row's folder: a build tree, or the top's own files
  endif()
  get_filename_component(base ${rel} NAME_WE)
  set(label "${row}/")
  set(half "")
  if(base MATCHES "_(win|posix|linux)$")
    set(half ${CMAKE_MATCH_1})
  endif()
  if(half AND DEFINED allow_${row}+${half})
    set(allowed ${allow_${row}+${half}})
    set(label "${row}/*_${half}")
  else()
    set(allowed ${allow_${row}})
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS ${ROOT}/${rel} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"].*$" "\\1;\\2" parts "${line}")
    list(GET parts 0 open)
    list(GET parts 1 name)
    if(open STREQUAL "<")
      set(bracket TRUE)
    else()
      set(bracket FALSE)
    endif()
    kind_of("${name}" ${bracket} kind)
    allowed_by("${allowed}" "${name}" ${kind} ok)
    if(NOT ok)
      message(NOTICE "${rel}: includes ${name}, which ${label} may not")
      math(EXPR broken "${broken} + 1")
    endif()
  endforeach()
endforeach()

if(broken GREATER 0)
  message(FATAL_ERROR "include_check: ${broken} include(s) or folder(s) break the layering")
endif()
message(STATUS "include_check: ${checked} files kept their layering")
