#!/usr/bin/env bash
# The Debian package as an administrator meets it: built from this tree by
# dpkg-buildpackage and debhelper (packaging_deb_build), passed by lintian,
# pedantic, with no tag but its overrides, installed with dpkg -i on the
# machine; then the program, its man page, its completion and its units are
# looked at where they were installed, nothing is enabled or started, and
# dpkg --purge leaves none of its files behind. The package is purged
# whatever happens. The other tests run the tree's own ldbusers, never
# /usr/bin's.
# usage: deb_install.sh DEB VERSION FIXTURE OUT
set -euo pipefail
deb=$1 version=$2 fixture=$3 out=$4
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "installing a package needs root"
for tool in dpkg-deb lintian man systemd-analyze; do
  command -v "$tool" >/dev/null || skip "no $tool (scripts/deps.sh installs it)"
done
# dpkg waits for nobody: another install on the machine holds its lock for a
# while at most, so a refusal for the lock is tried again, within a bound.
dpkg_with_lock() {
  local deadline=$((SECONDS + 90))
  while true; do
    if dpkg "$@" >"$out/dpkg.log" 2>&1; then return 0; fi
    grep -q 'lock' "$out/dpkg.log" && ((SECONDS < deadline)) || { cat "$out/dpkg.log"; return 1; }
    sleep 0.5
  done
}
# A run of this test that was killed (by ctest's timeout) before its purge
# left its mark: that package is this test's to remove. Any other is not.
if [ -e "$out/installed-by-this-test" ] && dpkg-query -W ldbusers >/dev/null 2>&1; then
  echo "purging the package that an earlier run of this test left installed"
  dpkg_with_lock --purge ldbusers || { echo "FAIL: dpkg --purge ldbusers: $(tail -n 1 "$out/dpkg.log")"; exit 1; }
fi
if dpkg-query -W -f='${Status}' ldbusers 2>/dev/null | grep -q 'ok installed'; then
  skip "the package ldbusers is installed on this machine already; this test would remove it"
fi
[ ! -e /usr/bin/ldbusers ] || skip "/usr/bin/ldbusers exists and is no package's"

status=0
fail() { echo "FAIL: $*"; status=1; }
rm -rf "$out" && mkdir -p "$out"
[ -f "$deb" ] || { echo "FAIL: no package $deb (packaging_deb_build makes it)"; exit 1; }
dbgsym=$(dirname "$deb")/ldbusers-dbgsym_${version}-1_$(dpkg --print-architecture).deb
[ -f "$dbgsym" ] || fail "no -dbgsym package beside $(basename "$deb")"

# lintian, pedantic, informational and experimental tags too: none but those
# overridden, each with its reason (debian/ldbusers.lintian-overrides).
lintian --pedantic -I -E --fail-on error,warning,info,pedantic,experimental "$deb" "$dbgsym" >"$out/lintian.out" 2>&1 ||
  fail "lintian: $(grep -v 'root privileges' "$out/lintian.out")"
[ -z "$(grep -v 'root privileges' "$out/lintian.out")" ] || fail "lintian says: $(grep -v 'root privileges' "$out/lintian.out")"

# What the package holds, and what it asks of the machine.
expected_files='/etc/default/ldbusers
/usr/bin/ldbusers
/usr/lib/systemd/system/ldbusers-metrics.service
/usr/lib/systemd/system/ldbusers-metrics.timer
/usr/lib/systemd/system/ldbusers-watch.service
/usr/share/bash-completion/completions/ldbusers
/usr/share/doc/ldbusers/changelog.Debian.gz
/usr/share/doc/ldbusers/copyright
/usr/share/doc/ldbusers/examples/ldbusers.rules.yml
/usr/share/lintian/overrides/ldbusers
/usr/share/man/man1/ldbusers.1.gz'
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' | sort)
[ "$files" = "$expected_files" ] || fail "the package holds"$'\n'"$files"
[ -z "$(dpkg-deb -c "$deb" | awk '$2 != "root/root"')" ] || fail "files not owned by root"
[ "$(dpkg-deb -f "$deb" Suggests)" = "samba, prometheus-node-exporter" ] || fail "Suggests: $(dpkg-deb -f "$deb" Suggests)"
# dh_shlibdeps: glibc and, linked shared, the C++ runtime.
depends=$(dpkg-deb -f "$deb" Depends)
grep -q '^libc6 (>= ' <<<"$depends" && grep -q 'libstdc++6 (>= ' <<<"$depends" || fail "Depends: $depends"
[ "$(dpkg-deb -f "$deb" Maintainer)" = "Quillmor Developers <packaging@quillmor.invalid>" ] ||
  fail "Maintainer: $(dpkg-deb -f "$deb" Maintainer)"
