#!/usr/bin/env bash
# The Linux release tarball of a native tree: packs it as scripts/release.sh
# does, checks what it holds, unpacks it and runs the program from it; and
# `cmake --install` puts the same files under a prefix.
# usage: release_tarball.sh TREE OUT VERSION   (VERSION: project(VERSION) of the tree)
set -euo pipefail
tree=$1 out=$2 project_version=$3
rm -rf "$out" && mkdir -p "$out"
(cd "$tree" && cpack -G TGZ -B "$out/package" >/dev/null)
tarball=$(ls "$out"/package/quillmor-"$project_version"-linux-*.tar.gz)
name=$(basename "$tarball" .tar.gz)
status=0
fail() { echo "FAIL: $*"; status=1; }

expected=$(printf '%s\n' "$name/bin/ldbusers" "$name/share/man/man1/ldbusers.1")
got=$(tar tzf "$tarball" | grep -v '/$' | sort)
[ "$got" = "$expected" ] || fail "$tarball holds:"$'\n'"$got"$'\n'"expected:"$'\n'"$expected"

mkdir -p "$out/unpacked" && tar xzf "$tarball" -C "$out/unpacked"
version=$("$out/unpacked/$name/bin/ldbusers" --version) || fail "the unpacked ldbusers does not run"
version=$(head -n 1 <<<"$version")
[ "$version" = "ldbusers (Quillmor) $project_version" ] || fail "--version says '$version'"
grep -q '^\.TH LDBUSERS "1"' "$out/unpacked/$name/share/man/man1/ldbusers.1" ||
  fail "the man page has no .TH line"
if command -v man >/dev/null; then
  page=$(MANWIDTH=80 man -l "$out/unpacked/$name/share/man/man1/ldbusers.1" 2>/dev/null | col -b)
  for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES; do
    grep -qx "$section" <<<"$page" || fail "the man page shows no $section section"
  done
  # Every option of --help is in the man page.
  for option in $("$out/unpacked/$name/bin/ldbusers" --help | grep -o -- '--[a-z-]*' | sort -u); do
    grep -q -- "$option" <<<"$page" || fail "the man page lacks $option"
  done
fi

cmake --install "$tree" --prefix "$out/prefix" >/dev/null
[ -x "$out/prefix/bin/ldbusers" ] || fail "cmake --install puts no bin/ldbusers"
[ -f "$out/prefix/share/man/man1/ldbusers.1" ] || fail "cmake --install puts no man page"
[ $status = 0 ] && echo "ok: $name"
exit $status
