#!/usr/bin/env bash
# The test command: installs what is missing, builds the three trees and runs
# every test - natively (ASan/UBSan, fuzzers for a bounded time) and under Wine
# on a virtual display: the x86_64 tree under wine64, the i686 tree (the
# release build) under Wine's 32-bit loader, each in a prefix of its own.
# Where the kernel runs no 32-bit programs, scripts/winenv.sh hands them to
# qemu-i386 for the run (as root), and the i686 tree runs that way.
#
#   scripts/test.sh [native|x86_64|i686 ...]   (default: all three)
#   QUILLMOR_JOBS=N   at most N tests at once (default: the core count)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLMOR_BUILD_ROOT:-$root/build}
trees=("$@")
((${#trees[@]})) || trees=(native x86_64 i686)
for tree in "${trees[@]}"; do
  case "$tree" in native|x86_64|i686) ;; *) echo "usage: scripts/test.sh [native|x86_64|i686 ...]" >&2; exit 2 ;; esac
done
"$root/scripts/deps.sh"
. "$root/scripts/winenv.sh"
# Where it runs, first: hosts differ in what matters most to the i686 tree.
quillmor_host_facts

# Each tree's time, built and tested, said at the end.
declare -A built tested
for tree in "${trees[@]}"; do
  t=$SECONDS
  "$root/scripts/build.sh" "$tree"
  built[$tree]=$((SECONDS - t))
done
tree_times() {
  local tree line="test: times:"
  for tree in "${trees[@]}"; do
    line+=" $tree built in ${built[$tree]:-?} s, tested in ${tested[$tree]:-?} s;"
  done
  echo "${line%;}"
}
# Whatever ends the run, the wineservers, the display and a binfmt_misc
# handler registered for it go with it.
# ctest runs in the background and the script waits for it, so that a
# signal is acted on at once (bash runs a trap only when the command in the
# foreground has ended): it stops ctest, then the EXIT trap cleans up.
child=""
in_background() {
  "$@" &
  child=$!
  local rc=0
  wait "$child" || rc=$?
  child=""
  return $rc
}
on_signal() {
  if [ -n "$child" ]; then
    kill -TERM "$child" 2>/dev/null || true
    wait "$child" 2>/dev/null || true
  fi
  exit "$1"
}
trap quillmor_wine_cleanup EXIT
trap 'on_signal 130' INT
trap 'on_signal 143' TERM HUP

# QUILLMOR_JOBS caps the tests run at once, as it caps the build's jobs.
jobs=${QUILLMOR_JOBS:-$(nproc)}
status=0
start=$SECONDS
if [[ " ${trees[*]} " == *" native "* ]]; then
  echo "== native tests"
  t=$SECONDS
  in_background ctest --test-dir "$build/native" --output-on-failure -j "$jobs" || status=1
  tested[native]=$((SECONDS - t))
fi

# The display first: a prefix made without one cannot create windows later.
quillmor_display
# A machine whose kernel runs no 32-bit programs cannot start Wine's 32-bit
# loader by itself: qemu-i386 runs it where it may (quillmor_enable_32bit).
# Where neither can, the i686 tree is built and checked without running it,
# and the one x86_64 test that starts an i686 program says it was skipped.
quillmor_enable_32bit
if quillmor_runs_32bit; then
  unset QUILLMOR_NO_32BIT
else
  export QUILLMOR_NO_32BIT=$(quillmor_no_32bit_reason)
  echo "test: this machine runs no 32-bit programs ($QUILLMOR_NO_32BIT);" \
       "the i686 tree's programs cannot be run here" >&2
fi
for tree in x86_64 i686; do
  [[ " ${trees[*]} " == *" $tree "* ]] || continue
  echo "== Windows tests under Wine: $tree"
  t=$SECONDS
  quillmor_wine_prefix "$build/$tree/wineprefix"
  quillmor_wineserver
  loader=$WINE64
  [ "$tree" = i686 ] && loader=$WINE32
  if [ "$tree" = x86_64 ] || [ -z "${QUILLMOR_NO_32BIT:-}" ]; then
    quillmor_desktop_keeper "$build/$tree/bin/quillmor_desktop_keeper.exe" "$loader"
  fi
  args=(-j "$jobs")
  if [ "$tree" = i686 ] && [ -n "${QUILLMOR_NO_32BIT:-}" ]; then
    echo "== i686: only the checks that run none of its programs (include check, release zip)"
    args+=(-R '^(include_check|include_check_catches|release_zip)$')
  elif [ "$tree" = i686 ] && [ -n "${QUILLMOR_32BIT_QEMU:-}" ]; then
    # Under qemu every 32-bit process costs several times its native CPU
    # time: fewer at once, so that none runs into its time limit.
    args=(-j "$(( jobs > 4 ? 4 : jobs ))")
    echo "== i686 under qemu-i386: ${args[*]}"
  fi
  in_background ctest --test-dir "$build/$tree" --output-on-failure "${args[@]}" || status=1
  tested[$tree]=$((SECONDS - t))
done

tree_times
echo "test: the run took $((SECONDS - start)) s after the build"
exit $status
