# Sourced by the packaging tests: a user in a database, as the watch and the
# metrics count one. hold_user LOCKFILE starts ldbusers_testhold (beside the
# fixture tool "$fixture") holding the user lock of slot 1, and returns once
# it holds it; release_user ends it. Only a held lock makes a database in
# use: a lock file that nobody holds a lock in was left behind.
holder_pid=""
hold_user() {
  local line
  coproc user_holder { exec "$(dirname "$fixture")/ldbusers_testhold" hold "$1" 1 2>&1; }
  holder_pid=$user_holder_PID
  IFS= read -r -t 20 line <&"${user_holder[0]}" || line="(nothing within 20 s)"
  [ "$line" = ready ] || { echo "FAIL: the lock holder of $1 said: $line"; release_user; return 1; }
}
release_user() {
  [ -n "$holder_pid" ] || return 0
  kill "$holder_pid" 2>/dev/null || true
  wait "$holder_pid" 2>/dev/null || true
  holder_pid=""
}
