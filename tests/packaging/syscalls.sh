#!/usr/bin/env bash
# Every system call that a traced run of a unit's command made (strace -f
# output) is one the unit's SystemCallFilter= lets through: in its allow
# list and in none of its "~" deny lists, the groups as this systemd expands
# them. A call the filter refused would fail with EPERM (SystemCallErrorNumber)
# and the answer would change without a word.
# usage: syscalls.sh UNIT TRACE
set -euo pipefail
unit=$1 trace=$2
command -v systemd-analyze >/dev/null || { echo "skipped: no systemd-analyze"; exit 77; }
expand() { # a filter's words: the system calls they name, groups expanded
  local word
  for word in "$@"; do
    case $word in
      @*) systemd-analyze syscall-filter "$word" | sed '1d' | sed -n 's/^ *\([@a-z_0-9-]*\)$/\1/p' |
            while read -r n; do expand "$n"; done ;;
      *) echo "$word" ;;
    esac
  done
}
allowed=$(mktemp) denied=$(mktemp) used=$(mktemp)
trap 'rm -f "$allowed" "$denied" "$used"' EXIT
while read -r filter; do
  if [[ $filter == ~* ]]; then read -ra words <<<"${filter#\~}"; expand "${words[@]}" >>"$denied"
  else read -ra words <<<"$filter"; expand "${words[@]}" >>"$allowed"; fi
done <<<"$(sed -n 's/^SystemCallFilter=//p' "$unit")"
[ -s "$allowed" ] || { echo "FAIL: $unit allows every system call"; exit 1; }
sed -E 's/^[0-9]+ +//; s/\(.*//; s/^<\.\.\. ([a-z_0-9]+) resumed>.*/\1/' "$trace" | grep -E '^[a-z_0-9]+$' | sort -u >"$used"
[ -s "$used" ] || { echo "FAIL: no system call in $trace"; exit 1; }
sort -u -o "$allowed" "$allowed"
sort -u -o "$denied" "$denied"
refused=$( (comm -23 "$used" "$allowed"; comm -12 "$used" "$denied") | sort -u)
[ -z "$refused" ] || { echo "FAIL: $(basename "$unit") refuses system calls its command made: $(paste -sd' ' - <<<"$refused")"; exit 1; }
echo "ok: the $(wc -l <"$used") system calls of the run, all let through by $(basename "$unit")'s filter"
