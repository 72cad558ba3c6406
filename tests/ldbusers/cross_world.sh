#!/usr/bin/env bash
# The two worlds at once: ldbfixture.exe under Wine holds the sample
# database's user locks as a Windows client does, and the native Linux
# ldbusers, which tests locks with F_OFD_GETLK, must see exactly those.
# usage: cross_world.sh WINE LDBFIXTURE_EXE NATIVE_LDBUSERS SCRATCH
# Exit 77 (skipped) only when the native ldbusers is not built.
set -euo pipefail
wine=$1 fixture=$2 native=$3 scratch=$4

if [ ! -x "$native" ]; then
  echo "SKIPPED: no native ldbusers at $native (build it: scripts/build.sh native)"
  exit 77
fi
rm -rf "$scratch" && mkdir -p "$scratch"
db="$scratch/orders.mdb"
windows_db="Z:${db//\//\\}"

coproc FIX { exec "$wine" "$fixture" sample "$windows_db" 2>&1; }
fix_out=${FIX[0]} fix_in=${FIX[1]} fix_pid=$FIX_PID
stop_fixture() {
  echo stop >&"$fix_in" 2>/dev/null || true
  wait "$fix_pid" 2>/dev/null || true
}
trap stop_fixture EXIT

# Reads the fixture's next line within a bounded time; fails unless it is $1.
expect_line() {
  local line=""
  if ! IFS= read -r -t 60 line <&"$fix_out"; then
    echo "FAIL: ldbfixture said nothing within 60 s (waiting for '$1')"
    exit 1
  fi
  line=${line%$'\r'}
  if [ "$line" != "$1" ]; then
    echo "FAIL: ldbfixture said '$line', not '$1'"
    exit 1
  fi
}

status=0
check() { # NAME EXPECTED ARGS...
  local name=$1 expected=$2 got code
  shift 2
  code=0
  # Standard output alone: a client that keeps the lock file open without
  # its lock is warned about on standard error.
  got=$("$native" "$@" "$db" 2>"$scratch/stderr") || code=$?
  if [ "$code" != 0 ] || [ "$got" != "$expected" ]; then
    echo "FAIL: $name: ldbusers $* (exit $code) gave:"
    printf '%s\n' "$got"
    cat "$scratch/stderr"
    echo "expected:"
    printf '%s\n' "$expected"
    status=1
  else
    echo "ok: $name"
  fi
}

expect_line ready
check "held under Wine: slots 1 and 3" \
  "$(printf 'database,record,computer,login,connected,suspect\r\n%s,1,ACCOUNTS-PC,Admin,yes,no\r\n%s,3,WAREHOUSE-2,Admin,yes,no\r' "$db" "$db")" \
  --connected --format csv
check "two connected" 2 --count
check "the one who left in a commit" \
  "$(printf 'database,record,computer,login,connected,suspect\r\n%s,2,FRONTDESK,Admin,no,yes\r' "$db")" \
  --suspect --format csv

echo "release 3" >&"$fix_in"
expect_line "released 3"
check "after release 3: one fewer" \
  "$(printf 'database,record,computer,login,connected,suspect\r\n%s,1,ACCOUNTS-PC,Admin,yes,no\r' "$db")" \
  --connected --format csv
check "one connected" 1 --count

echo "release 1" >&"$fix_in"
expect_line "released 1"
# No lock is held now, though the fixture keeps the lock file open: as root
# --count would count that open as a user, so the locks are asked for alone.
check "after release 1: no lock held" \
  "$(printf 'database,record,computer,login,connected,suspect\r')" --connected --format csv
echo "hold 3" >&"$fix_in"
expect_line "held 3"
check "held again" 1 --count
exit $status
