#!/usr/bin/env bash
# The man page as man shows it: no warning from `man --warnings`, and no
# path, file name or metric name split at a line's end (hyphenated), at any
# width from 60 to 120 columns.
# usage: man_page.sh MAN_PAGE
set -euo pipefail
page=$1
command -v man >/dev/null || { echo "skipped: no man (Debian's man-db)"; exit 77; }
status=0
fail() { echo "FAIL: $*"; status=1; }

# The names to keep whole: every path (a word starting with /), file name
# with an extension of the program's, and metric name, as the source has them.
names=$(sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/\\&//g' "$page" |
  grep -oE '(/[A-Za-z0-9_.*-]+)+/?|[A-Za-z0-9_*-]+\.(ldb|laccdb|mdb|accdb|prom|jsonl|service|timer)\b|ldbusers_[a-z_]+' |
  sort -u)
[ "$(wc -l <<<"$names")" -gt 15 ] || fail "found too few names in $page: $names"

for width in 60 64 72 80 96 120; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=$width man --warnings -l "$page" 2>&1 >/dev/null) || true
  if [ "$width" = 80 ] && [ -n "$warnings" ]; then fail "man --warnings at 80 columns: $warnings"; fi
  text=$(LC_ALL=C.UTF-8 MANWIDTH=$width man -l "$page" 2>/dev/null | col -b)
  # A hyphen that hyphenation put at a line's end (U+2010 in UTF-8).
  split=$(grep -n $'\u2010$' <<<"$text" || true)
  [ -z "$split" ] || fail "at $width columns words are hyphenated:"$'\n'"$split"
  flat=$(tr -s ' \n' ' ' <<<"$text" | sed 's/\xe2\x80\x90/-/g; s/\xe2\x88\x92/-/g')
  while read -r name; do
    [[ $flat == *"$name"* ]] || fail "at $width columns '$name' is not shown whole"
  done <<<"$names"
done
# What an administrator looks for: Samba's pages, the environment, the
# package's files where they are installed; no package file name, which
# changes with each version.
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | col -b)
for want in 'smbstatus(1)' 'smb.conf(5)' 'testparm(1)' '/usr/lib/systemd/system/ldbusers-watch.service' \
            '/usr/lib/systemd/system/ldbusers-metrics.timer' '/etc/default/ldbusers' 'JOURNAL_STREAM'; do
  grep -qF "$want" <<<"$text" || fail "the page does not name $want"
done
grep -qx 'ENVIRONMENT' <<<"$text" || fail "the page has no ENVIRONMENT section"
grep -q '\.deb\b' <<<"$text" && fail "the page names a package file: $(grep '\.deb\b' <<<"$text")"
# Options in the synopsis are bold, never italic (only their values are).
synopsis=$(sed -n '/^\.SH SYNOPSIS/,/^\.SH /p' "$page")
grep -qE '\\fI\\?,?(\\-|-)' <<<"$synopsis" && fail "an option in italics in the synopsis: $(grep -E '\\fI\\?,?(\\-|-)' <<<"$synopsis" | head -n 1)"
[ $status = 0 ] && echo "ok: $(wc -l <<<"$names") paths and names whole at every width, no warning"
exit $status
