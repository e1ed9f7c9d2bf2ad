#!/usr/bin/env bash
# The Windows programs under Wine: cross-builds them (scripts/build-windows.sh), then runs
# their tests with CTest — the toolkit-free suites as .exe files, the port layer on a
# pseudo-terminal pair mapped to COM ports, ctflash-cli.exe against the Linux build's
# ctflash-sim, and the window on a virtual X display. Then the benchmark's paced capture,
# Linux and Wine in the same run: Wine must keep pace with the line (within 1.5 times the
# Linux time). Needs the Linux build in build/ (scripts/run-tests.sh); builds the three
# programs it uses there if they are not up to date. Every skipped test is listed with its
# reason, and one not expected fails the run (scripts/check-skips.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD

. scripts/ensure-packages.sh
ensure_packages wine64 wine fonts-wine xvfb xdotool imagemagick socat x11-utils jq

if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build --target ctflash-sim ctflash-cli ctflash-bench-wine

bash scripts/build-windows.sh -DCTFLASH_SIM="$ROOT/build/ctflash-sim" \
  -DCTFLASH_LINUX_CLI="$ROOT/build/ctflash-cli"

source tests/windows/wine-session.sh
wine_session_start "$ROOT/build-windows"
trap wine_session_stop EXIT
ctest --test-dir build-windows --output-on-failure -j2 --no-tests=error \
  --output-junit "$ROOT/build-windows/ctest-junit.xml" --test-output-size-passed 4194304
bash scripts/check-skips.sh build-windows/ctest-junit.xml

# Every Windows test program ran, and every script: a program whose tests were not found (a
# discovery under Wine that failed, a test left unregistered) would otherwise pass as fewer
# tests. The programs are those the build made under tests/, so a new one is held to it too.
# The floor is one test each; it guards against a suite vanishing and is no count to reach.
listing=$(ctest --test-dir build-windows --show-only=json-v1)
programs=$(cd build-windows/tests && find . -name '*.exe' -printf '%f\n' | sort)
[ -n "$programs" ] || { echo "test-windows: no test program under build-windows/tests" >&2; exit 1; }
for suite in $programs cli-under-wine.sh station-under-wine.sh window-under-wine.sh \
    window-journal-under-wine.sh station-window-under-wine.sh installer-under-wine.sh; do
  count=$(jq --arg s "/$suite" '[.tests[] | select(any(.command[]?; endswith($s)))] | length' \
    <<<"$listing")
  echo "test-windows: $suite: $count tests"
  if [ "$count" -lt 1 ]; then
    echo "test-windows: no tests of $suite ran" >&2
    exit 1
  fi
done

# A capture under Wine keeps pace with the line (the port reads ahead of the exchange, which
# reads a byte a call): the benchmark's paced capture (64 KiB from ctflash-sim at 115200),
# Linux and Wine each run twice in turn, the faster of each compared; more than 1.5 times the
# Linux time fails. The unpaced figures are no guide here: they measure Wine's cost per call.
build/ctflash-bench-wine build build-windows/ctflash-cli.exe --quick --only 1 --fail-over 1.5
