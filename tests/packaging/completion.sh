#!/usr/bin/env bash
# The bash completion of ldbusers offers exactly the options that
# `ldbusers --help` lists, the formats it names and the code pages of
# --encoding, as bash-completion runs it when a user presses Tab.
# usage: completion.sh LDBUSERS COMPLETION_FILE
set -euo pipefail
ldbusers=$1 file=$(realpath "$2")
loader=/usr/share/bash-completion/bash_completion
[ -r "$loader" ] || { echo "skipped: no $loader (Debian's bash-completion package)"; exit 77; }
status=0
fail() { echo "FAIL: $*"; status=1; }
help=$("$ldbusers" --help)

# What the completion offers at the end of a typed line, one a line,
# sorted: the line is split into words as bash splits it for completion
# ("=" is a word of its own).
offers() {
  bash --norc --noprofile -c '
    . "$1"; . "$2"; COMP_LINE=$3
    read -ra COMP_WORDS <<<"${COMP_LINE//=/ = }"
    [[ $COMP_LINE == *" " || $COMP_LINE == *= ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_POINT=${#COMP_LINE}
    _ldbusers ldbusers "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$loader" "$file" "$1" | sed '/^$/d' | sort -u
}
same() { # what, expected, got
  [ "$2" = "$3" ] || fail "$1: expected"$'\n'"$2"$'\n'"the completion offers"$'\n'"$3"
}

# The options: every -x and --xxx in the option column of --help (above its
# exit statuses, whose wrapped lines may start with an option too), with "="
# where it takes a value.
expected=$(sed '/^Exit status:/,$d' <<<"$help" | grep -E '^ {2,6}(-[a-z], )?--[a-z]' |
  grep -oE '(^ +|, )-(-[a-z-]+(=)?|[a-z])' | sed -E 's/^( +|, )//' | sort -u)
[ "$(wc -l <<<"$expected")" -gt 10 ] || fail "the options of --help were not found: $expected"
same options "$expected" "$(offers 'ldbusers -')"
same "options starting --w" "$(grep -- '^--w' <<<"$expected")" "$(offers 'ldbusers -r --w')"

# The formats, as --format's help names them in quotes.
formats=$(sed -n '/--format=FORMAT/,/^      --[a-z]/p' <<<"$help" | grep -oE "'[a-z]+'" | tr -d "'" | sort -u)
[ -n "$formats" ] || fail "no formats found in --help"
same "--format values" "$formats" "$(offers 'ldbusers --format ')"
same "--format= values" "$formats" "$(offers 'ldbusers --count --format=')"
same "--format=c values" "$(grep '^c' <<<"$formats")" "$(offers 'ldbusers --format=c')"

# The code pages: each number and name of the list under --help.
pages=$(sed -n '/^Code pages of --encoding/,/^$/p' <<<"$help" | tr '\n' ' ' |
  sed 's/^[^:]*: //; s/\. Each number.*//' | tr ' ,()' '\n' | grep -v '^$' | sort -u)
[ "$(wc -l <<<"$pages")" -gt 40 ] || fail "the code pages of --help were not found: $pages"
same "--encoding values" "$pages" "$(offers 'ldbusers --encoding=')"

# Databases by their extensions; folders only after -r or --watch.
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/share"
touch "$dir/orders.mdb" "$dir/menu.accdb" "$dir/notes.txt"
cd "$dir"
same "files" "$(printf '%s\n' menu.accdb orders.mdb share)" "$(offers 'ldbusers --count ')"
same "folders under -r" "share" "$(offers 'ldbusers -r ')"
same "folders under --recursive" "share" "$(offers 'ldbusers --recursive --count ')"
same "folders under --watch" "share" "$(offers 'ldbusers --watch --format=json ')"

[ $status = 0 ] && echo "ok: the completion holds to --help"
exit $status
