#!/usr/bin/env bash
# Installs what building and running the main job's two programs (ctflash-cli and ctflash-sim,
# scripts/demo.sh) needs on a fresh Debian machine, and nothing more: the compiler and build
# tools, and the libraries the two link. scripts/install-deps.sh adds what the window, the
# tests, the benchmark and CI need.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# libserialport and gensio: the port layer (the system's serial devices, network serial ports);
# nlohmann-json, toml++ and OpenSSL's libcrypto: the journal, the station file and the image's
# SHA-256.
$SUDO apt-get install -y -qq --no-install-recommends \
  g++ cmake ninja-build pkg-config \
  libserialport-dev libgensio-dev \
  nlohmann-json3-dev libtomlplusplus-dev libssl-dev \
  >/dev/null
