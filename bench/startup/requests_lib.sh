# Sourced by requests.sh and run.sh: start-up counted in requests to the
# Wine server. Needs scripts/winenv.sh sourced and WINEPREFIX set.

# The Windows directory of the prefix as both programs find it at start-up:
# the library $1 (quillmor.exe opens its window only with one there) and a
# history of ten databases, which both read and put in their File menu.
startup_windows_directory() {
  local windir="$WINEPREFIX/drive_c/windows" i
  cp "$1" "$windir/msldbusr.dll"
  for i in 0 1 2 3 4 5 6 7 8 9; do printf 'C:\\Databases\\office %d\\orders.mdb\r\n' "$i"; done >"$windir/quillmor.ini"
}

# The requests of the GUI thread in trace $1, the thread that creates the
# main window of class $2, from its start to its first look for a message
# that finds none, one line each (the request's name and its arguments);
# exits 1 while that thread has not gone idle.
startup_gui_requests() {
  awk -v class="class=L\"$2\"" '
    FNR == NR {
      if (!match($0, /^[0-9a-f]+: [a-z_]+\( /)) next
      t = substr($0, 1, index($0, ":") - 1)
      if ($2 == "init_first_thread(") last[t] = FNR
      if (gui == "" && $2 == "create_window(" && index($0, class)) { gui = t; from = last[t] }
      next
    }
    gui == "" || FNR < from || index($0, gui ": ") != 1 { next }
    $0 ~ /^[0-9a-f]+: [a-z_]+\( / { lines[++n] = $0 }
    FNR > from && index($0, gui ": get_message() = PENDING") == 1 { idle = 1; exit }
    END { if (!idle) exit 1; for (i = 1; i <= n; i++) print lines[i] }
  ' "$1" "$1"
}

# Starts program $2 with loader $1 until its GUI thread, whose main window
# is of class $3, goes idle, the requests to the server traced into file $4
# (kept whole); true once it went idle, within 60 s.
startup_run_traced() {
  local wine=$1 exe=$2 class=$3 trace=$4 debug=$5 program ok=""
  WINEDEBUG=$debug "$wine" "$exe" >/dev/null 2>>"$trace" &
  program=$!
  for _ in $(seq 1 300); do
    if startup_gui_requests "$trace" "$class" >/dev/null; then ok=1; break; fi
    sleep 0.2
  done
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  [ -n "$ok" ] || { echo "$exe: did not go idle" >&2; return 1; }
}

# Starts program $2 with loader $1 once under a fresh server that traces
# every request (WINEDEBUG=+server) and writes the requests of its GUI
# thread, whose main window is of class $3, from its start to its first look
# for a message that finds none, into file $4 (startup_gui_requests). The
# server is brought up first by the minimal window beside the program, so
# that the program finds the prefix's desktop and services running: whether
# the program or the prefix's own start-up brought the desktop up first
# moved the count by 26 requests from run to run. Waits at most 60 s for
# each.
startup_trace() {
  local wine=$1 exe=$2 class=$3 out=$4 trace ok=""
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w >/dev/null 2>&1 || true
  trace=$(mktemp)
  # The server inherits the warm-up's standard error and traces into it.
  if startup_run_traced "$wine" "$(dirname "$exe")/minimal_window.exe" MinimalWindow "$trace" +server &&
     startup_run_traced "$wine" "$exe" "$class" "$trace" -all &&
     startup_gui_requests "$trace" "$class" >"$out"; then ok=1; fi
  "$WINESERVER" -k >/dev/null 2>&1 || true
  rm -f "$trace"
  [ -n "$ok" ]
}

# "requests properties" of the requests in file $1: all of them, and the
# look-ups of window properties, which Wine sends to its server every time.
startup_count() {
  awk '{ n++ } $2 == "get_window_property(" { p++ } END { print n + 0, p + 0 }' "$1"
}

# The kinds of request in which files $1 (named $3) and $2 (named $4)
# differ, one line each: the difference, the kind, both counts; the largest
# differences first; "none" when they differ in none.
startup_kinds_differ() {
  awk -v a="$3" -v b="$4" '
    { k = substr($2, 1, length($2) - 1) }
    FNR == NR { x[k]++; all[k] = 1; next }
    { y[k]++; all[k] = 1 }
    END {
      for (k in all) if (x[k] != y[k]) {
        d = x[k] - y[k]
        printf "%d\t%+5d %-26s %s %d, %s %d\n", d < 0 ? -d : d, d, k, a, x[k] + 0, b, y[k] + 0
      }
    }' "$1" "$2" | sort -t "$(printf '\t')" -k1,1nr -k2 | cut -f2- | grep . || echo none
}

# Starts program $2 with loader $1 as startup_trace does and prints
# "requests properties" of its GUI thread (startup_count); with $4, keeps
# the requests in that file.
startup_requests() {
  local wine=$1 exe=$2 class=$3 keep=${4:-} out
  out=${keep:-$(mktemp)}
  startup_trace "$wine" "$exe" "$class" "$out" || { [ -n "$keep" ] || rm -f "$out"; return 1; }
  startup_count "$out"
  [ -n "$keep" ] || rm -f "$out"
}
