# Sourced by the scripts that run Windows programs: a Wine prefix and an X
# display for them. Starts only what is missing and stops only what it started.
#
#   quillmor_wine_prefix DIR   make (once) a prefix in DIR and export WINEPREFIX;
#                              call it after quillmor_display: a prefix first
#                              booted without a display cannot create windows
#   quillmor_display           export DISPLAY: a fresh Xvfb unless QUILLMOR_USE_DISPLAY=1
#   quillmor_wineserver        a persistent wineserver for $WINEPREFIX, warmed up
#   quillmor_desktop_keeper EXE [LOADER]
#                              keep $WINEPREFIX's desktop in use until cleanup
#   quillmor_wine_cleanup      stop the wineservers and the Xvfb started here
#   quillmor_enable_32bit      where the kernel runs no 32-bit programs, run
#                              them through qemu-i386 (binfmt_misc), if it may
#   quillmor_runs_32bit        whether this machine runs 32-bit programs at all
#
# The prefix is a win64 one: wine64 runs the x86_64 build in it and Wine's
# 32-bit loader ($WINE32, Debian's wine32:i386) the i686 build.
#
# QUILLMOR_32BIT says how 32-bit programs run: "auto" (the default) natively
# where the kernel runs them, else through qemu-i386; "qemu" through qemu-i386
# even where the kernel runs them natively (to try that way on such a
# machine); "none" not at all, as on a machine that cannot.

WINE64=/usr/lib/wine/wine64
WINE32=/usr/lib/wine/wine
WINESERVER=/usr/lib/wine/wineserver64
export WINEDEBUG=${WINEDEBUG:--all}
_quillmor_xvfb_pid=""
_quillmor_server_prefixes=()
_quillmor_keepers=()
_quillmor_binfmt=/proc/sys/fs/binfmt_misc
_quillmor_binfmt_name=""     # the handler registered here, removed at the end
_quillmor_binfmt_mounted=0   # binfmt_misc was mounted here
_quillmor_32bit=""           # the cached answer of quillmor_runs_32bit: yes/no
. "$(dirname "${BASH_SOURCE[0]}")/qemu_version.sh"

