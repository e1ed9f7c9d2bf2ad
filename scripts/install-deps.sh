#!/usr/bin/env bash
# Installs what building, testing and the demo need on a fresh Debian machine.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential cmake ninja-build pkg-config git \
  libgtest-dev googletest \
  qt6-base-dev libgl-dev xvfb xdotool \
  libserialport-dev \
  libgensio-dev ser2net python3-serial \
  nlohmann-json3-dev libtomlplusplus-dev libssl-dev \
  lrzsz socat procps strace \
  clang libclang-rt-14-dev \
  dpkg-dev file desktop-file-utils man-db \
  >/dev/null
