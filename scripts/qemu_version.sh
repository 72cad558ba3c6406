# Sourced by scripts/deps.sh and scripts/winenv.sh: the oldest qemu-i386 that
# runs the whole i686 suite (docs/i686-under-qemu.md), and the check of one.

# qemu 7.2 (Debian 12's own) ends 32-bit Wine processes with signal 11 when
# a new thread faults; 10.0.2 (bookworm-backports) runs the suite whole.
quillmor_qemu_min_version=10.0.2

# quillmor_qemu_recent_enough QEMU: prints one line with QEMU's version and
# succeeds when it is at least the minimum; otherwise says why on standard
# output and fails. QUILLMOR_QEMU_ANY=1 lets an older one through, saying
# so (to run the suite under an old qemu on purpose).
quillmor_qemu_recent_enough() {
  local qemu=$1 first version
  if [ ! -x "$qemu" ]; then
    echo "no qemu-i386 at $qemu"
    return 1
  fi
  first=$("$qemu" --version 2>/dev/null | head -n 1 | tr -cd '[:print:]')
  version=$(printf '%s\n' "$first" | sed -n 's/^qemu-i386 version \([0-9][0-9]*\(\.[0-9][0-9]*\)*\).*/\1/p')
  if [ -z "$version" ]; then
    echo "$qemu gives no version that can be read ('$first')"
    return 1
  fi
  if [ "$(printf '%s\n%s\n' "$quillmor_qemu_min_version" "$version" | sort -V | head -n 1)" = "$quillmor_qemu_min_version" ]; then
    echo "$qemu is qemu $version (at least $quillmor_qemu_min_version)"
    return 0
  fi
  if [ "${QUILLMOR_QEMU_ANY:-0}" = 1 ]; then
    echo "$qemu is qemu $version, older than $quillmor_qemu_min_version: used anyway, as QUILLMOR_QEMU_ANY=1 asks"
    return 0
  fi
  echo "$qemu is qemu $version, older than $quillmor_qemu_min_version, under which 32-bit Wine programs die with signal 11 (docs/i686-under-qemu.md); scripts/deps.sh installs a newer one from bookworm-backports"
  return 1
}