quillmor_wine_prefix() {
  export WINEPREFIX="$1"
  # A prefix made while no 32-bit program could run has no 32-bit Windows
  # (an empty syswow64): once they can, it is made again.
  if [ -f "$WINEPREFIX/.quillmor-ready" ] && quillmor_runs_32bit &&
     [ ! -f "$WINEPREFIX/drive_c/windows/syswow64/kernel32.dll" ]; then
    echo "wine: $WINEPREFIX was made while no 32-bit program could run (no 32-bit Windows in it): making it again" >&2
    "$WINESERVER" -k >/dev/null 2>&1 || true
    rm -rf "$WINEPREFIX"
  fi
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

quillmor_desktop_keeper() {
  # Wine's desktop process ends a few seconds after its last client and is
  # started again by the next program that needs it, with that program's
  # standard output: under ctest a test's pipe, which ctest then waits on.
  # A keeper (tests/support/desktop_keeper.cpp) started after the warm-up,
  # its output away, keeps the desktop of the warm-up in use.
  local exe=$1 loader=${2:-$WINE64}
  [ -f "$exe" ] || return 0
  "$loader" "$exe" </dev/null >/dev/null 2>&1 &
  _quillmor_keepers+=($!)
}

quillmor_wine_cleanup() {
  local p rc=$?
  for p in "${_quillmor_keepers[@]}"; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  _quillmor_keepers=()
  for p in "${_quillmor_server_prefixes[@]}"; do
    WINEPREFIX="$p" "$WINESERVER" -k >/dev/null 2>&1 || true
  done
  _quillmor_server_prefixes=()
  if [ -n "$_quillmor_xvfb_pid" ]; then
    kill "$_quillmor_xvfb_pid" 2>/dev/null || true
    wait "$_quillmor_xvfb_pid" 2>/dev/null || true
    _quillmor_xvfb_pid=""
  fi
  quillmor_disable_32bit
  return $rc
}

quillmor_runs_32bit() {
  # Wine's 32-bit loader is a 32-bit Linux program: a kernel built or booted
  # without 32-bit emulation refuses it ("Exec format error"), and then no
  # i686 build can run here, whatever Wine does, unless quillmor_enable_32bit
  # has handed 32-bit programs to qemu.
  if [ -z "$_quillmor_32bit" ]; then
    _quillmor_32bit=no
    if [ "${QUILLMOR_32BIT:-auto}" != none ] && [ -x "$WINE32" ] && "$WINE32" --version >/dev/null 2>&1; then
      _quillmor_32bit=yes
    fi
  fi
  [ "$_quillmor_32bit" = yes ]
}

# What kind of host this is, in one line: its cores, whether its kernel runs
# 32-bit programs by itself, and the qemu-i386 there is. A binfmt_misc
# handler already registered would hide the kernel's own answer, so the
# loader is tried where none is: in a user namespace's own binfmt_misc
# (Linux 6.7 and later), else only when no i386 handler is registered.
quillmor_host_facts() {
  local kernel qemu="no qemu-i386" q handler rc=0 err=""
  if [ -x "$WINE32" ]; then
    err=$(unshare --user --map-root-user --mount sh -c \
      'mount -t binfmt_misc none /proc/sys/fs/binfmt_misc 2>/dev/null || exit 97
       "$0" --version 2>&1 >/dev/null && exit 0; exit 98' "$WINE32" 2>/dev/null) || rc=$?
  fi
  if [ ! -x "$WINE32" ]; then
    kernel="unknown (no $WINE32)"
  elif [ "$rc" = 0 ]; then
    kernel="runs 32-bit programs"
  elif [ "$rc" = 98 ]; then
    kernel="runs no 32-bit programs ($WINE32, where no binfmt_misc handler is: $(printf '%s' "$err" | head -n 1 | sed 's/^.*: //' | tr -cd '[:print:]'))"
  elif handler=$(_quillmor_i386_handler); then
    kernel="unknown (i386 programs go to the binfmt_misc handler '$handler')"
  elif "$WINE32" --version >/dev/null 2>&1; then
    kernel="runs 32-bit programs"
  else
    kernel="runs no 32-bit programs ($(quillmor_no_32bit_reason))"
  fi
  q=$(command -v qemu-i386 || true)
  [ -z "$q" ] || qemu="$q $("$q" --version 2>/dev/null | head -n 1 | sed -n 's/^qemu-i386 version //p' | tr -cd '[:print:]')"
  echo "host: $(nproc) cores; the kernel $kernel; $qemu"
}

# Why no 32-bit program runs here, in one line.
quillmor_no_32bit_reason() {
  if [ "${QUILLMOR_32BIT:-auto}" = none ]; then
    echo "QUILLMOR_32BIT=none"
  elif [ ! -x "$WINE32" ]; then
    echo "no $WINE32 (Debian's wine32:i386)"
  else
    echo "$WINE32 --version: $("$WINE32" --version 2>&1 | head -n 1 | tr -cd '[:print:]')"
  fi
}

# The binfmt_misc handler of i386 ELF programs (executables and shared
# objects, any OS/ABI byte): magic and mask, as binfmt_misc reads them.
_quillmor_i386_magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
_quillmor_i386_mask='\xff\xff\xff\xff\xff\xff\xff\x00\x00\x00\x00\x00\x00\x00\x00\x00\xfe\xff\xff\xff'

# The name of an enabled handler already registered for i386 ELF, if any.
_quillmor_i386_handler() {
  local f
  for f in "$_quillmor_binfmt"/*; do
    case "${f##*/}" in register|status) continue ;; esac
    [ -f "$f" ] || continue
    # An i386 ELF handler's magic starts with the ELF class and data bytes
    # 01 01 and names machine 3 (after the type, 2 or 3) at offset 18.
    if grep -qx enabled "$f" 2>/dev/null &&
       grep -Eq '^magic 7f454c460101[0-9a-f]{20}0[23]000300' "$f" 2>/dev/null; then
      echo "${f##*/}"
      return 0
    fi
  done
  return 1
}

quillmor_enable_32bit() {
  # Where the kernel refuses 32-bit programs, qemu-user can run them: once
  # binfmt_misc hands every i386 ELF program to qemu-i386 (flag F: the
  # interpreter is opened now, so it serves every process and namespace),
  # Wine's loader, its re-executions and the programs it starts all run.
  # A handler is registered only when none for i386 ELF exists, under a
  # name of the project's own, and removed by quillmor_disable_32bit
  # (quillmor_wine_cleanup); a handler registered by anyone else is never
  # touched.
  local mode=${QUILLMOR_32BIT:-auto}
  case "$mode" in
    none) echo "wine: QUILLMOR_32BIT=none: running no 32-bit programs" >&2; _quillmor_32bit=no; return 0 ;;
    auto|qemu) ;;
    *) echo "wine: QUILLMOR_32BIT='$mode' is none of auto, qemu, none" >&2; return 1 ;;
  esac
  [ -x "$WINE32" ] || return 0
  _quillmor_32bit=""
  unset QUILLMOR_32BIT_QEMU
  if [ "$mode" = auto ] && "$WINE32" --version >/dev/null 2>&1; then
    return 0
  fi
  local existing qemu
  qemu=$(command -v qemu-i386 || true)
  if [ -z "$qemu" ]; then
    echo "wine: 32-bit programs do not run here and there is no qemu-i386 (Debian's qemu-user) to run them" >&2
    return 0
  fi
  if [ ! -e "$_quillmor_binfmt/register" ]; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "wine: 32-bit programs do not run here, and binfmt_misc is not mounted: mounting it needs root" >&2
      return 0
    fi
    if ! mount -t binfmt_misc binfmt_misc "$_quillmor_binfmt" 2>/dev/null; then
      echo "wine: 32-bit programs do not run here, and binfmt_misc could not be mounted on $_quillmor_binfmt" >&2
      return 0
    fi
    _quillmor_binfmt_mounted=1
    echo "wine: mounted binfmt_misc on $_quillmor_binfmt" >&2
  fi
  if existing=$(_quillmor_i386_handler); then
    # A handler of a run of ours whose shell is gone is left over: remove it.
    local pid=${existing#quillmor-i386-}
    if [ "$pid" != "$existing" ] && [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null; then
      echo -1 >"$_quillmor_binfmt/$existing" 2>/dev/null &&
        echo "wine: removed the binfmt_misc handler $existing left by a run that has ended" >&2
      existing=$(_quillmor_i386_handler) || existing=""
    fi
  fi
  if [ -n "${existing:-}" ]; then
    qemu=$(sed -n 's/^interpreter //p' "$_quillmor_binfmt/$existing")
  fi
  # The qemu that will run them must be one the suite passes under; another
  # kind of interpreter that someone registered is theirs to answer for.
  local why
  case "${qemu##*/}" in
    qemu-i386*)
      if ! why=$(quillmor_qemu_recent_enough "$qemu"); then
        echo "wine: refusing to run 32-bit programs: $why" >&2
        return 1
      fi
      echo "wine: $why" >&2 ;;
  esac
  if [ -n "${existing:-}" ]; then
    echo "wine: i386 programs already have the binfmt_misc handler '$existing' ($(sed -n 's/^interpreter //p' "$_quillmor_binfmt/$existing")); using it" >&2
  else
    local name="quillmor-i386-$$"
    if ! printf '%s' ":$name:M::$_quillmor_i386_magic:$_quillmor_i386_mask:$qemu:F" \
         >"$_quillmor_binfmt/register" 2>/dev/null; then
      echo "wine: 32-bit programs do not run here, and registering qemu-i386 in $_quillmor_binfmt/register failed (needs root)" >&2
      return 0
    fi
    _quillmor_binfmt_name=$name
    echo "wine: 32-bit programs run through $qemu: registered the binfmt_misc handler '$name' for i386 ELF (removed when this run ends)" >&2
  fi
  if ! "$WINE32" --version >/dev/null 2>&1; then
    echo "wine: even through qemu-i386, $(quillmor_no_32bit_reason)" >&2
    quillmor_disable_32bit
    return 0
  fi
  # Tests and scripts that must know (a time limit, a check qemu cannot
  # carry) read this: the 32-bit programs run through qemu.
  export QUILLMOR_32BIT_QEMU=$qemu
  return 0
}

quillmor_disable_32bit() {
  # Removes the handler quillmor_enable_32bit registered (and binfmt_misc,
  # if it mounted it and nothing else is registered there); nothing else.
  if [ -n "$_quillmor_binfmt_name" ]; then
    if [ -e "$_quillmor_binfmt/$_quillmor_binfmt_name" ]; then
      if echo -1 >"$_quillmor_binfmt/$_quillmor_binfmt_name" 2>/dev/null; then
        echo "wine: removed the binfmt_misc handler '$_quillmor_binfmt_name'" >&2
      else
        echo "wine: could not remove the binfmt_misc handler '$_quillmor_binfmt_name'" >&2
      fi
    fi
    _quillmor_binfmt_name=""
    _quillmor_32bit=""
    unset QUILLMOR_32BIT_QEMU
  fi
  if [ "$_quillmor_binfmt_mounted" = 1 ]; then
    local left
    left=$(find "$_quillmor_binfmt" -mindepth 1 -maxdepth 1 ! -name register ! -name status 2>/dev/null | head -n 1)
    [ -z "$left" ] && umount "$_quillmor_binfmt" 2>/dev/null || true
    _quillmor_binfmt_mounted=0
  fi
}
