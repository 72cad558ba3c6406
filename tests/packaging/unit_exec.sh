#!/usr/bin/env bash
# Runs a shipped unit's command as systemd would start it, where systemd is
# not PID 1: what the unit file says, read from it, is what the command gets.
#   [Unit]    ConditionPathIsDirectory= (not met: skipped, as systemd skips)
#   [Service] Environment=, EnvironmentFile= (a missing file fails the start
#             unless its name has "-" before it), ExecStart= ($NAME split at
#             spaces, ${NAME} one word), UMask=, TimeoutStartSec=,
#             (a oneshot's), SuccessExitStatus=, CapabilityBoundingSet= and NoNewPrivileges=
#             (setpriv), ProtectSystem=strict with ReadWritePaths= and
#             PrivateTmp= (a mount namespace in which every mount but /dev,
#             /proc and /sys is read-only, those paths writable, /tmp empty).
# The sandbox's seccomp filters and namespaces of other kinds are not made.
# usage: unit_exec.sh [--as-root] [--map=FROM=TO]... UNIT PROGRAM [NAME=VALUE]...
#   --as-root     the same command and settings with all of root's rights and
#                 no sandbox: the answer to compare with
#   --map=FROM=TO a path of the unit (ExecStart's words, EnvironmentFile,
#                 ReadWritePaths, the condition) that starts with FROM starts
#                 with TO instead, so that a test keeps to its own folders
#   PROGRAM       stands for the unit's /usr/bin/ldbusers
#   NAME=VALUE    set after the unit's environment files, as a test's settings
# The last line on standard error is "unit_exec: result=R", R one of systemd's
# results: success, exit-code (status N), timeout, condition, resources.
set -euo pipefail
as_root=0 maps=()
while :; do
  case ${1:-} in
    --as-root) as_root=1; shift ;;
    --map=*) maps+=("${1#--map=}"); shift ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] || { echo "usage: unit_exec.sh [--as-root] [--map=FROM=TO]... UNIT PROGRAM [NAME=VALUE]..." >&2; exit 2; }
unit=$1 program=$2
shift 2
result() { echo "unit_exec: result=$*" >&2; }

