#!/usr/bin/env bash
# The shipped units as systemd starts them (unit_exec.sh reads each setting
# from the unit file), with the tree's ldbusers:
#   - the metrics unit is skipped, not failed, without node_exporter's folder;
#   - a deleted settings file leaves both units starting with the defaults;
#   - each unit has its own options variable: the watch's --interval=5 does
#     not break the metrics;
#   - the oneshot's start is bounded below the timer's minute;
#   - the metrics file is 0644 whatever the umask of the caller;
#   - under the unit's rights alone (its capabilities, no new privileges, a
#     read-only system) the answer is root's, a held lock and its open too;
#   - with standard error the journal (JOURNAL_STREAM), warnings carry <4>,
#     errors <3>, the watch's start line <5>, and its standard output is JSON
#     lines alone; without, no prefix.
# usage: units.sh UNITS_DIR BIN_DIR FIXTURE OUT
set -euo pipefail
units=$1 bin=$2 fixture=$3 out=$4
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "the units run as root"
for tool in setpriv unshare systemd-analyze python3; do command -v "$tool" >/dev/null || skip "no $tool"; done
# The units see /tmp empty (PrivateTmp=), so what stands in for their
# folders and for /usr/bin/ldbusers lies out of it, in /run, wherever this
# tree is.
rm -rf "$out" && mkdir -p "$out"
out=$(mktemp -d /run/quillmor-units.XXXXXX)
trap 'rm -rf "$out"' EXIT
mkdir -p "$out/share" "$out/textfile"
status=0
fail() { echo "FAIL: $*"; status=1; }
metrics=$units/ldbusers-metrics.service watch=$units/ldbusers-watch.service
ldbusers=$out/ldbusers
cp "$bin/ldbusers" "$ldbusers"
"$fixture" "$out/share/orders.mdb" ACCOUNTS-PC FRONTDESK
printf 'LDBUSERS_FOLDERS="%s"\nLDBUSERS_WATCH_OPTIONS=""\nLDBUSERS_METRICS_OPTIONS=""\n' "$out/share" >"$out/default"
maps=(--map=/var/lib/prometheus/node-exporter="$out/textfile" --map=/etc/default/ldbusers="$out/default")
run_unit() { # [unit_exec options] UNIT [NAME=VALUE]...: its exit status; stderr in $out/err
  local opts=()
  while [[ $1 == --* ]]; do opts+=("$1"); shift; done
  local unit=$1; shift
  bash "$here/unit_exec.sh" "${opts[@]}" "${maps[@]}" "$unit" "$ldbusers" "$@" >"$out/stdout" 2>"$out/err"
}
result() { sed -n 's/^unit_exec: result=//p' "$out/err" | tail -n 1; }

# Without node_exporter's folder: skipped, as systemd skips a start whose
# condition fails, and nothing written.
run_unit --map=/var/lib/prometheus/node-exporter="$out/no-such-folder" "$metrics" || true
[ "$(result)" = condition ] || fail "without node_exporter's folder the metrics unit ends: $(result); $(head -n 2 "$out/err")"

# The settings file deleted: both start, with the units' own default folders.
rm "$out/default"
run_unit "$metrics" || true
[ "$(result)" = success ] || fail "with no /etc/default/ldbusers the metrics unit ends: $(result); $(head -n 2 "$out/err")"
grep -q "^ldbusers_unreadable_folders " "$out/textfile/ldbusers.prom" ||
  fail "with no /etc/default/ldbusers the metrics unit wrote no metrics"
rm -f "$out/textfile/ldbusers.prom"

# One options variable each: the watch's --interval does not reach the
# metrics, which would refuse it.
printf 'LDBUSERS_FOLDERS="%s"\nLDBUSERS_WATCH_OPTIONS="--interval=5"\nLDBUSERS_METRICS_OPTIONS=""\n' "$out/share" >"$out/default"
run_unit "$metrics" || true
[ "$(result)" = success ] || fail "with the watch's --interval=5 the metrics unit ends: $(result); $(head -n 2 "$out/err")"
printf 'LDBUSERS_FOLDERS="%s"\nLDBUSERS_WATCH_OPTIONS=""\nLDBUSERS_METRICS_OPTIONS=""\n' "$out/share" >"$out/default"

# The oneshot's start ends before the timer's next one, a minute on.
timeout=$(sed -n 's/^TimeoutStartSec=//p' "$metrics")
usec=$(systemd-analyze timespan "${timeout:-infinity}" 2>/dev/null | sed -n 's/^ *μs: //p')
if [ -z "$usec" ] || ((usec >= 60000000)); then
  fail "the metrics unit's start is bounded by '${timeout:-nothing}', not below the timer's minute"
fi

