#!/usr/bin/env bash
# Start-up counted in requests to the Wine server, a yardstick that the
# machine's load does not move (run.sh's times move by 0.1 and more between
# runs on a busy machine): quillmor.exe against plain_window.exe, the floor
# (the same window made with direct Win32 calls and the start-up work the
# program must do, nothing more: see its opening comment), each started once
# under a fresh server that traces every request (WINEDEBUG=+server), both
# reading a history of ten databases. Counted are the requests of the
# program's GUI thread (the one that creates its windows) from its start to
# its first look for a message that finds none; among them the look-ups of
# window properties, which Wine sends to its server every time. Then the
# kinds of request in which the two differ. Both Windows builds, in the
# start-up benchmark's prefixes.
# Goal: quillmor at most 1.05 times the floor's requests.
# Measured: x86_64 quillmor 3,032 requests against the floor's
# 3,012, 1.007 times; i686 3,095 against 3,075, 1.007. Before: x86_64 3,188
# against a plain window of 3,096 that was no floor (1.058 times this floor),
# i686 3,220 against 3,157. Both lost comctl32's subclass on the three
# hinted buttons, which asked the server for a window property on every
# message (36 and 39 look-ups), and the move to the centre before showing. The
# floor lost too a menu bar set after the controls and the big icon given
# before the small one; the program, every control placed again as the next
# one came and again for the menu bar, labels moved into the tab order, a
# menu bar drawn twice, glyphs of hidden buttons invalidated, and the threads
# library started by a static's guard. Left over in the program: the menu
# bar set once the controls are made, two controls moved into their tab
# order, the big icon given first (plain_window.cpp says why), the bevels'
# window class.
#
#   bench/startup/requests.sh [i686|x86_64 ...]   (default: both)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${QUILLMOR_BUILD_ROOT:-$root/build}

. "$root/scripts/winenv.sh"
trap quillmor_wine_cleanup EXIT
quillmor_display

. "$root/bench/startup/requests_lib.sh"

trees=("$@")
((${#trees[@]})) || trees=(i686 x86_64)
kept=$(mktemp -d)
trap 'rm -rf "$kept"; quillmor_wine_cleanup' EXIT
for tree in "${trees[@]}"; do
  dir="$build/$tree"
  [ -f "$dir/CMakeCache.txt" ] || "$root/scripts/build.sh" "$tree" >/dev/null
  cmake --build "$dir" --target quillmor msldbusr minimal_window plain_window -j "${QUILLMOR_JOBS:-2}" >/dev/null
  wine=$WINE64
  [ "$tree" = i686 ] && wine=$WINE32
  quillmor_wine_prefix "$build/bench-startup/wineprefix-$tree"
  startup_windows_directory "$dir/bin/msldbusr.dll"
  echo "== $tree"
  counts=""
  for exe in quillmor plain_window; do
    class=QuillmorForm
    [ "$exe" = plain_window ] && class=PlainMain
    result=$(startup_requests "$wine" "$dir/bin/$exe.exe" "$class" "$kept/$exe") || exit 1
    read -r requests properties <<<"$result"
    printf '%-13s %6d requests, %4d window-property look-ups\n' "$exe" "$requests" "$properties"
    counts="$counts $requests"
  done
  awk -v counts="$counts" 'BEGIN { split(counts, n, " ");
    printf "  ratio quillmor / floor: %.3f (goal: at most 1.05)\n", n[1] / n[2] }'
  echo "  the kinds of request that differ (quillmor - floor):"
  startup_kinds_differ "$kept/quillmor" "$kept/plain_window" quillmor floor | sed 's/^/   /'
done
