#!/usr/bin/env bash
# Start-up benchmark: quillmor.exe against two yardsticks, a minimal Win32
# program that only opens one window and the floor, plain_window.exe: the
# same window as quillmor.exe's made with direct Win32 calls and the start-up
# work that the program must do, nothing more (its opening comment says what
# that is). Side by side under Wine in rotating rounds, for both Windows
# builds: the i686 release build under Wine's 32-bit loader (through
# qemu-i386 where the kernel runs no 32-bit programs) and the x86_64 build
# under wine64, each in a prefix of the benchmark's own, whose Windows
# directory holds a msldbusr.dll of its bitness and a history of ten
# databases. Prints, for each build, the ratios of their times from process
# start to the window shown and idle (medians, and the quartiles of the
# rounds' own ratios) and of their peak working sets; beside the times the
# requests to the Wine server that requests.sh counts, their ratio and the
# kinds in which the program and the floor differ; then the size of the i686
# release quillmor.exe.
# Goals: start-up within 1.1 times the floor's time and 1.05 times its
# requests; i686 quillmor.exe at most 256 KiB (tests/release checks the size
# in the win32 zip).
# Measured (issue 33) on an 8-core machine loaded by other builds (load 8 to
# 16), in one run:
#   x86_64 quillmor / floor: time RATIO_X64, requests 3,051 / 3,045 = 1.002;
#   i686   quillmor / floor: time RATIO_I686, requests 3,085 / 3,079 = 1.002;
#   before: x86_64 time 0.94 to 0.99 against a plain window that was no
#   floor (1.07 on a quiet machine, 1.20 to 1.27 against a direct window),
#   requests 3,179 / 3,113 = 1.021;
#   peak working set 1.00 times the floor, 1.25 times the minimal window;
#   i686 quillmor.exe SIZE bytes.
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
kept=$(mktemp -d)
trap 'rm -rf "$kept"; quillmor_wine_cleanup' EXIT
quillmor_display
. "$root/bench/startup/requests_lib.sh"
[[ " ${trees[*]} " != *" i686 "* ]] || quillmor_enable_32bit

for tree in "${trees[@]}"; do
  dir="$build/$tree"
  [ -f "$dir/CMakeCache.txt" ] || "$root/scripts/build.sh" "$tree" >/dev/null
  cmake --build "$dir" --target quillmor msldbusr minimal_window plain_window startup_bench -j "${QUILLMOR_JOBS:-2}" >/dev/null
  wine=$WINE64
  [ "$tree" = i686 ] && wine=$WINE32
  quillmor_wine_prefix "$build/bench-startup/wineprefix-$tree"
  quillmor_wineserver
  startup_windows_directory "$dir/bin/msldbusr.dll"
  echo "== $tree"
  "$wine" "$dir/bin/startup_bench.exe" "$rounds" "$dir/bin/quillmor.exe" "$dir/bin/minimal_window.exe" \
    "$dir/bin/plain_window.exe"
  # Beside the times, the same start-up in requests to the Wine server,
  # which the machine's load does not move (requests.sh).
  q=$(startup_requests "$wine" "$dir/bin/quillmor.exe" QuillmorForm "$kept/quillmor") || exit 1
  p=$(startup_requests "$wine" "$dir/bin/plain_window.exe" PlainMain "$kept/floor") || exit 1
  awk -v q="${q%% *}" -v p="${p%% *}" 'BEGIN {
    printf "requests to the Wine server: quillmor %d, floor %d\n  ratio quillmor / floor: %.3f (goal: at most 1.05)\n", q, p, q / p }'
  echo "  the kinds of request that differ (quillmor - floor):"
  startup_kinds_differ "$kept/quillmor" "$kept/floor" quillmor floor | sed 's/^/   /'
done

[ -f "$build/i686/bin/quillmor.exe" ] || exit 0
size=$(stat -c %s "$build/i686/bin/quillmor.exe")
awk -v s="$size" 'BEGIN { printf "i686 quillmor.exe: %d bytes (%.1f KiB; goal at most 256 KiB)\n", s, s / 1024 }'
