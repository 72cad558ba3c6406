#!/usr/bin/env bash
# Installs what building and testing Quillmor needs on Debian 12.
# Runs apt-get only when a package is missing, so a second run is quick.
set -euo pipefail

packages=(
  cmake make python3
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64
  googletest libgtest-dev libbenchmark-dev
  clang libclang-rt-14-dev
  wine wine64 fonts-wine xvfb x11-apps x11-utils xauth xdotool imagemagick
  zip unzip time
  # The instruction counts of bench/ldbusers/tree.sh (callgrind).
  valgrind
  libcli11-dev nlohmann-json3-dev
  prometheus samba python3-impacket
  # The Debian package of ldbusers: built by debhelper (packaging/build-deb.sh),
  # linted, installed into a scratch root and the machine, and its metrics
  # gathered by a real node_exporter and Prometheus in the tests.
  dpkg-dev debhelper fakeroot lintian man-db systemd bash-completion prometheus-node-exporter
  # The system calls of a unit's command, held to its SystemCallFilter=.
  strace
  wine32:i386
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo

# The i686 build is the one that ships; Wine's 32-bit loader (wine32:i386)
# runs it here, in the same prefix as the 64-bit build.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  missing+=(wine32:i386)
fi

install_missing() {
  echo "deps: installing ${missing[*]}"
  $sudo apt-get update
  # The tests need promtool and the prometheus and node_exporter programs,
  # which they start themselves on 127.0.0.1, not the packages' services:
  # while installing, a policy-rc.d that refuses every action keeps the
  # packages' scripts from starting any service. One that was there before
  # is put back afterwards.
  policy=/usr/sbin/policy-rc.d
  kept=""
  if [ -e "$policy" ]; then
    kept=$(mktemp)
    $sudo cp -p "$policy" "$kept"
  fi
  restore_policy() {
    if [ -n "$kept" ]; then $sudo mv "$kept" "$policy"; else $sudo rm -f "$policy"; fi
  }
  trap restore_policy EXIT
  printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
  $sudo chmod 755 "$policy"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
  restore_policy
  trap - EXIT
}
if ((${#missing[@]})); then install_missing; fi

# Where the kernel runs no 32-bit programs (Wine's 32-bit loader, installed
# above, fails with "Exec format error"), qemu-user runs them
# (scripts/winenv.sh); its recommended qemu-user-binfmt, which would register
# it for good, is left out. QUILLMOR_32BIT=qemu asks for it anyway.
#
# Bookworm's own qemu-user (7.2) kills 32-bit Wine processes whose new
# threads fault in setjmp (docs/i686-under-qemu.md); the i686 suite passes
# whole with the one of bookworm-backports. That suite gets a sources entry
# of its own, signed by Debian's archive keyring, and a pin that takes
# nothing from it but qemu-user.
. "$(dirname "$0")/qemu_version.sh"
backports_sources=/etc/apt/sources.list.d/quillmor-bookworm-backports.sources
backports_pin=/etc/apt/preferences.d/quillmor-bookworm-backports
# put_lines FILE LINE...: makes FILE hold exactly these lines; succeeds
# when it had to write them.
put_lines() {
  local file=$1 want
  shift
  want=$(printf '%s\n' "$@")
  [ "$(cat "$file" 2>/dev/null)" != "$want" ] || return 1
  printf '%s\n' "$want" | $sudo tee "$file" >/dev/null
}
add_backports() {
  local changed=0
  put_lines "$backports_sources" \
    "# Written by Quillmor's scripts/deps.sh: qemu-user for 32-bit programs." \
    "Types: deb" \
    "URIs: http://deb.debian.org/debian" \
    "Suites: bookworm-backports" \
    "Components: main" \
    "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" && changed=1
  put_lines "$backports_pin" \
    "# Written by Quillmor's scripts/deps.sh: from bookworm-backports" \
    "# only qemu-user, never anything else." \
    "Package: *" \
    "Pin: release n=bookworm-backports" \
    "Pin-Priority: -1" \
    "" \
    "Package: qemu-user" \
    "Pin: release n=bookworm-backports" \
    "Pin-Priority: 990" && changed=1
  [ "$changed" = 0 ] || echo "deps: added Debian's bookworm-backports suite ($backports_sources), pinned to qemu-user alone ($backports_pin)"
}
if [ "${QUILLMOR_32BIT:-auto}" = qemu ] || ! /usr/lib/wine/wine --version >/dev/null 2>&1; then
  if ! quillmor_qemu_recent_enough /usr/bin/qemu-i386 >/dev/null 2>&1; then
    add_backports
    echo "deps: installing qemu-user from bookworm-backports (at least $quillmor_qemu_min_version; 32-bit programs run through it here)"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends qemu-user/bookworm-backports
  fi
  if ! why=$(quillmor_qemu_recent_enough /usr/bin/qemu-i386 2>&1); then
    echo "deps: $why" >&2
    exit 1
  fi
  echo "deps: $why"
fi
