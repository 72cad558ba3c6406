#!/usr/bin/env bash
# The units' life as the package's maintainer scripts give it, in a scratch
# root where the machine's /usr and /etc lie under overlays (a mount
# namespace of this test's own, so nothing of the machine changes): dpkg
# --root installs the package, which enables and starts nothing;
# `systemctl --root` enables the timer and the watch; a watch is started from
# the unit's command; dpkg upgrades to a build of a higher version, whose
# postinst reloads systemd and restarts what runs; dpkg purges it, and the
# enablement links, the state of deb-systemd-helper and every file of the
# package are gone.
# No systemd is PID 1 here: the maintainer scripts run chrooted into the
# root, where /run/systemd/system says that systemd runs, and systemctl and
# deb-systemd-invoke are stand-ins that write down each call (shown at the
# end) and do what systemd would: try-restart stops the running watch and
# starts the unit's command again, with the installed program.
# usage: deb_life.sh RELEASE_DEB UPGRADE_DEB FIXTURE OUT
set -euo pipefail
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "a scratch root of overlays needs root"
for tool in dpkg systemctl unshare chroot; do command -v "$tool" >/dev/null || skip "no $tool"; done
if [ -z "${DEB_LIFE_IN_NAMESPACE:-}" ]; then
  DEB_LIFE_IN_NAMESPACE=1 exec unshare -m --propagation private bash "$0" "$@"
fi
release=$1 upgrade=$2 fixture=$3 out=$4
rm -rf "$out" && mkdir -p "$out"
R="$out/root"
status=0
fail() { echo "FAIL: $*"; status=1; }

# The scratch root: /usr and /etc of the machine under overlays, a /var of
# its own with dpkg's database of the machine (so that the package's
# dependencies are there), /dev and /proc of the machine.
mkdir -p "$R" "$out/upper" "$out/work"
for d in usr etc; do
  mkdir -p "$R/$d" "$out/upper/$d" "$out/work/$d"
  mount -t overlay overlay -o "lowerdir=/$d,upperdir=$out/upper/$d,workdir=$out/work/$d" "$R/$d" ||
    skip "no overlay mounts here"
done
for d in bin sbin lib lib64; do
  if [ -L "/$d" ]; then ln -s "$(readlink "/$d")" "$R/$d"; elif [ -d "/$d" ]; then skip "/$d is not merged into /usr"; fi
done
mkdir -p "$R/var/lib/dpkg/info" "$R/var/lib/dpkg/updates" "$R/var/lib/dpkg/triggers" "$R/var/log" \
  "$R/var/lib/systemd" "$R/run/systemd/system" "$R/run/ldbusers-test" "$R/tmp" "$R/dev" "$R/proc" "$R/srv/share"
cp /var/lib/dpkg/status "$R/var/lib/dpkg/status"
[ ! -e /var/lib/dpkg/arch ] || cp /var/lib/dpkg/arch "$R/var/lib/dpkg/arch"
touch "$R/var/lib/dpkg/available"
mount --rbind /dev "$R/dev"
mount --rbind /proc "$R/proc"
# Nothing of the machine's own enablement is the package's to keep or remove.
mkdir -p "$R/etc/systemd/system"

calls="$R/var/log/maintainer-script-calls"
# The stand-ins, found first on the scripts' PATH.
mkdir -p "$R/usr/local/sbin"
cat >"$R/usr/local/sbin/systemctl" <<'EOF'
#!/bin/sh
echo "systemctl $*" >>/var/log/maintainer-script-calls
case " $* " in *" daemon-reload "*) exit 0 ;; esac
exec /usr/bin/systemctl "$@"
EOF
cat >"$R/usr/local/sbin/deb-systemd-invoke" <<'EOF'
#!/bin/sh
# What systemd does for try-restart of the watch: a running watch is stopped
# and the unit's command started again with the installed program.
echo "deb-systemd-invoke $*" >>/var/log/maintainer-script-calls
action=$1; shift
[ "$action" = try-restart ] || [ "$action" = restart ] || exit 0
for unit in "$@"; do
  pidfile=/run/ldbusers-test/$unit.pid
  [ -f "$pidfile" ] || continue
  pid=$(cat "$pidfile")
  echo "  $unit was running as $pid: $(readlink "/proc/$pid/exe")" >>/var/log/maintainer-script-calls
  kill -TERM "$pid"
  while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
  /run/ldbusers-test/start "$unit"
  echo "  $unit runs as $(cat "$pidfile")" >>/var/log/maintainer-script-calls
done
EOF
# Starts a unit's command as systemd would: the settings file's variables
# put in and split at spaces, standard output to a file of its own.
cat >"$R/run/ldbusers-test/start" <<'EOF'
#!/bin/sh
unit=$1
set -a; . /etc/default/ldbusers; set +a
line=$(sed -n 's/^ExecStart=//p' "/usr/lib/systemd/system/$unit")
eval "set -- $line"
setsid "$@" >>"/run/ldbusers-test/$unit.out" 2>>"/run/ldbusers-test/$unit.err" </dev/null &
echo $! >"/run/ldbusers-test/$unit.pid"
EOF
chmod 755 "$R/usr/local/sbin/systemctl" "$R/usr/local/sbin/deb-systemd-invoke" "$R/run/ldbusers-test/start"

