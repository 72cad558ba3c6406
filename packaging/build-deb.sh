#!/usr/bin/env bash
# Builds the Debian package of ldbusers as Debian builds packages: a copy of
# the tree's files (those git knows, as they are in the work tree, with
# debian/ at its top) in OUT/src/ldbusers-VERSION, where `dpkg-buildpackage
# -b` runs debhelper's dh sequence (debian/rules); dpkg-buildpackage writes
# its results beside the folder it builds in, so they stay under OUT. Prints
# the paths of the two packages, OUT/ldbusers_VERSION-1_ARCH.deb and its
# -dbgsym package, one a line.
#   --version=V  build version V instead of project(VERSION): the copy's
#                project(VERSION) and a changelog entry of V-1 say it (for
#                the upgrade test; a release never uses it).
# QUILLMOR_JOBS: the build's jobs (default: the core count).
# usage: build-deb.sh [--version=V] OUT
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
fail() { echo "build-deb: $*" >&2; exit 1; }
version=""
case ${1:-} in --version=*) version=${1#--version=}; shift ;; esac
[ $# = 1 ] || fail "usage: build-deb.sh [--version=V] OUT"
mkdir -p "$1"
out=$(cd "$1" && pwd)
for tool in dpkg-buildpackage dh git; do
  command -v "$tool" >/dev/null || fail "no $tool (scripts/deps.sh installs it)"
done

project_version=$(sed -n 's/^project(Quillmor VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
[ -n "$project_version" ] || fail "no project(VERSION) in $root/CMakeLists.txt"
[ -n "$version" ] || version=$project_version
[[ $version =~ ^[0-9]+(\.[0-9]+)*$ ]] || fail "'$version' is no version"

src="$out/src/ldbusers-$version"
rm -rf "$out/src" && mkdir -p "$src"
# The tree's files as the work tree has them (a file deleted there is left out).
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf -) | tar -C "$src" -xf -

if [ "$version" != "$project_version" ]; then
  sed -i "s/^project(Quillmor VERSION $project_version /project(Quillmor VERSION $version /" "$src/CMakeLists.txt"
  date=$(cd "$src" && dpkg-parsechangelog -SDate)
  maintainer=$(sed -n 's/^Maintainer: //p' "$src/debian/control")
  { printf 'ldbusers (%s-1) bookworm; urgency=medium\n\n  * Version %s, built for a test of the upgrade.\n\n -- %s  %s\n\n' \
      "$version" "$version" "$maintainer" "$date"
    cat "$root/debian/changelog"; } >"$src/debian/changelog"
fi

# Every file of the copy dated as the changelog's entry (SOURCE_DATE_EPOCH,
# as dpkg-buildpackage sets it), so that the package does not depend on when
# the tree was checked out or edited: two builds give the same bytes.
epoch=$(cd "$src" && dpkg-parsechangelog -STimestamp)
find "$src" -exec touch -h -d "@$epoch" {} +

jobs=${QUILLMOR_JOBS:-$(nproc)}
# No signature: the packages are for this project's own servers.
if ! (cd "$src" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -b -us -uc) >"$out/build.log" 2>&1; then
  tail -n 20 "$out/build.log" >&2
  fail "dpkg-buildpackage failed (all of it in $out/build.log)"
fi
arch=$(dpkg --print-architecture)
for name in ldbusers ldbusers-dbgsym; do
  deb="$out/src/${name}_${version}-1_${arch}.deb"
  [ -f "$deb" ] || fail "dpkg-buildpackage made no $(basename "$deb")"
  mv "$deb" "$out/"
  echo "$out/$(basename "$deb")"
done
