#!/usr/bin/env bash
# Start-up benchmark: quillmor.exe against two yardsticks, a minimal Win32
# program that only opens one window and plain_window.exe, the same window
# as quillmor.exe's made with direct Win32 calls and the same start-up work,
# side by side under Wine in rotating rounds, for both
# Windows builds: the i686 release build under Wine's 32-bit loader and the
# x86_64 build under wine64, each in a prefix of the benchmark's own (their
# Windows directories hold a msldbusr.dll of their own bitness). Prints, for
# each build, the ratios of their times from process start to the window
# shown and idle and of their peak working sets, and beside the times the
# count of requests to the Wine server that requests.sh makes; then the size
# of the i686 release quillmor.exe.
# Goals: start-up within 1.1 times the plain window; i686 quillmor.exe at
# most 256 KiB (tests/release checks the size in the win32 zip).
# Measured on an 8-core machine, 20 to 30 rounds:
#   i686   quillmor / plain window 1.02 to 1.04 (1.12 to 1.21 while every
#          control was bound through comctl32's subclass and a window
#          property: Wine asks its server for a property on every message,
#          about 800 more round trips than the plain window's start-up),
#          quillmor / minimal window 1.5 to 1.6;
#   x86_64 quillmor / plain window 1.00 (1.13 before), minimal window 1.6 to 1.7;
#   peak working set 1.00 times the plain window, 1.25 times the minimal one;
#   i686 quillmor.exe 231,936 bytes (300,544 to 301,056 before its own
#   exception type kept the run-time library's reference-counted string out).
#
#   bench/startup/run.sh [rounds] [i686|x86_64 ...]   (default 10, both)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${QUILLMOR_BUILD_ROOT:-$root/build}
rounds=${1:-10}
shift || true
trees=("$@")
((${#trees[@]})) || trees=(i686 x86_64)

. "$root/scripts/winenv.sh"
trap quillmor_wine_cleanup EXIT
quillmor_display
. "$root/bench/startup/requests_lib.sh"

for tree in "${trees[@]}"; do
  dir="$build/$tree"
  [ -f "$dir/CMakeCache.txt" ] || "$root/scripts/build.sh" "$tree" >/dev/null
  cmake --build "$dir" --target quillmor msldbusr minimal_window plain_window startup_bench -j "${QUILLMOR_JOBS:-2}" >/dev/null
  wine=$WINE64
  [ "$tree" = i686 ] && wine=$WINE32
  quillmor_wine_prefix "$build/bench-startup/wineprefix-$tree"
  quillmor_wineserver
  # quillmor.exe opens its window only with a library in the Windows directory.
  cp "$dir/bin/msldbusr.dll" "$WINEPREFIX/drive_c/windows/msldbusr.dll"
  echo "== $tree"
  "$wine" "$dir/bin/startup_bench.exe" "$rounds" "$dir/bin/quillmor.exe" "$dir/bin/minimal_window.exe" \
    "$dir/bin/plain_window.exe"
  # Beside the times, the same start-up in requests to the Wine server,
  # which the machine's load does not move (requests.sh).
  q=$(startup_requests "$wine" "$dir/bin/quillmor.exe" QuillmorForm) || exit 1
  p=$(startup_requests "$wine" "$dir/bin/plain_window.exe" PlainMain) || exit 1
  awk -v q="${q%% *}" -v p="${p%% *}" 'BEGIN {
    printf "requests to the Wine server: quillmor %d, plain Win32 %d\n  ratio quillmor / plain Win32: %.3f\n", q, p, q / p }'
done

[ -f "$build/i686/bin/quillmor.exe" ] || exit 0
size=$(stat -c %s "$build/i686/bin/quillmor.exe")
awk -v s="$size" 'BEGIN { printf "i686 quillmor.exe: %d bytes (%.1f KiB; goal at most 256 KiB)\n", s, s / 1024 }'
