#!/usr/bin/env bash
# Packs both Windows trees into OUT, unpacks each zip beside it and checks
# what it holds. usage: make_zips.sh X86_64_TREE I686_TREE OUT
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
x64=$1 x86=$2 out=$3
rm -rf "$out" && mkdir -p "$out"
if [ ! -f "$x86/CMakeCache.txt" ]; then
  echo "the i686 tree $x86 is not built (scripts/build.sh i686)" >&2
  exit 1
fi
status=0
for pair in "$x86:win32" "$x64:win64"; do
  tree=${pair%:*} plat=${pair#*:}
  (cd "$tree" && cmake --build . --target quillmor msldbusr >/dev/null && cpack -G ZIP -B "$out/$plat" >/dev/null)
  zip=$(ls "$out/$plat"/quillmor-*-"$plat".zip)
  python3 "$here/pe_check.py" "$zip" "$plat" || status=1
  mkdir -p "$out/unpacked-$plat"
  (cd "$out/unpacked-$plat" && unzip -q "$zip")
done
exit $status
