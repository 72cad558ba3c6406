#!/usr/bin/env bash
# A Wine prefix made from nothing, as a Windows user's machine would be.
# usage: fresh_prefix.sh DIR
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
rm -rf "$1"
. "$root/scripts/winenv.sh"
quillmor_wine_prefix "$1"
