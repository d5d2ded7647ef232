#!/usr/bin/env bash
# Builds Lodrex and opens the bundled demo project. A first launch on a fresh
# Debian machine installs what is missing (root and network); later launches
# install nothing and only check that the build is up to date.
set -euo pipefail
cd "$(dirname "$0")/.."

# What the program needs to build and run; the test tools are setup.sh's.
DEMO_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev libqt6printsupport6 libgl-dev
    libminizip-dev zlib1g-dev fonts-dejavu-core)
mapfile -t MISSING < <(bash scripts/missing-packages.sh "${DEMO_PACKAGES[@]}")
if [ "${#MISSING[@]}" -gt 0 ]; then
    SUDO=""
    if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${MISSING[@]}" >/dev/null
fi

# Configured once; the build itself re-runs CMake when its files change.
if [ ! -f build-release/build.ninja ]; then
    cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DLODREX_BUILD_TESTS=OFF >/dev/null
fi
cmake --build build-release -j "$(nproc)" --target lodrex manual
PROGRAM="$PWD/build-release/lodrex"
MANUAL="$PWD/build-release/Manual/Lodrex_Manual.pdf"

# The program's application folder is the folder it starts in; the demo
# project names its input and output folders relative to it, and the program
# writes there (the project, its results, Output). So the demo runs on a
# working copy of its own outside the checkout, made from the committed demo on
# the first launch and kept between launches: the user's changes to it stay, and
# the checkout stays as committed. Remove the folder to start again from the
# committed demo.
DEMO="${XDG_DATA_HOME:-${HOME:?}/.local/share}/lodrex-demo"
if [ ! -d "$DEMO" ]; then
    # Built beside it and renamed into place, so an interrupted first launch
    # leaves no half copy for the next one to keep.
    mkdir -p "$(dirname "$DEMO")"
    STAGING=$(mktemp -d "$DEMO.new.XXXXXX")
    if PREFIX=$(git rev-parse --show-prefix 2>/dev/null); then
        # The demo as committed: a checkout may hold more, or changed files,
        # under examples/demo.
        git -C "$(git rev-parse --show-toplevel)" archive --format=tar "HEAD:${PREFIX}examples/demo" |
            tar -x -C "$STAGING" --exclude='.git*'
    else
        cp -R examples/demo/. "$STAGING"
    fi
    mkdir -p "$STAGING/Output"
    mv -T "$STAGING" "$DEMO"
fi
cd "$DEMO"
# Help > Manual opens Manual/Lodrex_Manual.pdf of the application folder.
if [ ! Manual/Lodrex_Manual.pdf -nt "$MANUAL" ]; then
    mkdir -p Manual
    cp "$MANUAL" Manual/Lodrex_Manual.pdf
fi
# The recent-projects file the program keeps here; an empty one on the first run, so the
# demo does not open with the missing-file box that a first start shows.
[ -f fb.prm ] || head -c 260 /dev/zero > fb.prm
if [ "$#" -eq 0 ]; then set -- Project/demo.fbp; fi
exec "$PROGRAM" "$@"