# The maintainer scripts of dh_installsystemd: no stop before an upgrade.
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar t | sed -n 's|^\./\(.*inst\)$|\1|p; s|^\./\(.*rm\)$|\1|p' | sort | paste -sd' ' -)
[ "$scripts" = "postinst postrm" ] || fail "the maintainer scripts are: $scripts"
dpkg-deb --fsys-tarfile "$deb" | tar xO ./usr/bin/ldbusers >"$out/ldbusers"
grep -q '\.symtab' <<<"$(readelf -S "$out/ldbusers")" && fail "/usr/bin/ldbusers is not stripped"
grep -q 'NEEDED.*libstdc++' <<<"$(readelf -d "$out/ldbusers")" || fail "/usr/bin/ldbusers has the C++ runtime linked in"
# Its debugging symbols are in the -dbgsym package, by build-id.
build_id=$(readelf -n "$out/ldbusers" | sed -n 's/^ *Build ID: //p')
grep -q "usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug" <<<"$(dpkg-deb -c "$dbgsym")" ||
  fail "the -dbgsym package has no symbols for build-id $build_id"
# The licences: the project's, and those of the two libraries compiled in.
copyright=$(dpkg-deb --fsys-tarfile "$deb" | tar xO ./usr/share/doc/ldbusers/copyright)
for want in '^Files: \*$' '^License: Expat$' '^License: BSD-3-clause$' 'CLI11' 'nlohmann-json' 'Quillmor developers'; do
  grep -q "$want" <<<"$copyright" || fail "the copyright file has no '$want'"
done
# The changelog's entry is the version of project(VERSION), dated.
entry=$(dpkg-deb --fsys-tarfile "$deb" | tar xO ./usr/share/doc/ldbusers/changelog.Debian.gz | gzip -dc | sed -n 1p)
[[ $entry == "ldbusers (${version}-1) "* ]] || fail "the changelog's first entry: $entry"

# The folders that are there before, which the purge must leave.
dirs_before=$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ { sub(/^\./, "", $6); sub(/\/$/, "", $6); print $6 }' |
  while read -r d; do [ -z "$d" ] || [ ! -d "$d" ] || echo "$d"; done)

purge() {
  if dpkg-query -W ldbusers >/dev/null 2>&1; then
    dpkg_with_lock --purge ldbusers || { echo "FAIL: dpkg --purge ldbusers: $(tail -n 1 "$out/dpkg.log")"; return; }
  fi
  rm -f "$out/installed-by-this-test"
}
trap purge EXIT