running=""
stop_watch() {
  local pid
  pid=$(cat "$R/run/ldbusers-test/ldbusers-watch.service.pid" 2>/dev/null) || return 0
  kill -TERM "$pid" 2>/dev/null || true
}
. "$(dirname "$0")/hold_user.sh"
trap 'stop_watch; release_user' EXIT
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
rdpkg() { # dpkg in the scratch root, its output kept
  dpkg --root="$R" --force-not-root "$@" >>"$out/dpkg.log" 2>&1 || { tail -n 5 "$out/dpkg.log"; return 1; }
}
# The enablement links (and, with "state", deb-systemd-helper's record of them).
links() {
  local where=("$R/etc/systemd/system")
  [ "${1:-}" != state ] || where+=("$R/var/lib/systemd")
  find "${where[@]}" -name '*ldbusers*' 2>/dev/null | sed "s|^$R||" | sort
}
phase() { echo "$*:" >>"$calls"; }

# Install: nothing enabled, nothing started.
phase "dpkg -i $(basename "$release")"
rdpkg -i "$release" || { fail "dpkg -i $(basename "$release")"; exit 1; }
version_before=$(chroot "$R" /usr/bin/ldbusers --version | head -n 1)
[ -z "$(find "$R/etc/systemd/system" -name 'ldbusers*')" ] || fail "the install enabled a unit: $(links)"
for unit in ldbusers-watch.service ldbusers-metrics.timer; do
  state=$(systemctl --root="$R" is-enabled "$unit" 2>&1) || true
  [ "$state" = disabled ] || fail "$unit is $state after the install"
done
grep -q 'deb-systemd-invoke' "$calls" && fail "the install started a unit: $(cat "$calls")"

# Enabled as an administrator enables them, the watch started from its
# unit's command on a folder with a database in use.
systemctl --root="$R" enable ldbusers-metrics.timer ldbusers-watch.service >>"$out/systemctl.log" 2>&1 ||
  fail "systemctl --root enable: $(cat "$out/systemctl.log")"
enabled=$(links)
grep -q 'timers.target.wants/ldbusers-metrics.timer' <<<"$enabled" &&
  grep -q 'multi-user.target.wants/ldbusers-watch.service' <<<"$enabled" || fail "enabling made: $enabled"
"$fixture" "$R/srv/share/orders.mdb" ACCOUNTS-PC
hold_user "$R/srv/share/orders.ldb" || exit 1
sed -i 's|^LDBUSERS_FOLDERS=.*|LDBUSERS_FOLDERS="/srv/share"|' "$R/etc/default/ldbusers"
chroot "$R" /run/ldbusers-test/start ldbusers-watch.service
old_pid=$(cat "$R/run/ldbusers-test/ldbusers-watch.service.pid")
await_event() { # the watch's standard output tells the database in use, within 20 s
  local end=$((SECONDS + 20))
  until grep -q '"event":"in-use","database":"/srv/share/orders.mdb"' "$R/run/ldbusers-test/ldbusers-watch.service.out" 2>/dev/null; do
    ((SECONDS < end)) || return 1
    sleep 0.1
  done
}
await_event || fail "the watch told nothing: $(head -n 3 "$R/run/ldbusers-test/ldbusers-watch.service.err")"

# Upgrade: the edited settings file stays, the links stay, and the running
# watch is restarted with the new program.
: >"$R/run/ldbusers-test/ldbusers-watch.service.out"
phase "dpkg -i $(basename "$upgrade") (the upgrade)"
rdpkg -i "$upgrade" || { fail "dpkg -i $(basename "$upgrade")"; exit 1; }
version_after=$(chroot "$R" /usr/bin/ldbusers --version | head -n 1)
[ "$version_after" != "$version_before" ] || fail "the upgrade left version '$version_after'"
grep -q '^LDBUSERS_FOLDERS="/srv/share"$' "$R/etc/default/ldbusers" || fail "the upgrade did not keep the edited /etc/default/ldbusers"
[ "$(links)" = "$enabled" ] || fail "after the upgrade the links are"$'\n'"$(links)"
grep -qx 'systemctl --system daemon-reload' "$calls" || fail "the upgrade did not reload systemd"
grep -q '^deb-systemd-invoke try-restart .*ldbusers-watch.service' "$calls" || fail "the upgrade did not restart the watch"
new_pid=$(cat "$R/run/ldbusers-test/ldbusers-watch.service.pid")
if [ "$new_pid" = "$old_pid" ] || kill -0 "$old_pid" 2>/dev/null; then
  fail "the watch that ran before the upgrade ($old_pid) was not restarted"
elif [ "$(readlink "/proc/$new_pid/exe")" != "$R/usr/bin/ldbusers" ]; then
  fail "the watch runs $(readlink "/proc/$new_pid/exe"), not the upgraded program"
fi
await_event || fail "the restarted watch told nothing: $(head -n 3 "$R/run/ldbusers-test/ldbusers-watch.service.err")"
stop_watch

# Purge: no link, no state, no file of the package, no settings file.
installed=$(chroot "$R" dpkg-query -L ldbusers | grep -vx '/\.' | sort)
phase "dpkg --purge ldbusers"
rdpkg --purge ldbusers || fail "dpkg --purge ldbusers"
[ -z "$(links state)" ] || fail "the purge left behind:"$'\n'"$(links state)"
left=$(while read -r f; do
  [ -e "$R$f" ] || [ -L "$R$f" ] || continue
  [ -d "$R$f" ] && [ -d "$f" ] && continue # a folder of the machine's own
  echo "$f"
done <<<"$installed")
[ -z "$left" ] || fail "the purge left behind:"$'\n'"$left"
[ ! -e "$R/etc/default/ldbusers" ] || fail "the purge left /etc/default/ldbusers"

echo "The maintainer scripts' calls (no systemd is PID 1; stand-ins wrote them down):"
sed -e "s/^/  /" "$calls"
[ $status = 0 ] && echo "ok: installed, enabled, upgraded ($version_before -> $version_after, the watch restarted) and purged to nothing"
exit $status
