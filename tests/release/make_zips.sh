#!/usr/bin/env bash
# Packs a Windows tree's release zip into OUT, checks what it holds and
# unpacks it beside it. usage: make_zips.sh TREE win32|win64 OUT VERSION
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tree=$1 plat=$2 out=$3 version=$4
rm -rf "$out/$plat" "$out/unpacked-$plat" && mkdir -p "$out"
(cd "$tree" && cmake --build . --target quillmor msldbusr ldbusers >/dev/null && cpack -G ZIP -B "$out/$plat" >/dev/null)
zip=$(ls "$out/$plat"/quillmor-"$version"-"$plat".zip)
python3 "$here/pe_check.py" "$zip" "$plat" "$version"
mkdir -p "$out/unpacked-$plat"
(cd "$out/unpacked-$plat" && unzip -q "$zip")
