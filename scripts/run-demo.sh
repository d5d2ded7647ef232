#!/usr/bin/env bash
# Sets up a fresh machine, builds Lodrex and opens the bundled demo project.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLODREX_BUILD_TESTS=OFF >/dev/null
cmake --build build-release -j "$(nproc)" --target lodrex
PROGRAM="$PWD/build-release/lodrex"
# The program's application folder is the folder it starts in.
if [ -d examples/demo ]; then cd examples/demo; fi
exec "$PROGRAM" "$@"
