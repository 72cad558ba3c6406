#!/usr/bin/env bash
# Start-up counted in requests to the Wine server, a yardstick that the
# machine's load does not move (run.sh's times move by 0.1 and more between
# runs on a busy machine): quillmor.exe and plain_window.exe, the same window
# made with direct Win32 calls, each started once under a fresh server that
# traces every request (WINEDEBUG=+server). Counted are the requests of the
# program's GUI thread (the one that creates its windows) from its start to
# its first look for a message that finds none, and among them the look-ups
# of window properties, which Wine sends to its server every time. Both
# Windows builds, in the start-up benchmark's prefixes.
# Goal: quillmor at most 1.03 times the plain window's requests.
# Measured x86_64: quillmor 3,179 requests against the plain window's 3,113,
# 1.02 times, 58 property look-ups against its 61 (3,282, 1.05 times, while
# every layout placed each control again and every control made was moved
# into its tab order; 1.30 times and 875 look-ups while every control was
# bound through comctl32's subclass and a window property).
#
#   bench/startup/requests.sh [i686|x86_64 ...]   (default: both)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${QUILLMOR_BUILD_ROOT:-$root/build}

. "$root/scripts/winenv.sh"
trap quillmor_wine_cleanup EXIT
quillmor_display

. "$root/bench/startup/requests_lib.sh"

trees=("$@")
((${#trees[@]})) || trees=(i686 x86_64)
for tree in "${trees[@]}"; do
  dir="$build/$tree"
  [ -f "$dir/CMakeCache.txt" ] || "$root/scripts/build.sh" "$tree" >/dev/null
  cmake --build "$dir" --target quillmor msldbusr plain_window -j "${QUILLMOR_JOBS:-2}" >/dev/null
  wine=$WINE64
  [ "$tree" = i686 ] && wine=$WINE32
  quillmor_wine_prefix "$build/bench-startup/wineprefix-$tree"
  # quillmor.exe opens its window only with a library in the Windows directory.
  cp "$dir/bin/msldbusr.dll" "$WINEPREFIX/drive_c/windows/msldbusr.dll"
  echo "== $tree"
  counts=""
  for exe in quillmor plain_window; do
    class=QuillmorForm
    [ "$exe" = plain_window ] && class=PlainMain
    result=$(startup_requests "$wine" "$dir/bin/$exe.exe" "$class") || exit 1
    read -r requests properties <<<"$result"
    printf '%-13s %6d requests, %4d window-property look-ups\n' "$exe" "$requests" "$properties"
    counts="$counts $requests"
  done
  awk -v counts="$counts" 'BEGIN { split(counts, n, " ");
    printf "  ratio quillmor / plain Win32: %.3f (goal: at most 1.03)\n", n[1] / n[2] }'
done
