#!/usr/bin/env bash
# Installs what Lodrex needs to build and run on a fresh Debian machine, and
# the X server, window manager and input tool of the desktop window tests.
# Only what is missing is installed: on a machine that has it all, nothing
# runs that needs root rights or the network.
set -euo pipefail
cd "$(dirname "$0")/.."
PACKAGES=(g++ cmake ninja-build pkg-config
    qt6-base-dev libqt6printsupport6 libgl-dev
    libminizip-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-dejavu-core locales clang-format
    xvfb openbox xdotool x11-utils)
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

mapfile -t MISSING < <(bash scripts/missing-packages.sh "${PACKAGES[@]}")
if [ "${#MISSING[@]}" -gt 0 ]; then
    $SUDO apt-get update -qq
    $SUDO apt-get install -y -qq --no-install-recommends "${MISSING[@]}" >/dev/null
fi

# A decimal-comma locale for the tests that prove numbers ignore the locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    $SUDO sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
fi
