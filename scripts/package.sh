#!/usr/bin/env bash
# Builds the Debian package: an optimised build without tests in a folder of its own, then
# CPack into dist/ (ctflash_VERSION_ARCH.deb; dependencies found by dpkg-shlibdeps).
#   BUILD_DIR=...  build folder (default: build-package)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build-package}
for tool in dpkg-shlibdeps dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "package: $tool (dpkg-dev) is not installed; run scripts/install-deps.sh" >&2; exit 1; }
done
# Only the three programs are built: installing must not wait for the benchmark.
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DCTFLASH_REQUIRE_ALL=ON \
  -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build "$BUILD_DIR" -j2 --target ctflash ctflash-cli ctflash-sim
mkdir -p dist
rm -f dist/ctflash_*.deb
cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$BUILD_DIR/cpack" >/dev/null 2>"$BUILD_DIR/cpack.log" \
  || { cat "$BUILD_DIR/cpack.log" >&2; exit 1; }
mv "$BUILD_DIR"/cpack/ctflash_*.deb dist/
ls -l dist/ctflash_*.deb
