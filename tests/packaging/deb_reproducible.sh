#!/usr/bin/env bash
# The package builds byte-identical twice: a second build of the same tree,
# in another folder at another time, gives the same bytes as the first
# (SOURCE_DATE_EPOCH from debian/changelog, Debian's build-path mapping).
# usage: deb_reproducible.sh FIRST_BUILD_DIR OUT
set -euo pipefail
first=$1 out=$2
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$out" && mkdir -p "$out"
"$source_dir/packaging/build-deb.sh" "$out" >/dev/null
status=0
for deb in "$first"/*.deb; do
  again="$out/$(basename "$deb")"
  a=$(sha256sum <"$deb" | cut -d' ' -f1) b=$(sha256sum <"$again" | cut -d' ' -f1)
  echo "$(basename "$deb"): $a (first build), $b (second build)"
  [ "$a" = "$b" ] || { echo "FAIL: $(basename "$deb") differs between two builds"; status=1; }
done
exit $status