# The file is readable by node_exporter's user whatever the umask.
(umask 077 && run_unit "$metrics") || true
mode=$(stat -c %a "$out/textfile/ldbusers.prom" 2>/dev/null || echo none)
[ "$mode" = 644 ] || fail "under umask 077 the metrics file's mode is $mode, not 644"

# The unit's rights give root's answer: a user holds its lock, so the lock
# file is open in another process too.
coproc holder { exec "$bin/ldbusers_testhold" hold "$out/share/orders.ldb" 2 2>&1; }
read -r -t 20 ready <&"${holder[0]}" || true
[ "${ready:-}" = ready ] || fail "the lock holder did not start: ${ready:-nothing}"
holder_pid=$holder_PID
trap 'kill "$holder_pid" 2>/dev/null || true; rm -rf "$out"' EXIT
# The metrics unit's command with --count in json: each database's users
# and opens, under root's rights and under the unit's.
run_unit --as-root "$metrics" LDBUSERS_METRICS_OPTIONS="--count --format=json --output=$out/textfile/root.json" || true
run_unit "$metrics" LDBUSERS_METRICS_OPTIONS="--count --format=json --output=$out/textfile/unit.json" || true
root=$(cat "$out/textfile/root.json" 2>/dev/null || true) unit=$(cat "$out/textfile/unit.json" 2>/dev/null || true)
grep -q '"connected":1,"in_use":true' <<<"$root" || fail "root's answer does not show the held lock: $root"
grep -q '"opens":1' <<<"$root" || fail "root's answer does not show the open: $root"
[ "$unit" = "$root" ] || fail "the metrics unit's rights give"$'\n'"$unit"$'\n'"root's give"$'\n'"$root"$'\n'"$(head -n 3 "$out/err")"
# The watch has the same rights.
rights='^(CapabilityBoundingSet|AmbientCapabilities|NoNewPrivileges|User|ProtectSystem|PrivateTmp)='
[ "$(grep -E "$rights" "$watch")" = "$(grep -E "$rights" "$metrics")" ] ||
  fail "the watch's rights are not the metrics unit's: $(grep -E "$rights" "$watch")"

# The journal: the watch's command with standard error a file that
# JOURNAL_STREAM names; a FIFO named like a database makes a warning.
mkfifo "$out/share/pipe.mdb"
watch_journal() { # JOURNAL_STREAM's value or "": the watch until its first event, then SIGTERM
  local stream=$1 pid end
  : >"$out/watch.out"
  exec 3>"$out/watch.err"
  [ "$stream" != match ] || stream=$(stat -c '%d:%i' "$out/watch.err")
  JOURNAL_STREAM=$stream setsid bash "$here/unit_exec.sh" "${maps[@]}" "$watch" "$ldbusers" >"$out/watch.out" 2>&3 &
  pid=$!
  exec 3>&-
  end=$((SECONDS + 30))
  until grep -q '"event":"in-use"' "$out/watch.out" && grep -q 'not a regular file' "$out/watch.err"; do
    ((SECONDS < end)) || { fail "the watch told nothing in 30 s: $(head -n 3 "$out/watch.err")"; break; }
    sleep 0.1
  done
  # The whole session: timeout(1) puts the unit's command in a process
  # group of its own.
  pkill -TERM -s "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
watch_journal match
grep -q '^<5>ldbusers: watching the databases under .*share' "$out/watch.err" ||
  fail "the watch's start line in the journal: $(head -n 1 "$out/watch.err")"
grep -q '^<4>ldbusers: .*pipe.mdb.*not a regular file' "$out/watch.err" ||
  fail "the warning in the journal has no <4>: $(grep 'not a regular' "$out/watch.err")"
python3 -c 'import json, sys
lines = open(sys.argv[1]).read().splitlines()
assert lines, "nothing"
for line in lines: json.loads(line)' "$out/watch.out" 2>/dev/null ||
  fail "the watch's standard output is not JSON lines alone: $(head -n 3 "$out/watch.out")"
# Not the journal (JOURNAL_STREAM names another file): no prefix, no start line.
watch_journal "0:0"
grep -q '^<' "$out/watch.err" && fail "without the journal a line has a prefix: $(grep '^<' "$out/watch.err" | head -n 1)"
grep -q 'watching the databases' "$out/watch.err" && fail "without the journal the watch says its start line"
# An error: the command line's, each line <3>.
exec 3>"$out/usage.err"
JOURNAL_STREAM=$(stat -c '%d:%i' "$out/usage.err") "$ldbusers" --bogus 2>&3 || true
exec 3>&-
[ "$(cat "$out/usage.err")" = "<3>ldbusers: unrecognized option '--bogus'"$'\n'"<3>Try 'ldbusers --help' for more information." ] ||
  fail "a usage error in the journal: $(cat "$out/usage.err")"

[ $status = 0 ] && echo "ok: the units' conditions, settings, bounds, umask, rights and journal lines hold"
exit $status
