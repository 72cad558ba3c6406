#!/usr/bin/env bash
# Makes the Debian package of ldbusers from a built Linux tree:
#   OUT/ldbusers_VERSION-1_ARCH.deb
# with /usr/bin/ldbusers (stripped), its man page gzipped, the copyright and
# changelog.Debian.gz, the bash completion, the systemd units (which the
# package neither enables nor starts, having no maintainer scripts), the
# conffile /etc/default/ldbusers and the example alert rules. The version is
# the program's own (`ldbusers --version`, from project(VERSION)); Depends
# is what dpkg-shlibdeps finds the binary needs.
# usage: make-deb.sh [--release] TREE OUT
#   --release: refuse a tree built with the sanitizers.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
release=0
if [ "${1:-}" = --release ]; then release=1; shift; fi
[ $# = 2 ] || { echo "usage: make-deb.sh [--release] TREE OUT" >&2; exit 1; }
tree=$(cd "$1" && pwd) out=$2
fail() { echo "make-deb: $*" >&2; exit 1; }

[ -f "$tree/CMakeCache.txt" ] || fail "'$tree' is no CMake build tree"
if [ $release = 1 ] && grep -q '^QUILLMOR_SANITIZE:BOOL=ON$' "$tree/CMakeCache.txt"; then
  fail "'$tree' is built with the sanitizers; a release is built without them"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# What the tree's install rules put under /usr: the program and its man page.
cmake --install "$tree" --prefix "$work/install" --strip >/dev/null
bin="$work/install/bin/ldbusers" man="$work/install/share/man/man1/ldbusers.1"
[ -x "$bin" ] || fail "'$tree' installs no bin/ldbusers"
[ -f "$man" ] || fail "'$tree' installs no man page"

version_line=$("$bin" --version) || fail "'$bin' does not run"
version=${version_line##* }
[[ $version =~ ^[0-9]+(\.[0-9]+)*$ ]] || fail "'$bin --version' says '$version_line'"
arch=$(dpkg --print-architecture)

root="$work/root"
doc="$root/usr/share/doc/ldbusers"
install -d -m 755 "$root/DEBIAN" "$root/usr/bin" "$root/usr/share/man/man1" "$doc/examples" \
  "$root/usr/share/bash-completion/completions" "$root/usr/lib/systemd/system" "$root/etc/default" \
  "$root/usr/share/lintian/overrides"
install -m 755 "$bin" "$root/usr/bin/ldbusers"
# Debian's strip of a program: no symbols for linking, no compiler notes.
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/bin/ldbusers"
gzip -9n <"$man" >"$root/usr/share/man/man1/ldbusers.1.gz"
install -m 644 "$here/deb/copyright" "$doc/copyright"
sed "s/@VERSION@/$version/" "$here/deb/changelog.in" | gzip -9n >"$doc/changelog.Debian.gz"
install -m 644 "$here/deb/ldbusers.rules.yml" "$doc/examples/ldbusers.rules.yml"
install -m 644 "$here/deb/ldbusers.bash-completion" "$root/usr/share/bash-completion/completions/ldbusers"
for unit in ldbusers-watch.service ldbusers-metrics.service ldbusers-metrics.timer; do
  install -m 644 "$here/deb/$unit" "$root/usr/lib/systemd/system/$unit"
done
install -m 644 "$here/deb/ldbusers.default" "$root/etc/default/ldbusers"
install -m 644 "$here/deb/lintian-overrides" "$root/usr/share/lintian/overrides/ldbusers"
chmod 644 "$root/usr/share/man/man1/ldbusers.1.gz" "$doc/changelog.Debian.gz"

# The shared libraries the program needs, as Debian's build tools compute them.
mkdir -p "$work/shlibs/debian"
printf 'Source: ldbusers\n\nPackage: ldbusers\nArchitecture: any\n' >"$work/shlibs/debian/control"
depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O "$root/usr/bin/ldbusers" 2>"$work/shlibdeps.err") ||
  fail "dpkg-shlibdeps failed on ldbusers: $(head -n 1 "$work/shlibdeps.err")"
depends=$(sed -n 's/^shlibs:Depends=//p' <<<"$depends")
[ -n "$depends" ] || fail "dpkg-shlibdeps found no dependencies of ldbusers"

size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
sed -e "s/@VERSION@/$version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
  "$here/deb/control.in" >"$root/DEBIAN/control"
echo /etc/default/ldbusers >"$root/DEBIAN/conffiles"
(cd "$root" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$root/DEBIAN/md5sums"
chmod 644 "$root/DEBIAN/control" "$root/DEBIAN/conffiles" "$root/DEBIAN/md5sums"

mkdir -p "$out"
deb="$out/ldbusers_${version}-1_${arch}.deb"
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
