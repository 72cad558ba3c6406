#!/usr/bin/env bash
# The test command: installs what is missing, builds the three trees and runs
# every test - natively (ASan/UBSan, fuzzers for a bounded time) and under Wine
# on a virtual display. The i686 release build is built and linked only.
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

echo "== Windows tests under Wine"
# The display first: a prefix made without one cannot create windows later.
quillmor_display
quillmor_wine_prefix "$build/x86_64/wineprefix"
quillmor_wineserver
(cd "$build/x86_64" && ctest --output-on-failure -j "$(nproc)") || status=1

exit $status
