#!/usr/bin/env bash
# Builds everything and runs the whole test suite (window tests on the offscreen platform).
set -euo pipefail
cd "$(dirname "$0")/.."
# CTFLASH_REQUIRE_ALL: a package the window or the tests need that is missing fails here, where
# the main job's build would leave those parts out.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCTFLASH_REQUIRE_ALL=ON
cmake --build build
# CTest counts a skip as a pass: its JUnit report keeps each test's output, where GoogleTest
# says why it skipped; scripts/check-skips.sh lists every skip and fails on an unexpected one.
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure --no-tests=error -j2 \
  --output-junit "$PWD/build/ctest-junit.xml" --test-output-size-passed 4194304
bash scripts/check-skips.sh build/ctest-junit.xml
