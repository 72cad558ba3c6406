#!/usr/bin/env bash
# Builds the release and writes the two zips into dist/:
#   quillmor-1.0-win32.zip (i686) and quillmor-1.0-win64.zip (x86_64).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLMOR_BUILD_ROOT:-$root/build}
"$root/scripts/deps.sh"
"$root/scripts/build.sh" i686 x86_64
mkdir -p "$root/dist"
for t in i686 x86_64; do
  (cd "$build/$t" && cpack -G ZIP >/dev/null)
  cp "$build/$t"/package/quillmor-*.zip "$root/dist/"
done
ls -l "$root/dist"/quillmor-*.zip
