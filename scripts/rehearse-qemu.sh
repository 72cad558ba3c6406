#!/usr/bin/env bash
# Runs scripts/test.sh as on a host whose kernel runs no 32-bit programs:
# in a user and mount namespace of its own, with a binfmt_misc of its own
# (Linux 6.7 and later), where no handler registered on the machine is seen
# and the run registers its own qemu-i386, as it would there. Nothing the
# rest of the machine runs is changed.
#
#   scripts/rehearse-qemu.sh [--qemu DIR] [native|x86_64|i686 ...]
#
# --qemu DIR puts DIR first on PATH, so that DIR/qemu-i386 runs the 32-bit
# programs (an older qemu among them, which the scripts otherwise refuse:
# QUILLMOR_QEMU_ANY=1 is set for it). The trees default to i686.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
qemu_dir=""
if [ "${1:-}" = --qemu ]; then
  qemu_dir=$(cd "${2:?--qemu needs a folder}" && pwd)
  [ -x "$qemu_dir/qemu-i386" ] || { echo "rehearse-qemu: no qemu-i386 in $qemu_dir" >&2; exit 2; }
  shift 2
fi
(($#)) || set -- i686

if [ -z "${QUILLMOR_REHEARSAL:-}" ]; then
  # The packages first, outside the namespace, where apt may install them.
  "$root/scripts/deps.sh"
  exec unshare --user --map-root-user --mount --propagation private \
    env QUILLMOR_REHEARSAL=1 "$0" ${qemu_dir:+--qemu "$qemu_dir"} "$@"
fi

if ! mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null; then
  echo "rehearse-qemu: this kernel gives a user namespace no binfmt_misc of its own (Linux 6.7 or later does)" >&2
  exit 2
fi
echo "rehearse-qemu: a binfmt_misc of this namespace's own; 32-bit programs through qemu${qemu_dir:+ from $qemu_dir}"
export QUILLMOR_32BIT=qemu
if [ -n "$qemu_dir" ]; then
  export PATH="$qemu_dir:$PATH" QUILLMOR_QEMU_ANY=1
fi
exec "$root/scripts/test.sh" "$@"
