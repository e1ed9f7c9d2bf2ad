#!/usr/bin/env bash
# Builds the line-input fuzz target with clang (libFuzzer + ASan + UBSan) in a folder of its
# own and runs it for a bounded time; a crash, a UB finding, a leak or runaway memory fails.
#   bash tests/fuzz/run-fuzz.sh [SECONDS]    default 60; longer runs by hand
#   BUILD_DIR=...                            build folder (default: build-fuzz)
# New inputs it finds go to BUILD_DIR/fuzz-corpus; the stored seeds stay as they are.
set -euo pipefail
cd "$(dirname "$0")/../.."
RUN_SECONDS=${1:-60}
BUILD_DIR=${BUILD_DIR:-build-fuzz}
INSTRUMENT="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="$INSTRUMENT" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCTFLASH_BUILD_UI=OFF -DCTFLASH_FUZZ=ON -DCTFLASH_REQUIRE_ALL=ON >/dev/null
cmake --build "$BUILD_DIR" -j2 --target ctflash-fuzz
mkdir -p "$BUILD_DIR/fuzz-corpus"
# Each run writes a capture file and an image: in memory where the machine offers it.
if [ -w /dev/shm ]; then export TMPDIR=${TMPDIR:-/dev/shm}; fi
"$BUILD_DIR/ctflash-fuzz" -max_total_time="$RUN_SECONDS" -max_len=8192 -timeout=5 \
  -rss_limit_mb=2048 -malloc_limit_mb=64 -print_final_stats=1 \
  "$BUILD_DIR/fuzz-corpus" tests/fuzz/corpus
