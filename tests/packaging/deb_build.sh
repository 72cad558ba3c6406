#!/usr/bin/env bash
# Builds the Debian package as a release does (packaging/build-deb.sh:
# dpkg-buildpackage and debhelper), into OUT/release, and a second build of a
# higher version into OUT/upgrade, for the tests that install, upgrade and
# purge it.
# usage: deb_build.sh VERSION OUT
set -euo pipefail
version=$1 out=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
for tool in dpkg-buildpackage dh; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool (scripts/deps.sh installs it)"; exit 77; }
done
rm -rf "$out" && mkdir -p "$out"
"$source_dir/packaging/build-deb.sh" "$out/release"
"$source_dir/packaging/build-deb.sh" --version="$version.1" "$out/upgrade"
ls -l "$out"/release/*.deb "$out"/upgrade/*.deb
