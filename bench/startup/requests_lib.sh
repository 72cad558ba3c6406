# Sourced by requests.sh and run.sh: start-up counted in requests to the
# Wine server. Needs scripts/winenv.sh sourced and WINEPREFIX set.

# Prints "requests properties" of the GUI thread in trace $1, the thread
# that creates the main window of class $2, once that thread has gone idle;
# exits 1 while it has not.
startup_count() {
  awk -v class="class=L\"$2\"" '
    FNR == NR {
      if (!match($0, /^[0-9a-f]+: [a-z_]+\( /)) next
      t = substr($0, 1, index($0, ":") - 1)
      if ($2 == "init_first_thread(") last[t] = FNR
      if (gui == "" && $2 == "create_window(" && index($0, class)) { gui = t; from = last[t] }
      next
    }
    gui == "" || FNR < from || index($0, gui ": ") != 1 { next }
    $0 ~ /^[0-9a-f]+: [a-z_]+\( / { requests++; if ($2 == "get_window_property(") properties++ }
    FNR > from && index($0, gui ": get_message() = PENDING") == 1 { idle = 1; exit }
    END { if (!idle) exit 1; print requests + 0, properties + 0 }
  ' "$1" "$1"
}

# Starts program $2 with loader $1 once under a fresh server that traces
# every request (WINEDEBUG=+server) and prints "requests properties" of its
# GUI thread, whose main window is of class $3, from its start to its first
# look for a message that finds none. Waits at most 60 s for that.
startup_requests() {
  local wine=$1 exe=$2 class=$3 trace program result=""
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w >/dev/null 2>&1 || true
  trace=$(mktemp)
  WINEDEBUG=+server "$wine" "$exe" >/dev/null 2>"$trace" &
  program=$!
  for _ in $(seq 1 300); do
    if result=$(startup_count "$trace" "$class"); then break; fi
    result=""
    sleep 0.2
  done
  kill "$program" 2>/dev/null || true
  wait "$program" 2>/dev/null || true
  "$WINESERVER" -k >/dev/null 2>&1 || true
  rm -f "$trace"
  [ -n "$result" ] || { echo "$exe: did not go idle" >&2; return 1; }
  echo "$result"
}