touch "$out/installed-by-this-test"
dpkg_with_lock -i "$deb" || { fail "dpkg -i $deb: $(tail -n 1 "$out/dpkg.log")"; exit 1; }
[ "$(dpkg-query -W -f='${Version}' ldbusers)" = "${version}-1" ] || fail "dpkg says version $(dpkg-query -W -f='${Version}' ldbusers)"
[ "$(/usr/bin/ldbusers --version | head -n 1)" = "ldbusers (Quillmor) $version" ] || fail "ldbusers --version: $(/usr/bin/ldbusers --version)"
grep -qx 'License MIT: <https://opensource.org/license/mit>.' <<<"$(/usr/bin/ldbusers --version)" || fail "ldbusers --version names no licence"
[ "$(man -w ldbusers)" = /usr/share/man/man1/ldbusers.1.gz ] || fail "man -w ldbusers: $(man -w ldbusers 2>&1)"
page=$(MANWIDTH=80 man ldbusers 2>/dev/null | col -b)
grep -qx 'INSTALLING THE PACKAGE' <<<"$page" || fail "man ldbusers has no section INSTALLING THE PACKAGE"
grep -q 'systemctl enable --now ldbusers-metrics.timer' <<<"$page" || fail "man ldbusers does not tell how to enable the timer"
[ "$(dpkg-query -W -f='${Conffiles}' ldbusers | awk '{print $1}')" = /etc/default/ldbusers ] ||
  fail "conffiles: $(dpkg-query -W -f='${Conffiles}' ldbusers)"

