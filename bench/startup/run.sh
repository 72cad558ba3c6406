#!/usr/bin/env bash
# Start-up benchmark: quillmor.exe against a minimal Win32 program that only
# opens one window, side by side under Wine in alternating rounds, for both
# Windows builds: the i686 release build under Wine's 32-bit loader and the
# x86_64 build under wine64, each in a prefix of the benchmark's own (their
# Windows directories hold a msldbusr.dll of their own bitness). Prints, for
# each build, the ratio of their times from process start to the window
# shown and idle and of their peak working sets; then the size of the i686
# release quillmor.exe.
# Goals: start-up ratio under 1.3; i686 quillmor.exe under 512 KiB.
#
#   bench/startup/run.sh [rounds]      (default 10)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${QUILLMOR_BUILD_ROOT:-$root/build}
rounds=${1:-10}

. "$root/scripts/winenv.sh"
trap quillmor_wine_cleanup EXIT
quillmor_display

for tree in i686 x86_64; do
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
done

size=$(stat -c %s "$build/i686/bin/quillmor.exe")
awk -v s="$size" 'BEGIN { printf "i686 quillmor.exe: %d bytes (%.1f KiB; goal under 512 KiB)\n", s, s / 1024 }'
