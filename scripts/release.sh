#!/usr/bin/env bash
# Builds the release and writes the two zips, the Linux tarball and the
# Debian package into dist/:
#   quillmor-VERSION-win32.zip (i686), quillmor-VERSION-win64.zip (x86_64),
#   quillmor-VERSION-linux-x86_64.tar.gz (ldbusers and its man page, built with
#   the GNU toolchain in build/linux, without sanitizers, with Debian's
#   hardening flags, libstdc++ linked in so that it runs on any glibc system)
#   and ldbusers_VERSION-1_amd64.deb with its -dbgsym package, built by
#   debhelper from debian/ (packaging/build-deb.sh), libstdc++ shared, which
#   lintian must pass with no tag but the overrides.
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
# Debian's build flags (stack protector, fortified functions, read-only
# relocations bound at once), as a package built by Debian's tools has them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$root" -B "$linux" -G "Unix Makefiles" -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
      -DCMAKE_BUILD_TYPE=MinSizeRel -DQUILLMOR_SANITIZE=OFF \
      -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$linux" -j "${QUILLMOR_JOBS:-$(nproc)}" --target ldbusers >/dev/null
(cd "$linux" && cpack -G TGZ >/dev/null)
cp "$linux"/package/quillmor-*-linux-*.tar.gz "$root/dist/"
debs=$("$root/packaging/build-deb.sh" "$build/deb")
for deb in $debs; do cp "$deb" "$root/dist/"; done
deb="$root/dist/$(basename "$(head -n 1 <<<"$debs")")"
# Every tag lintian gives, pedantic and informational ones too, fails the
# release, but those overridden (debian/ldbusers.lintian-overrides, each
# with its reason).
lintian --pedantic -I -E --fail-on error,warning,info,pedantic,experimental $debs
ls -l "$root/dist"/quillmor-*.zip "$root/dist"/quillmor-*-linux-*.tar.gz "$root/dist"/ldbusers*.deb
