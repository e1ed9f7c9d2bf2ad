#!/usr/bin/env bash
# Builds the tools (optimised) and runs the benchmark: ctflash-cli against lrzsz on
# pseudo-terminals, its line efficiency against ctflash-sim at 115200 baud, and its CPU and
# memory cost; eight paced receivers at once, an upload through ser2net on loopback, and the
# station: 32 paced bays against a lone one, its memory over 200 units, its CPU while idle;
# the window's face fed the events of 32 busy bays; the station window on 32 paced bays and on
# 32 idle ones; `ctflash-cli journal` over 100,000 records, and a station with unit ids
# starting on them.
# Prints a table of figures; passes or fails nothing.
#   BUILD_DIR=...  build folder (default: build-bench)
#   --quick        smaller images, for a first look
#   --wine         instead: the Windows console under Wine beside the Linux one (cross-builds
#                  it with scripts/build-windows.sh, runs in a Wine session)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-bench}
wine=0
args=()
for a in "$@"; do if [ "$a" = --wine ]; then wine=1; else args+=("$a"); fi; done
for tool in sx rx; do
  command -v "$tool" >/dev/null || { echo "bench: $tool (lrzsz) is not installed" >&2; exit 1; }
done
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
targets="ctflash-bench ctflash-bench-journal ctflash-cli ctflash-sim"
if cmake --build "$BUILD_DIR" --target help | grep -q '^ctflash:'; then targets="$targets ctflash ctflash-bench-window ctflash-bench-station-window"; fi
cmake --build "$BUILD_DIR" -j2 --target $targets >/dev/null
if [ $wine = 1 ]; then
  cmake --build "$BUILD_DIR" -j2 --target ctflash-bench-wine >/dev/null
  bash scripts/build-windows.sh >/dev/null
  . scripts/ensure-packages.sh
  ensure_packages wine64 wine xvfb x11-utils
  source tests/windows/wine-session.sh
  wine_session_start "$PWD/build-windows"
  trap wine_session_stop EXIT
  "$BUILD_DIR/ctflash-bench-wine" "$BUILD_DIR" build-windows/ctflash-cli.exe ${args[@]+"${args[@]}"}
  exit
fi
exec "$BUILD_DIR/ctflash-bench" "$BUILD_DIR" ${args[@]+"${args[@]}"}
