#!/usr/bin/env bash
# Start-up benchmark: quillmor.exe against two yardsticks, a minimal Win32
# program that only opens one window and the floor, plain_window.exe: the
# same window as quillmor.exe's made with direct Win32 calls and the start-up
# work that the program must do, nothing more (its opening comment says what
# that is). Side by side under Wine in rotating rounds, for both Windows
# builds: the i686 release build under Wine's 32-bit loader (through
# qemu-i386 where the machine hands 32-bit programs to it) and the x86_64 build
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
# Measured on an 8-core machine loaded by other builds and tests (load 5 to
# 16), 31 rounds, both builds in one run:
#   x86_64 quillmor / floor: time 1.06 (the rounds' ratios: median 1.06,
#          quartiles 0.98 to 1.12; fastest quarters 1.02), requests 3,034 /
#          3,012 = 1.007;
#   i686   under qemu: time 0.96 (rounds 1.00, quartiles 0.88 to 1.13;
#          fastest quarters 1.00), requests 3,095 / 3,047 = 1.016 (the
#          prefix's own start-up, wineboot and the desktop, fell into the
#          program's count: 3,053 / 3,049 in most runs);
#   before: quillmor / the plain window that was no floor 0.94 to 0.99 in
#   time under the same load, requests 3,188 / 3,096 = 1.030, and against
#   this floor 0.97 in time (rounds 0.98, quartiles 0.88 to 1.12) and 1.058
#   in requests;
#   peak working set 1.00 times the floor, 1.25 times the minimal window;
#   i686 quillmor.exe 230,400 bytes (229,888 before).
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
