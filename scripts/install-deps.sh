#!/usr/bin/env bash
# Installs what building and testing Velloc needs on a Debian machine.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  g++ cmake ninja-build pkg-config \
  libgtest-dev libgmock-dev libbenchmark-dev \
  libssl-dev libicu-dev nlohmann-json3-dev \
  python3 python3-olefile \
  clang clang-format libclang-rt-dev \
  libgtk-4-dev libwebkitgtk-6.0-dev xvfb xauth dbus-x11 >/dev/null
