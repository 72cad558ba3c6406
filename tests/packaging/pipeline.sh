#!/usr/bin/env bash
# ldbusers' metrics through a real pipeline: Debian's node_exporter, run
# directly on 127.0.0.1 with only its textfile collector, on a folder of this
# test's own; Debian's Prometheus, run directly on 127.0.0.1 with its own
# configuration, storage and port, scraping it every second and loading the
# shipped alert rules. Users hold their locks on a database, ldbusers writes
# the metrics file, and Prometheus' HTTP API is asked (within a bound) until
# ldbusers_connected_users shows them; a user leaves, ldbusers writes again,
# and the query shows one fewer. Every process it starts, it stops.
# usage: pipeline.sh BIN_DIR FIXTURE RULES OUT
set -euo pipefail
bin=$1 fixture=$2 rules=$3 out=$4
skip() { echo "skipped: $*"; exit 77; }
exporter=$(command -v prometheus-node-exporter) || skip "no prometheus-node-exporter (scripts/deps.sh installs it)"
prometheus=$(command -v prometheus) || skip "no prometheus (scripts/deps.sh installs it)"
for tool in curl python3; do command -v "$tool" >/dev/null || skip "no $tool"; done

rm -rf "$out" && mkdir -p "$out/textfile" "$out/tsdb" "$out/share"
share=$(cd "$out/share" && pwd)
database="$share/orders.mdb"
"$fixture" "$database" ACCOUNTS-PC FRONTDESK WAREHOUSE-2

servers=()
holder_pid="" holder_in=""
stop_all() {
  [ -z "$holder_in" ] || { echo stop >&"$holder_in"; } 2>/dev/null || true
  for pid in $holder_pid "${servers[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in $holder_pid "${servers[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_all EXIT
deadline() { echo $((SECONDS + $1)); }

# A free port on 127.0.0.1, as the system hands one out.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Two users connected: the holder keeps the locks of slots 1 and 3.
coproc holder { exec "$bin/ldbusers_testhold" hold "$share/orders.ldb" 1 3 2>&1; }
holder_pid=$holder_PID holder_in=${holder[1]}
expect_line() { # what the holder must say next, within 20 s
  local line
  IFS= read -r -t 20 line <&"${holder[0]}" || { echo "FAIL: the lock holder said nothing (waiting for '$1')"; exit 1; }
  [ "$line" = "$1" ] || { echo "FAIL: the lock holder said '$line', not '$1'"; exit 1; }
}
expect_line ready

write_metrics() {
  "$bin/ldbusers" -r --format=prometheus --output="$out/textfile/ldbusers.prom" "$share" ||
    { echo "FAIL: ldbusers -r --format=prometheus exited with $?"; exit 1; }
}
write_metrics
grep -qx "ldbusers_connected_users{database=\"$database\"} 2" "$out/textfile/ldbusers.prom" ||
  { echo "FAIL: the metrics file says:"; cat "$out/textfile/ldbusers.prom"; exit 1; }

exporter_port=$(free_port)
"$exporter" --web.listen-address="127.0.0.1:$exporter_port" --collector.disable-defaults \
  --collector.textfile --collector.textfile.directory="$out/textfile" >"$out/node_exporter.log" 2>&1 &
servers+=($!)

prometheus_port=$(free_port)
cp "$rules" "$out/ldbusers.rules.yml"
cat >"$out/prometheus.yml" <<YAML
global:
  scrape_interval: 1s
  evaluation_interval: 1s
rule_files:
  - ldbusers.rules.yml
scrape_configs:
  - job_name: ldbusers_pipeline_node
    static_configs:
      - targets: ['127.0.0.1:$exporter_port']
YAML
"$prometheus" --config.file="$out/prometheus.yml" --storage.tsdb.path="$out/tsdb" \
  --web.listen-address="127.0.0.1:$prometheus_port" \
  >"$out/prometheus.log" 2>&1 &
servers+=($!)

# The value of an instant query with one series ("none" while it has none).
query() {
  curl -sS --max-time 2 "http://127.0.0.1:$prometheus_port/api/v1/query" --data-urlencode "query=$1" 2>/dev/null |
    python3 -c 'import json, sys
r = json.load(sys.stdin)["data"]["result"]
print(r[0]["value"][1] if len(r) == 1 else "none" if not r else "many")' 2>/dev/null || echo "no answer"
}
# Asks until the query gives `want`, for at most `seconds`.
await() { # query want seconds
  local end got
  end=$(deadline "$3")
  while :; do
    got=$(query "$1")
    [ "$got" = "$2" ] && return 0
    if ((SECONDS >= end)); then
      echo "FAIL: $1 is '$got' after $3 s, not '$2'"
      echo "--- node_exporter:"; tail -n 5 "$out/node_exporter.log"
      echo "--- prometheus:"; tail -n 5 "$out/prometheus.log"
      exit 1
    fi
    for pid in "${servers[@]}"; do
      kill -0 "$pid" 2>/dev/null || { echo "FAIL: a server ended:"; tail -n 3 "$out"/*.log; exit 1; }
    done
    sleep 0.2
  done
}
connected="ldbusers_connected_users{database=\"$database\",job=\"ldbusers_pipeline_node\"}"
await "$connected" 2 30
await "ldbusers_recorded_users{database=\"$database\"}" 3 5
# The stale rule's selector matches the file as node_exporter names it.
await "count(node_textfile_mtime_seconds{file=~\"(.*/)?ldbusers\\\\.prom\"})" 1 5

# FRONTDESK (slot 3) leaves.
echo "release 3" >&"$holder_in"
expect_line "released 3"
write_metrics
await "$connected" 1 15
# The last one leaves: the client closes the lock file too.
echo stop >&"$holder_in"
holder_in=""
wait "$holder_pid" || { echo "FAIL: the lock holder ended with $?"; exit 1; }
holder_pid=""
write_metrics
await "$connected" 0 15

# Every shipped rule evaluates against the real series without an error.
health=$(curl -sS --max-time 2 "http://127.0.0.1:$prometheus_port/api/v1/rules" | python3 -c 'import json, sys
rules = [r for g in json.load(sys.stdin)["data"]["groups"] for r in g["rules"]]
print(len(rules), sorted({r["health"] for r in rules}))')
rule_count=$(grep -c '^ *- alert: ' "$rules")
[ "$health" = "$rule_count ['ok']" ] || { echo "FAIL: the rules in Prometheus: $health (the file has $rule_count)"; exit 1; }

echo "ok: Prometheus saw 2, then 1, then 0 users connected to $database, in ${SECONDS} s"
