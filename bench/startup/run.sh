#!/usr/bin/env bash
# Start-up benchmark: quillmor.exe against a minimal Win32 program that only
# opens one window, side by side under Wine in a prefix of the benchmark's
# own, in alternating rounds. Prints the ratio of their times from process
# start to the window shown and idle and of their peak working sets, and the
# size of the i686 release quillmor.exe (built when missing).
# Goals: start-up ratio under 1.3; i686 quillmor.exe under 512 KiB.
#
#   bench/startup/run.sh [rounds]      (default 10)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${QUILLMOR_BUILD_ROOT:-$root/build}
rounds=${1:-10}
x64="$build/x86_64"

[ -f "$x64/CMakeCache.txt" ] || "$root/scripts/build.sh" x86_64
cmake --build "$x64" --target quillmor minimal_window startup_bench -j "${QUILLMOR_JOBS:-2}" >/dev/null

. "$root/scripts/winenv.sh"
trap quillmor_wine_cleanup EXIT
quillmor_wine_prefix "$build/bench-startup/wineprefix"
quillmor_display
quillmor_wineserver

# quillmor.exe opens its window only with a library in the Windows directory:
# our own msldbusr.dll when it is built, else the test double.
windir="$WINEPREFIX/drive_c/windows"
if cmake --build "$x64" --target msldbusr -j 2 >/dev/null 2>&1 && [ -f "$x64/bin/msldbusr.dll" ]; then
  cp "$x64/bin/msldbusr.dll" "$windir/msldbusr.dll"; lib="our msldbusr.dll"
else
  cmake --build "$x64" --target double_getusers >/dev/null
  cp "$x64/doubles/getusers/msldbusr.dll" "$windir/msldbusr.dll"; lib="the test double"
fi
echo "library in the Windows directory: $lib"

"$WINE64" "$x64/bin/startup_bench.exe" "$rounds" "$x64/bin/quillmor.exe" "$x64/bin/minimal_window.exe"

i686="$build/i686"
[ -f "$i686/CMakeCache.txt" ] || "$root/scripts/build.sh" i686 >/dev/null
cmake --build "$i686" --target quillmor -j "${QUILLMOR_JOBS:-2}" >/dev/null
size=$(stat -c %s "$i686/bin/quillmor.exe")
awk -v s="$size" 'BEGIN { printf "i686 quillmor.exe: %d bytes (%.1f KiB; goal under 512 KiB)\n", s, s / 1024 }'
