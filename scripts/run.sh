#!/usr/bin/env bash
# Runs Quillmor under Wine on a sample database.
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
"$root/scripts/deps.sh"
QUILLMOR_TARGETS="quillmor msldbusr ldbfixture" "$root/scripts/build.sh" x86_64
bin="$build/x86_64/bin"
run="$build/run"
mkdir -p "$run"

. "$root/scripts/winenv.sh"
headless=1
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  headless=0
  QUILLMOR_USE_DISPLAY=1
fi
fixture_pid=""
cleanup() {
  [ -n "$fixture_pid" ] && { exec 3>&- || true; wait "$fixture_pid" 2>/dev/null || true; }
  quillmor_wine_cleanup
}
trap cleanup EXIT

# The display first: a prefix made without one cannot create windows later.
quillmor_display
quillmor_wine_prefix "$run/wineprefix"
quillmor_wineserver
windir="$WINEPREFIX/drive_c/windows"
cp "$bin/msldbusr.dll" "$windir/msldbusr.dll"

sample='C:\QuillmorSample\sample.mdb'
mkdir -p "$WINEPREFIX/drive_c/QuillmorSample"
# The fixture tool makes the sample and holds its user locks until its input closes.
fifo="$run/fixture.in"
rm -f "$fifo" && mkfifo "$fifo"
"$WINE64" "$bin/ldbfixture.exe" sample "$sample" <"$fifo" >"$run/fixture.out" 2>&1 &
fixture_pid=$!
exec 3>"$fifo"
for _ in $(seq 1 300); do
  grep -q ready "$run/fixture.out" 2>/dev/null && break
  kill -0 "$fixture_pid" 2>/dev/null || { cat "$run/fixture.out" >&2; exit 1; }
  sleep 0.1
done
grep -q ready "$run/fixture.out" || { echo "run: the fixture tool did not get ready" >&2; exit 1; }

# The sample at the top of the history, keeping whatever the history held.
ini="$windir/quillmor.ini"
{
  printf '%s\r\n' "$sample"
  [ -f "$ini" ] && grep -v -F -x -i "$(printf '%s\r' "$sample")" "$ini" | head -n 9 || true
} >"$ini.new"
mv "$ini.new" "$ini"

echo "run: Quillmor on $sample (File > &0 picks it; then press a bulb)"
if [ "$headless" = 0 ]; then
  "$WINE64" "$bin/quillmor.exe"
  exit 0
fi

"$WINE64" "$bin/quillmor.exe" &
app=$!
shown=0
for _ in $(seq 1 300); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Quillmor": ("quillmor.exe"'; then shown=1; break; fi
  if xwininfo -root -tree 2>/dev/null | grep -q '"Quillmor"'; then shown=1; break; fi
  sleep 0.1
done
[ "$shown" = 1 ] || { echo "run: the window did not show" >&2; exit 1; }
# As a user would: File > &0 puts the sample into the path box, then Tab to
# the first bulb and Space asks for all users since the lock file was made.
sleep 1
xdotool key alt+f 0 Tab Tab space >/dev/null 2>&1 || true
sleep 2  # let the answer paint before the picture is taken
import -window root -crop 400x420+440+300 "$run/quillmor.png" 2>/dev/null || import -window root "$run/quillmor.png"
echo "run: no display here; Quillmor ran on a virtual one. Screenshot: $run/quillmor.png"
"$WINESERVER" -k >/dev/null 2>&1 || true
wait "$app" 2>/dev/null || true
