#!/usr/bin/env bash
# The shipped alert rules pass promtool's checks and its unit tests, which
# give every rule series of its own; each rule waits (for:) longer than one
# run of the timer, says how bad it is and links its section of the guide.
# usage: rules.sh RULES_TEST.yml
set -euo pipefail
command -v promtool >/dev/null || { echo "skipped: no promtool (Debian's prometheus package)"; exit 77; }
test_file=$1
rules=$(dirname "$test_file")/$(sed -n 's/^  - \(.*ldbusers\.rules\.yml\)$/\1/p' "$test_file")
guide=$(dirname "$test_file")/../../docs/debian-package.md
promtool check rules "$rules"
# Every alert of the rules file is tested, and has what paging rightly needs.
status=0
for alert in $(sed -n 's/^ *- alert: //p' "$rules"); do
  grep -q "alertname: $alert\$" "$test_file" || { echo "FAIL: no test of the alert $alert"; status=1; }
  rule=$(sed -n "/^ *- alert: $alert\$/,/^ *- alert: /p" "$rules")
  for_=$(sed -n 's/^ *for: //p' <<<"$rule")
  [[ $for_ =~ ^([2-9]|[1-9][0-9]+)m$ ]] || { echo "FAIL: $alert waits '$for_', not more than one run (a minute)"; status=1; }
  grep -Eq '^ *severity: (critical|warning|info)$' <<<"$rule" || { echo "FAIL: $alert has no severity"; status=1; }
  anchor=$(sed -n 's/^ *runbook_url: ".*debian-package\.md#\(.*\)"$/\1/p' <<<"$rule")
  [ "$anchor" = "${alert,,}" ] || { echo "FAIL: $alert's runbook_url is no section of docs/debian-package.md"; status=1; }
  grep -qx "### $alert" "$guide" || { echo "FAIL: docs/debian-package.md has no section '### $alert'"; status=1; }
done
promtool test rules "$test_file" || status=1
exit $status
