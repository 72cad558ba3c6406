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
for tree in x86_64 i686; do
  echo "== Windows tests under Wine: $tree"
  quillmor_wine_prefix "$build/$tree/wineprefix"
  quillmor_wineserver
  (cd "$build/$tree" && ctest --output-on-failure -j "$(nproc)") || status=1
done

exit $status
