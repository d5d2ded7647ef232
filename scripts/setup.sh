#!/usr/bin/env bash
# Installs what Lodrex needs to build and run on a fresh Debian machine, and
# the X server, window manager and input tool of the desktop window tests.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
    g++ cmake ninja-build pkg-config \
    qt6-base-dev libqt6printsupport6 libgl-dev \
    libminizip-dev zlib1g-dev \
    libgtest-dev libgmock-dev libbenchmark-dev \
    fonts-dejavu-core locales clang-format \
    xvfb openbox xdotool x11-utils >/dev/null
# A decimal-comma locale for the tests that prove numbers ignore the locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE.utf8$'; then
    $SUDO sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
    $SUDO locale-gen >/dev/null
fi
