#!/usr/bin/env bash
# Configures and builds the three trees: build/native, build/x86_64, build/i686.
# Usage: scripts/build.sh [native|x86_64|i686 ...]   (default: all three)
# QUILLMOR_BUILD_ROOT puts the trees elsewhere than build/ (one per developer);
# QUILLMOR_TARGETS builds only those targets.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${QUILLMOR_JOBS:-$(nproc)}
targets=("$@")
((${#targets[@]})) || targets=(native x86_64 i686)

for t in "${targets[@]}"; do
  dir="${QUILLMOR_BUILD_ROOT:-$root/build}/$t"
  case "$t" in
    native)
      args=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
            -DQUILLMOR_SANITIZE=ON -DQUILLMOR_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    x86_64|i686)
      args=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$t.cmake" -DCMAKE_BUILD_TYPE=MinSizeRel) ;;
    *) echo "build.sh: unknown build '$t'" >&2; exit 2 ;;
  esac
  [ -f "$dir/CMakeCache.txt" ] || cmake -S "$root" -B "$dir" -G "Unix Makefiles" "${args[@]}"
  if [ -n "${QUILLMOR_TARGETS:-}" ]; then
    # shellcheck disable=SC2086
    cmake --build "$dir" -j "$jobs" --target $QUILLMOR_TARGETS
  else
    cmake --build "$dir" -j "$jobs"
  fi
done