# The unit's settings: KEY=VALUE lines of its sections, in order.
setting() { sed -n "s/^$1=//p" "$unit"; }
mapped() {
  local path=$1 m
  for m in "${maps[@]}"; do
    local from=${m%%=*} to=${m#*=}
    [[ $path == "$from"* ]] && { echo "$to${path#"$from"}"; return; }
  done
  echo "$path"
}

while read -r dir; do
  [ -n "$dir" ] || continue
  dir=$(mapped "$dir")
  if [ ! -d "$dir" ]; then
    echo "unit_exec: ConditionPathIsDirectory=$dir is not met; the start is skipped" >&2
    result condition
    exit 0
  fi
done <<<"$(setting ConditionPathIsDirectory)"

declare -A env=()
while read -r assignment; do
  [ -n "$assignment" ] && env[${assignment%%=*}]=${assignment#*=}
done <<<"$(setting Environment)"
while read -r file; do
  [ -n "$file" ] || continue
  optional=0
  [[ $file == -* ]] && { optional=1; file=${file#-}; }
  file=$(mapped "$file")
  if [ ! -r "$file" ]; then
    ((optional)) && continue
    echo "unit_exec: failed to load environment files: $file: No such file or directory" >&2
    result resources
    exit 1
  fi
  # Its assignments, as systemd reads them (quotes removed, no expansion).
  while IFS= read -r line; do
    [[ $line =~ ^[[:space:]]*([A-Za-z_][A-Za-z0-9_]*)=(.*)$ ]] || continue
    name=${BASH_REMATCH[1]} value=${BASH_REMATCH[2]}
    if [[ $value =~ ^\"(.*)\"$ || $value =~ ^\'(.*)\'$ ]]; then value=${BASH_REMATCH[1]}; fi
    env[$name]=$value
  done <"$file"
done <<<"$(setting EnvironmentFile)"
for assignment in "$@"; do env[${assignment%%=*}]=${assignment#*=}; done

# ExecStart's words, with the variables put in as systemd puts them.
command=()
read -ra words <<<"$(setting ExecStart)"
for word in "${words[@]}"; do
  if [[ $word =~ ^\$([A-Za-z_][A-Za-z0-9_]*)$ ]]; then
    read -ra split <<<"${env[${BASH_REMATCH[1]}]:-}"
    command+=("${split[@]}")
  elif [[ $word =~ ^\$\{([A-Za-z_][A-Za-z0-9_]*)\}$ ]]; then
    command+=("${env[${BASH_REMATCH[1]}]:-}")
  elif [ "$word" = /usr/bin/ldbusers ]; then
    command+=("$program")
  elif [[ $word == --*=/* ]]; then
    command+=("${word%%=*}=$(mapped "${word#*=}")")
  else
    command+=("$(mapped "$word")")
  fi
done

# A oneshot's start is its whole run; another type's start ends at its exec.
timeout=""
if [ "$(setting Type | tail -n 1)" = oneshot ]; then
  timeout=$(setting TimeoutStartSec | tail -n 1)
  timeout=${timeout%s}
fi
umask_value=$(setting UMask | tail -n 1)
success=" 0 $(setting SuccessExitStatus | tr '\n' ' ') "

status=0
if ((as_root)); then
  # The unit's UMask kept: the two answers differ in the rights alone.
  (if [ -n "$umask_value" ]; then umask "$umask_value"; fi
   exec timeout "${timeout:-infinity}" "${command[@]}") || status=$?
else
  bounding=$(setting CapabilityBoundingSet | tr ' ' '\n' | sed -n 's/^CAP_\(.*\)/+\L\1/p' | paste -sd, -)
  setpriv=(setpriv "--bounding-set=-all${bounding:+,$bounding}" --inh-caps=-all)
  [ "$(setting NoNewPrivileges | tail -n 1)" = yes ] && setpriv+=(--no-new-privs)
  writable=()
  # Each path, "-" before it when it may be missing.
  while read -r p; do
    [ -n "$p" ] || continue
    optional=0
    [[ $p == -* ]] && { optional=1; p=${p#-}; }
    p=$(mapped "$p")
    if [ -e "$p" ]; then writable+=("$p"); elif ((!optional)); then
      echo "unit_exec: ReadWritePaths=$p does not exist" >&2; result resources; exit 1
    fi
  done <<<"$(setting ReadWritePaths | tr ' ' '\n')"
  # In a mount namespace of its own: $1 ProtectSystem, $2 PrivateTmp, $3 UMask,
  # $4 how many writable paths follow; then the command.
  sandbox='
    set -e
    mount --make-rprivate /
    writable=("${@:5:$4}")
    if [ "$1" = strict ]; then
      for p in "${writable[@]}"; do mount --bind "$p" "$p"; done
      awk "{ print \$5 }" /proc/self/mountinfo | sort -u | while read -r m; do
        case $m in /dev | /dev/* | /proc | /proc/* | /sys | /sys/*) continue ;; esac
        for p in "${writable[@]}"; do [ "$m" = "$p" ] && continue 2; done
        mount -o remount,bind,ro "$m" 2>/dev/null || true
      done
    fi
    [ "$2" != yes ] || { mount -t tmpfs tmpfs /tmp; mount -t tmpfs tmpfs /var/tmp; }
    [ -z "$3" ] || umask "$3"
    shift $((4 + $4))
    exec "$@"'
  timeout "${timeout:-infinity}" unshare -m bash -c "$sandbox" unit_exec \
    "$(setting ProtectSystem | tail -n 1)" "$(setting PrivateTmp | tail -n 1)" "$umask_value" \
    "${#writable[@]}" "${writable[@]}" "${setpriv[@]}" "${command[@]}" || status=$?
fi
if ((status == 124)); then
  result timeout
elif [[ $success == *" $status "* ]]; then
  result success
else
  result "exit-code (status $status)"
fi
exit "$status"
