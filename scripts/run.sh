#!/usr/bin/env bash
# Runs Quillmor under Wine on a sample database: the release build (i686, the
# program that users get) by default, the x86_64 build with --64.
#
#   scripts/run.sh [--64]
#
# Makes (once) a Wine prefix under build/run/, installs our msldbusr.dll into
# its Windows directory, makes the sample database C:\QuillmorSample\sample.mdb
# whose lock file records three computers, two of them connected now (the
# fixture tool holds their user locks while Quillmor runs), and puts the
# sample at the top of Quillmor's history: choose it in the File menu, then
# press a bulb.
#
# With a display ($DISPLAY) Quillmor opens there and the script waits until it
# ends. Without one it runs on a virtual display, picks the sample and presses
# the first bulb with keystrokes, saves a screenshot of the answer as
# build/run/quillmor.png and says so.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLMOR_BUILD_ROOT:-$root/build}

tree=i686
case "${1:-}" in
  "") ;;
  --64) tree=x86_64 ;;
  *) echo "usage: scripts/run.sh [--64]" >&2; exit 2 ;;
esac

fail() { echo "run: $*" >&2; exit 1; }

"$root/scripts/deps.sh"
. "$root/scripts/winenv.sh"
# Where the kernel runs no 32-bit programs, qemu-i386 runs the release build
# (scripts/winenv.sh registers it for this run and removes it at the end).
[ "$tree" = i686 ] && quillmor_enable_32bit
if [ "$tree" = i686 ] && ! quillmor_runs_32bit; then
  echo "run: this machine runs no 32-bit programs ($(quillmor_no_32bit_reason)): running the x86_64 build" >&2
  tree=x86_64
  quillmor_disable_32bit
fi
# Under qemu a 32-bit program takes several times as long to start.
patience=60
[ "$tree" = i686 ] && [ -n "${QUILLMOR_32BIT_QEMU:-}" ] && patience=300
QUILLMOR_TARGETS="quillmor msldbusr ldbfixture" "$root/scripts/build.sh" "$tree"
bin="$build/$tree/bin"
run="$build/run"
mkdir -p "$run"

wine=$WINE64
[ "$tree" = i686 ] && wine=$WINE32
headless=1
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  headless=0
  QUILLMOR_USE_DISPLAY=1
fi
fixture_pid=""
app_pid=""
cleanup() {
  if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  if [ -n "$fixture_pid" ]; then
    exec 3>&- || true # input ends: the fixture tool lets go of its locks and ends
    wait "$fixture_pid" 2>/dev/null || true
  fi
  quillmor_wine_cleanup
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP

# Polls a condition every tenth of a second for at most $1 seconds.
wait_for() {
  local limit=$1 i
  shift
  for ((i = 0; i < limit * 10; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# The display first: a prefix made without one cannot create windows later.
quillmor_display
quillmor_wine_prefix "$run/wineprefix"
quillmor_wineserver
windir="$WINEPREFIX/drive_c/windows"
cp "$bin/msldbusr.dll" "$windir/msldbusr.dll" || fail "cannot install msldbusr.dll into $windir"

sample='C:\QuillmorSample\sample.mdb'
mkdir -p "$WINEPREFIX/drive_c/QuillmorSample"
# The fixture tool makes the sample and holds its user locks until its input closes.
fifo="$run/fixture.in"
rm -f "$fifo" && mkfifo "$fifo"
"$wine" "$bin/ldbfixture.exe" sample "$sample" <"$fifo" >"$run/fixture.out" 2>&1 &
fixture_pid=$!
exec 3>"$fifo"
fixture_ready() {
  grep -q ready "$run/fixture.out" 2>/dev/null && return 0
  kill -0 "$fixture_pid" 2>/dev/null || { cat "$run/fixture.out" >&2; fail "the fixture tool ended"; }
  return 1
}
wait_for "$patience" fixture_ready || fail "the fixture tool did not get ready within $patience s"

# The sample at the top of the history, keeping whatever the history held.
ini="$windir/quillmor.ini"
{
  printf '%s\r\n' "$sample"
  [ -f "$ini" ] && grep -v -F -x -i "$(printf '%s\r' "$sample")" "$ini" | head -n 9 || true
} >"$ini.new"
mv "$ini.new" "$ini"

echo "run: Quillmor ($tree) on $sample (File > &0 picks it; then press a bulb)"
if [ "$headless" = 0 ]; then
  "$wine" "$bin/quillmor.exe"
  exit 0
fi

"$wine" "$bin/quillmor.exe" &
app_pid=$!
main_window() { xdotool search --onlyvisible --name '^Quillmor$' 2>/dev/null | head -n 1; }
window=""
shown() { window=$(main_window); [ -n "$window" ]; }
wait_for "$patience" shown || fail "the main window did not show within $patience s"
# The pointer starts in the middle of the screen, over the centred window:
# off it, so that no hint shows in the picture.
xdotool mousemove 0 0 >/dev/null 2>&1 || fail "xdotool could not move the pointer off the window"

# A picture of the window alone, at its place on the screen.
shot() {
  local geometry
  geometry=$(xwininfo -id "$window" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
    /Width:/ {w=$NF} /Height:/ {h=$NF} END {printf "%dx%d+%d+%d", w, h, x, y}')
  import -window root -crop "$geometry" +repage "$1" 2>/dev/null
}
# Settled: two pictures in a row the same.
settled_shot() {
  shot "$run/a.png" && sleep 0.2 && shot "$run/b.png" || return 1
  [ "$(compare -metric AE "$run/a.png" "$run/b.png" null: 2>&1)" = 0 ]
}
wait_for "$patience" settled_shot || fail "the window did not settle after showing"
cp "$run/b.png" "$run/before.png"

# As a user would: File > &0 puts the sample into the path box, then Tab to
# the first bulb and Space asks for all users since the lock file was made.
xdotool windowfocus --sync "$window" >/dev/null 2>&1 || fail "cannot give the main window the keyboard focus"
xdotool key alt+f 0 Tab Tab space || fail "xdotool could not type the keys"
answered() {
  settled_shot || return 1
  [ "$(compare -metric AE "$run/before.png" "$run/b.png" null: 2>&1)" != 0 ]
}
wait_for "$patience" answered || fail "no answer showed within $patience s of the keys"
cp "$run/b.png" "$run/quillmor.png"
rm -f "$run/a.png" "$run/b.png" "$run/before.png"
echo "run: no display here; Quillmor ran on a virtual one. Screenshot: $run/quillmor.png"
