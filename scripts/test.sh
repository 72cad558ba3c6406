#!/usr/bin/env bash
# The test command: installs what is missing, builds the three trees and runs
# every test - natively (ASan/UBSan, fuzzers for a bounded time) and under Wine
# on a virtual display: the x86_64 tree under wine64, the i686 tree (the
# release build) under Wine's 32-bit loader, each in a prefix of its own.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLMOR_BUILD_ROOT:-$root/build}
"$root/scripts/deps.sh"
"$root/scripts/build.sh" native x86_64 i686

. "$root/scripts/winenv.sh"
trap quillmor_wine_cleanup EXIT

status=0
echo "== native tests"
(cd "$build/native" && ctest --output-on-failure -j "$(nproc)") || status=1

# The display first: a prefix made without one cannot create windows later.
quillmor_display
# A machine whose kernel runs no 32-bit programs cannot start Wine's 32-bit
# loader: there the i686 tree is built and checked without running it, and
# the one x86_64 test that starts an i686 program says it was skipped.
if quillmor_runs_32bit; then
  unset QUILLMOR_NO_32BIT
else
  export QUILLMOR_NO_32BIT="$WINE32 --version: $("$WINE32" --version 2>&1 | head -n 1)"
  echo "test: this machine runs no 32-bit programs ($QUILLMOR_NO_32BIT);" \
       "the i686 tree's programs cannot be run here" >&2
fi
for tree in x86_64 i686; do
  echo "== Windows tests under Wine: $tree"
  quillmor_wine_prefix "$build/$tree/wineprefix"
  quillmor_wineserver
  only=()
  if [ "$tree" = i686 ] && [ -n "${QUILLMOR_NO_32BIT:-}" ]; then
    echo "== i686: only the checks that run none of its programs (include check, release zip)"
    only=(-R '^(include_check|include_check_catches|release_zip)$')
  fi
  (cd "$build/$tree" && ctest --output-on-failure -j "$(nproc)" "${only[@]}") || status=1
done

exit $status
