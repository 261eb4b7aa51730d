#!/usr/bin/env bash
# Installs what building and testing Velloc needs on a Debian machine.
set -euo pipefail
SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  g++ cmake ninja-build pkg-config ccache \
  libgtest-dev libgmock-dev libbenchmark-dev \
  libssl-dev libicu-dev nlohmann-json3-dev libjemalloc-dev libcurl4-openssl-dev libjpeg62-turbo-dev libpng-dev zlib1g-dev \
  python3 python3-olefile python3-gi gir1.2-atspi-2.0 \
  clang clang-format libclang-rt-dev \
  desktop-file-utils libglib2.0-bin shared-mime-info \
  libgtk-4-dev libwebkitgtk-6.0-dev xvfb xauth dbus-x11 poppler-utils x11-utils \
  libatspi2.0-dev at-spi2-core xdotool x11-apps \
  libgdk-pixbuf-2.0-dev librsvg2-dev libpoppler-glib-dev libheif-dev \
  librsvg2-bin libtiff-tools libjpeg-turbo-progs libheif-examples >/dev/null
