#!/usr/bin/env bash
# Builds the release and writes the two zips and the Linux tarball into dist/:
#   quillmor-VERSION-win32.zip (i686), quillmor-VERSION-win64.zip (x86_64) and
#   quillmor-VERSION-linux-x86_64.tar.gz (ldbusers and its man page, built with
#   the GNU toolchain in build/linux, without sanitizers).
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
linux="$build/linux"
[ -f "$linux/CMakeCache.txt" ] ||
  cmake -S "$root" -B "$linux" -G "Unix Makefiles" -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
        -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
cmake --build "$linux" -j "${QUILLMOR_JOBS:-$(nproc)}" --target ldbusers >/dev/null
(cd "$linux" && cpack -G TGZ >/dev/null)
cp "$linux"/package/quillmor-*-linux-*.tar.gz "$root/dist/"
ls -l "$root/dist"/quillmor-*.zip "$root/dist"/quillmor-*-linux-*.tar.gz
