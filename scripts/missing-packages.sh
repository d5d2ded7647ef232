#!/usr/bin/env bash
# Prints, one per line, those of the Debian packages named as arguments that
# are not installed. Prints nothing when all are, so a caller can skip
# apt-get (and the root rights and network it needs) altogether. One
# dpkg-query call for all of them keeps a launch quick.
set -euo pipefail
[ "$#" -gt 0 ] || exit 0
declare -A installed=()
while IFS=$'\t' read -r name status; do
    if [ "$status" = "installed" ]; then installed["$name"]=1; fi
done < <(dpkg-query -W -f='${Package}\t${db:Status-Status}\n' "$@" 2>/dev/null || true)
for pkg in "$@"; do
    if [ -z "${installed[$pkg]:-}" ]; then echo "$pkg"; fi
done
