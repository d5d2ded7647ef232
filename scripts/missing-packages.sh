#!/usr/bin/env bash
# Prints, one per line, those of the Debian packages named as arguments that
# are not installed. Prints nothing when all are, so a caller can skip
# apt-get (and the root rights and network it needs) altogether.
set -euo pipefail
for pkg in "$@"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
    if [ "$status" != "installed" ]; then
        echo "$pkg"
    fi
done
