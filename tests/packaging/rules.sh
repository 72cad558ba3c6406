#!/usr/bin/env bash
# The shipped alert rules pass promtool's checks and its unit tests, which
# give every rule series of its own.
# usage: rules.sh RULES_TEST.yml
set -euo pipefail
command -v promtool >/dev/null || { echo "skipped: no promtool (Debian's prometheus package)"; exit 77; }
test_file=$1
rules=$(dirname "$test_file")/$(sed -n 's/^  - \(.*ldbusers\.rules\.yml\)$/\1/p' "$test_file")
promtool check rules "$rules"
# Every alert of the rules file is tested.
for alert in $(sed -n 's/^ *- alert: //p' "$rules"); do
  grep -q "alertname: $alert\$" "$test_file" || { echo "FAIL: no test of the alert $alert"; exit 1; }
done
promtool test rules "$test_file"
