#!/usr/bin/env bash
# Builds everything with AddressSanitizer + UndefinedBehaviorSanitizer in a folder of its
# own and runs the whole test suite there (window tests on the offscreen platform). Any
# report fails the run: UBSan halts on its first finding, ASan on any error or leak.
#   BUILD_DIR=...  build folder (default: build-sanitize)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-sanitize}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCTFLASH_SANITIZE=ON -DCTFLASH_REQUIRE_ALL=ON
cmake --build "$BUILD_DIR" -j2
# Findings inside libraries that are not ours (tests/asan-libraries.supp and
# tests/lsan-libraries.supp say which) are not ours to fail on.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:suppressions=$PWD/tests/asan-libraries.supp}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan-libraries.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
# Every skip listed with its reason; one not expected fails the run (scripts/check-skips.sh).
junit=$(cd "$BUILD_DIR" && pwd)/ctest-junit.xml
ctest --test-dir "$BUILD_DIR" --output-on-failure --no-tests=error -j2 \
  --output-junit "$junit" --test-output-size-passed 4194304
bash scripts/check-skips.sh "$junit"
