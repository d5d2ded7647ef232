#!/usr/bin/env bash
# Sets up a fresh machine, builds Lodrex and opens the bundled demo project.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLODREX_BUILD_TESTS=OFF >/dev/null
cmake --build build-release -j "$(nproc)" --target lodrex
PROGRAM="$PWD/build-release/lodrex"
# The program's application folder is the folder it starts in; the demo
# project names its input and output folders relative to it.
cd examples/demo
# The recent-projects file the program keeps here; an empty one on the first run, so the
# demo does not open with the missing-file box that a first start shows.
[ -f fb.prm ] || head -c 260 /dev/zero > fb.prm
if [ "$#" -eq 0 ]; then set -- Project/demo.fbp; fi
exec "$PROGRAM" "$@"
