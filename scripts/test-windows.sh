#!/usr/bin/env bash
# The Windows programs under Wine: cross-builds them (scripts/build-windows.sh), then runs
# their tests with CTest — the toolkit-free suites as .exe files, the port layer on a
# pseudo-terminal pair mapped to COM ports, ctflash-cli.exe against the Linux build's
# ctflash-sim, and the window on a virtual X display. Needs the Linux build in build/
# (scripts/run-tests.sh); builds the two programs it uses if they are missing.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

. scripts/ensure-packages.sh
ensure_packages wine64 wine fonts-wine xvfb xdotool imagemagick socat x11-utils

if [ ! -x build/ctflash-sim ] || [ ! -x build/ctflash-cli ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build --target ctflash-sim ctflash-cli
fi

bash scripts/build-windows.sh -DCTFLASH_SIM="$ROOT/build/ctflash-sim" \
  -DCTFLASH_LINUX_CLI="$ROOT/build/ctflash-cli"

source tests/windows/wine-session.sh
wine_session_start "$ROOT/build-windows"
trap wine_session_stop EXIT
ctest --test-dir build-windows --output-on-failure -j2
