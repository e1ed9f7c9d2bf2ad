#!/usr/bin/env bash
# Installs what building, testing and the demo need on a fresh Debian machine: the main job's
# packages (scripts/install-demo-deps.sh), then those of the window, the tests, the benchmark,
# the package and CI.
set -euo pipefail
bash "$(dirname "$0")/install-demo-deps.sh"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get install -y -qq --no-install-recommends \
  build-essential git \
  libgtest-dev googletest \
  qt6-base-dev libgl-dev xvfb xdotool imagemagick \
  ser2net python3-serial \
  lrzsz socat procps jq strace time \
  clang libclang-rt-14-dev \
  dpkg-dev file desktop-file-utils man-db \
  >/dev/null
