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
ensure_packages wine64 wine fonts-wine xvfb xdotool imagemagick socat x11-utils jq

if [ ! -x build/ctflash-sim ] || [ ! -x build/ctflash-cli ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build --target ctflash-sim ctflash-cli
fi

bash scripts/build-windows.sh -DCTFLASH_SIM="$ROOT/build/ctflash-sim" \
  -DCTFLASH_LINUX_CLI="$ROOT/build/ctflash-cli"

source tests/windows/wine-session.sh
wine_session_start "$ROOT/build-windows"
trap wine_session_stop EXIT
ctest --test-dir build-windows --output-on-failure -j2 --no-tests=error

# Every Windows suite ran: a program whose tests were not found (a discovery under Wine that
# failed, a test left unregistered) would otherwise pass as fewer tests. The floor is one test
# per suite; it guards against a suite vanishing and is no count to reach.
listing=$(ctest --test-dir build-windows --show-only=json-v1)
for suite in protocol_tests.exe run_tests.exe jobs_tests.exe fuzz_replay.exe win_port_tests.exe \
             win_ui_tests.exe cli-under-wine.sh window-under-wine.sh installer-under-wine.sh; do
  count=$(jq --arg s "/$suite" '[.tests[] | select(any(.command[]?; endswith($s)))] | length' \
    <<<"$listing")
  echo "test-windows: $suite: $count tests"
  if [ "$count" -lt 1 ]; then
    echo "test-windows: no tests of $suite ran" >&2
    exit 1
  fi
done