# bash-completion loads the file by the command's name, as on a user's Tab.
completion=$(bash --norc --noprofile -c '. /usr/share/bash-completion/bash_completion
  __load_completion ldbusers && complete -p ldbusers' 2>&1) || true
[ "$completion" = "complete -F _ldbusers ldbusers" ] || fail "bash-completion loads for ldbusers: $completion"

# The units as systemd reads them, without the machine's systemd; each
# names the installed program and the settings file.
units=(/usr/lib/systemd/system/ldbusers-watch.service /usr/lib/systemd/system/ldbusers-metrics.service
       /usr/lib/systemd/system/ldbusers-metrics.timer)
# Its warnings about our units fail the test too (about the machine's own
# units, they are not ours to mend).
if ! SYSTEMD_LOG_LEVEL=notice systemd-analyze verify "${units[@]}" >"$out/verify.log" 2>&1; then
  fail "systemd-analyze verify: $(cat "$out/verify.log")"
elif grep -q ldbusers "$out/verify.log"; then
  fail "systemd-analyze verify warns: $(grep ldbusers "$out/verify.log")"
fi
for unit in ldbusers-watch.service ldbusers-metrics.service; do
  grep -q '^EnvironmentFile=-/etc/default/ldbusers$' "/usr/lib/systemd/system/$unit" || fail "$unit reads no /etc/default/ldbusers"
  # systemd's own measure of what the unit may do: at most 3.0 of 10.
  exposure=$(systemd-analyze security --offline=true "/usr/lib/systemd/system/$unit" 2>&1 |
    sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
  echo "systemd-analyze security $unit: ${exposure:-none}"
  awk -v e="${exposure:-99}" 'BEGIN { exit !(e <= 3.0) }' || fail "$unit's exposure is ${exposure:-not given}, above 3.0"
done
grep -q '^ExecStart=/usr/bin/ldbusers -r --format=prometheus --output=/var/lib/prometheus/node-exporter/ldbusers.prom ' \
  /usr/lib/systemd/system/ldbusers-metrics.service || fail "ldbusers-metrics.service does not write node_exporter's file"
calendar=$(systemd-analyze calendar "$(sed -n 's/^OnCalendar=//p' /usr/lib/systemd/system/ldbusers-metrics.timer)" 2>&1 |
  sed -n 's/^ *Normalized form: //p')
[ "$calendar" = '*-*-* *:*:00' ] || fail "the timer runs at $calendar, not every minute"
# A unit's command as systemd gives it to the installed program: the
# settings of /etc/default/ldbusers put in, split at spaces. FOLDERS, when
# given, stands for the shipped folders.
settings=$(env -i bash -c 'set -a; . /etc/default/ldbusers
  printf "%s\n%s\n%s\n" "$LDBUSERS_WATCH_OPTIONS" "$LDBUSERS_METRICS_OPTIONS" "$LDBUSERS_FOLDERS"')
{ read -r watch_options; read -r metrics_options; read -r folders; } <<<"$settings"
unit_command() { # UNIT [FOLDERS]
  local line
  line=$(sed -n 's/^ExecStart=//p' "/usr/lib/systemd/system/$1")
  line=${line//\$LDBUSERS_WATCH_OPTIONS/$watch_options}
  line=${line//\$LDBUSERS_METRICS_OPTIONS/$metrics_options}
  line=${line//\$LDBUSERS_FOLDERS/${2:-$folders}}
  read -ra command <<<"$line"
}

# The metrics unit's command, with the shipped settings (its output put in a
# folder of this test's own): the program takes it and writes the file.
unit_command ldbusers-metrics.service
for i in "${!command[@]}"; do
  [[ ${command[i]} != --output=* ]] || command[i]=--output=$out/ldbusers.prom
done
metrics_status=0
timeout 60 "${command[@]}" 2>"$out/metrics.err" || metrics_status=$?
case $metrics_status in
  0 | 2 | 6) grep -q '^ldbusers_unreadable_databases ' "$out/ldbusers.prom" ||
               fail "ldbusers-metrics.service's command wrote no metrics: $(head -c 300 "$out/metrics.err")" ;;
  *) fail "ldbusers-metrics.service's command (${command[*]}) exits with $metrics_status: $(head -n 3 "$out/metrics.err")" ;;
esac
grep -q "^SuccessExitStatus=2 6$" /usr/lib/systemd/system/ldbusers-metrics.service ||
  fail "ldbusers-metrics.service fails when a folder or database is unreadable, which its metrics tell"

# The watch unit's command on a folder with a database in use: its first
# look tells so in a JSON line, and SIGTERM ends it with 0.
mkdir -p "$out/share"
"$fixture" "$out/share/orders.mdb" ACCOUNTS-PC
. "$(dirname "$0")/hold_user.sh"
hold_user "$out/share/orders.ldb" || status=1
unit_command ldbusers-watch.service "$out/share"
"${command[@]}" >"$out/watch.jsonl" 2>"$out/watch.err" &
watch_pid=$!
end=$((SECONDS + 20))
until grep -q '"event":"in-use","database":"'"$out/share/orders.mdb"'"' "$out/watch.jsonl"; do
  if ((SECONDS >= end)) || ! kill -0 "$watch_pid" 2>/dev/null; then
    fail "ldbusers-watch.service's command (${command[*]}) told nothing: $(head -n 3 "$out/watch.err")"
    break
  fi
  sleep 0.1
done
kill -TERM "$watch_pid" 2>/dev/null || true
watch_status=0
wait "$watch_pid" || watch_status=$?
release_user
[ "$watch_status" = 0 ] || fail "ldbusers-watch.service's command ends with $watch_status on SIGTERM"

# Nothing enabled, nothing started.
for unit in ldbusers-watch.service ldbusers-metrics.timer; do
  state=$(systemctl --root=/ is-enabled "$unit" 2>&1) || true
  [ "$state" = disabled ] || fail "$unit is $state after the install"
done
[ -z "$(find /etc/systemd/system -name 'ldbusers*' 2>/dev/null)" ] || fail "the install enabled a unit"

# The purge leaves nothing: no file, and no folder that was not there before.
installed=$(dpkg -L ldbusers | sort)
trap - EXIT
dpkg_with_lock --purge ldbusers && rm -f "$out/installed-by-this-test" ||
  fail "dpkg --purge ldbusers: $(tail -n 1 "$out/dpkg.log")"
left=$(while read -r f; do
  [ -e "$f" ] || [ -L "$f" ] || continue
  grep -qxF "$f" <<<"$dirs_before" || echo "$f"
done <<<"$(grep -vx "/." <<<"$installed")")
[ -z "$left" ] || fail "dpkg --purge left behind:"$'\n'"$left"
dpkg-query -W ldbusers >/dev/null 2>&1 && fail "dpkg still knows the package after --purge"

[ $status = 0 ] && echo "ok: $(basename "$deb") installs, works and purges cleanly"
exit $status
