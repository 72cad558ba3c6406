#!/usr/bin/env bash
# ldbusers on a whole file server: `ldbusers -r --count` against find on a
# generated tree of 100,000 files in 5,000 folders (200 databases, 50 in use
# with 16 users held each), with peak memory on that tree and on one a tenth
# its size; then the CPU time of a minute of `ldbusers --watch -r`, start
# included, and of its steady looks, beside what reading every process's
# open files once costs; each goal printed with PASS or FAIL. The Linux
# release build (GNU toolchain, build/linux).
#
#   bench/ldbusers/tree.sh [rounds [watch-seconds]]      (default 9 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${QUILLMOR_BUILD_ROOT:-$root/build}
jobs=${QUILLMOR_JOBS:-2}
linux="$build/linux"
[ -f "$linux/CMakeCache.txt" ] ||
  cmake -S "$root" -B "$linux" -G "Unix Makefiles" -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
        -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
cmake "$linux" >/dev/null
cmake --build "$linux" -j "$jobs" --target ldbusers ldbusers_testhold ldbusers_tree_bench >/dev/null
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
QUILLMOR_TEST_TMP="$out" "$linux/bin/ldbusers_tree_bench" "${1:-9}" "${2:-60}"
