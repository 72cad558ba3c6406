#!/usr/bin/env bash
# Runs one benchmark, from a fresh clone and without a display: installs what
# is missing, builds only what the benchmark needs, and runs the Windows ones
# under Wine on an Xvfb display and in a Wine prefix that it starts and stops
# itself (the tree's own prefix, build/<tree>/wineprefix, as the tests use).
#
#   bench/run.sh NAME [--i686] [ARGS...]
#
#   query       an option button's click to 255 rows shown, against the click to one row,
#               and a plain Win32 list given the same rows; run twice: under Wine's own
#               theme (a new prefix's default, as the tests run), then in the classic
#               look, in a prefix of its own with that theme off
#   msldbusr    a query of a 255-record lock file with 0, 1, 16 and 255 users, against a plain read
#   history     reading a hand-edited history file of 1 MB and 100 MB, against a plain read (native)
#   history_ui  reading that file and rebuilding the File menu, against a plain read
#
# The Windows benchmarks run in the x86_64 tree under wine64; --i686 runs them
# in the i686 tree (the release build) under Wine's 32-bit loader. ARGS go to
# the benchmark program (its rounds, mostly). With QUILLMOR_USE_DISPLAY=1 and
# a $DISPLAY, that display is used instead of a new one.
# (bench/startup/run.sh and bench/ldbusers/run.sh are scripts of their own.)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLMOR_BUILD_ROOT:-$root/build}

usage() {
  echo "usage: bench/run.sh query|msldbusr|history|history_ui [--i686] [ARGS...]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
name=$1
shift
tree=x86_64
if [ "${1:-}" = --i686 ]; then
  tree=i686
  shift
fi

case "$name" in
  query) targets="query_bench msldbusr"; program=query_bench ;;
  msldbusr) targets="msldbusr_bench msldbusr"; program=msldbusr_bench ;;
  history) tree=native; targets="history_parse_bench"; program=history_parse_bench ;;
  history_ui) targets="history_ui_bench double_getusers"; program=history_ui_bench ;;
  *) usage ;;
esac

"$root/scripts/deps.sh"
QUILLMOR_JOBS=${QUILLMOR_JOBS:-2} QUILLMOR_TARGETS="$targets" "$root/scripts/build.sh" "$tree" >/dev/null
bin="$build/$tree/bin"

# Files the benchmarks write (up to 100 MB) go to a folder of this run.
work=$(mktemp -d "$build/bench-$name.XXXXXX")

if [ "$tree" = native ]; then
  trap 'rm -rf "$work"' EXIT
  "$bin/$program" "$work" "$@"
  exit 0
fi

. "$root/scripts/winenv.sh"
cleanup() {
  quillmor_wine_cleanup
  rm -rf "$work"
}
trap cleanup EXIT
wine=$WINE64
[ "$tree" = i686 ] && wine=$WINE32
# The display first: a prefix made without one cannot create windows later.
quillmor_display
run_in() {
  local prefix=$1
  shift
  quillmor_wine_prefix "$prefix"
  quillmor_wineserver
  (cd "$work" && QUILLMOR_TEST_TMP="$work" "$wine" "$bin/$program.exe" "$@")
}
if [ "$name" != query ]; then
  run_in "$build/$tree/wineprefix" "$@"
  exit 0
fi
# Wine draws the scroll bars and list headers of its own theme (on in a new
# prefix) several times slower than the classic ones; the classic look is the
# one the program's layout is drawn for.
echo "== under Wine's own theme"
run_in "$build/$tree/wineprefix" "$@"
echo "== in the classic look (Wine's theme off)"
classic="$build/$tree/wineprefix-classic"
quillmor_wine_prefix "$classic"
"$WINE64" reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' /v ThemeActive /d 0 /f \
  >/dev/null 2>&1
run_in "$classic" "$@"
