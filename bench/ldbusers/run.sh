#!/usr/bin/env bash
# ldbusers benchmark: `ldbusers --connected` on a 255-record lock file with 0,
# 16 and 255 users connected (held by a client in another process), the
# Linux release build (GNU toolchain, build/linux) against both Windows
# builds under Wine (x86_64 under wine64, i686 under Wine's 32-bit loader).
# For each: one reading in process (the library's reading and the lock
# tests) and one whole run of the program, medians, with the lock calls of
# one reading; then the ratios Windows / Linux. On Linux, run as root, each
# level also shows the cost of counting the open handles of the database
# and its lock file (every process's descriptors) beside the reading alone.
#
#   bench/ldbusers/run.sh [rounds]      (default 200)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${QUILLMOR_BUILD_ROOT:-$root/build}
rounds=${1:-200}
jobs=${QUILLMOR_JOBS:-2}
targets=(ldbusers ldbusers_bench ldbusers_testhold)

. "$root/scripts/winenv.sh"
trap quillmor_wine_cleanup EXIT

linux="$build/linux"
[ -f "$linux/CMakeCache.txt" ] ||
  cmake -S "$root" -B "$linux" -G "Unix Makefiles" -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
        -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
cmake "$linux" >/dev/null # picks up new folders under tests/ and bench/
cmake --build "$linux" -j "$jobs" --target "${targets[@]}" >/dev/null
out=$(mktemp -d)
echo "== linux (native, F_OFD_GETLK)"
QUILLMOR_TEST_TMP="$out" "$linux/bin/ldbusers_bench" "$rounds" | tee "$out/linux.txt" | grep -v '^RESULT'

quillmor_display
for tree in x86_64 i686; do
  dir="$build/$tree"
  [ -f "$dir/CMakeCache.txt" ] || "$root/scripts/build.sh" "$tree" >/dev/null
  cmake "$dir" >/dev/null
  cmake --build "$dir" -j "$jobs" --target "${targets[@]}" >/dev/null
  wine=$WINE64
  [ "$tree" = i686 ] && wine=$WINE32
  quillmor_wine_prefix "$dir/wineprefix"
  quillmor_wineserver
  echo "== $tree (Windows build under Wine, LockFileEx)"
  mkdir -p "$out/$tree"
  (cd "$out/$tree" && "$wine" "$dir/bin/ldbusers_bench.exe" "$rounds") | tr -d '\r' |
    tee "$out/$tree.txt" | grep -v '^RESULT'
done

echo "== ratios (Windows build under Wine / Linux)"
for tree in x86_64 i686; do
  awk -v tree="$tree" '
    FNR == 1 { file++ }
    /^RESULT/ {
      for (i = 2; i <= NF; i++) { split($i, kv, "="); v[file, kv[1]] = kv[2] }
      users = v[file, "users"]
      if (file == 1) { lr[users] = v[1, "reading_us"]; lu[users] = v[1, "run_ms"]; lc[users] = v[1, "lock_calls"] }
      else printf "%-6s users %3d: reading x%.1f, whole run x%.1f, lock calls %d against %d\n", tree, users,
                  v[2, "reading_us"] / lr[users], v[2, "run_ms"] / lu[users], v[2, "lock_calls"], lc[users]
    }' "$out/linux.txt" "$out/$tree.txt"
done
rm -rf "$out"
