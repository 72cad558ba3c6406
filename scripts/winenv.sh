# Sourced by the scripts that run Windows programs: a Wine prefix and an X
# display for them. Starts only what is missing and stops only what it started.
#
#   quillmor_wine_prefix DIR   make (once) a prefix in DIR and export WINEPREFIX;
#                              call it after quillmor_display: a prefix first
#                              booted without a display cannot create windows
#   quillmor_display           export DISPLAY: a fresh Xvfb unless QUILLMOR_USE_DISPLAY=1
#   quillmor_wineserver        a persistent wineserver for $WINEPREFIX, warmed up
#   quillmor_wine_cleanup      stop the wineservers and the Xvfb started here
#   quillmor_runs_32bit        whether this machine runs 32-bit programs at all
#
# The prefix is a win64 one: wine64 runs the x86_64 build in it and Wine's
# 32-bit loader ($WINE32, Debian's wine32:i386) the i686 build.

WINE64=/usr/lib/wine/wine64
WINE32=/usr/lib/wine/wine
WINESERVER=/usr/lib/wine/wineserver64
export WINEDEBUG=${WINEDEBUG:--all}
_quillmor_xvfb_pid=""
_quillmor_server_prefixes=()

quillmor_wine_prefix() {
  export WINEPREFIX="$1"
  if [ ! -f "$WINEPREFIX/.quillmor-ready" ]; then
    mkdir -p "$WINEPREFIX"
    echo "wine: making prefix $WINEPREFIX"
    "$WINE64" wineboot -i >/dev/null 2>&1 || true
    # No window manager on Xvfb: unmanaged windows hide and close at once.
    "$WINE64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    # No crash dialog: a crashing test must end, not wait for a click.
    "$WINE64" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    "$WINESERVER" -w
    touch "$WINEPREFIX/.quillmor-ready"
  fi
  # Wine finds its own fonts (MS Sans Serif among them, which the layouts are
  # designed in) only in the prefix's Fonts folder; without them it draws
  # every text in a wider stand-in face.
  local fonts="$WINEPREFIX/drive_c/windows/Fonts"
  if [ -d /usr/share/wine/fonts ] && [ ! -f "$fonts/sserife.fon" ]; then
    mkdir -p "$fonts"
    cp /usr/share/wine/fonts/*.fon /usr/share/wine/fonts/*.ttf "$fonts/"
  fi
}

quillmor_display() {
  if [ "${QUILLMOR_USE_DISPLAY:-0}" = 1 ] && [ -n "${DISPLAY:-}" ]; then
    return 0
  fi
  local n=91
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  _quillmor_xvfb_pid=$!
  local i
  for i in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    sleep 0.1
  done
  export DISPLAY=":$n"
}

quillmor_wineserver() {
  # One persistent wineserver for a run of many programs in $WINEPREFIX,
  # warmed up so that Wine's own background processes (services, the
  # desktop) start here, with their output away from the pipes of the test
  # runner that would otherwise wait for them to end. The 32-bit loader talks
  # to the same (64-bit) server, so it is warmed up too.
  if "$WINESERVER" -p >/dev/null 2>&1; then
    _quillmor_server_prefixes+=("$WINEPREFIX")
  fi
  "$WINE64" wineboot >/dev/null 2>&1 </dev/null || true
  "$WINE64" cmd /c exit >/dev/null 2>&1 </dev/null || true
  if [ -x "$WINE32" ]; then
    "$WINE32" cmd /c exit >/dev/null 2>&1 </dev/null || true
  fi
}

quillmor_wine_cleanup() {
  local p
  for p in "${_quillmor_server_prefixes[@]}"; do
    WINEPREFIX="$p" "$WINESERVER" -k >/dev/null 2>&1 || true
  done
  _quillmor_server_prefixes=()
  if [ -n "$_quillmor_xvfb_pid" ]; then
    kill "$_quillmor_xvfb_pid" 2>/dev/null || true
    wait "$_quillmor_xvfb_pid" 2>/dev/null || true
  fi
}

quillmor_runs_32bit() {
  # Wine's 32-bit loader is a 32-bit Linux program: a kernel built or booted
  # without 32-bit emulation refuses it ("Exec format error"), and then no
  # i686 build can run here, whatever Wine does.
  [ -x "$WINE32" ] && "$WINE32" --version >/dev/null 2>&1
}
