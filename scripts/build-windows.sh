#!/usr/bin/env bash
# Cross-builds the Windows programs on Debian: ctflash.exe and ctflash-cli.exe in
# build-windows/, their tests (GoogleTest built here for Windows),
# dist/ctflash-VERSION-windows-x64.zip with a short README.txt, and the installer
# dist/ctflash-VERSION-windows-x64-setup.exe (NSIS, packaging/windows/ctflash.nsi) of the same.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=$ROOT/build-windows
DEPS=$BUILD/deps
TOOLCHAIN=$ROOT/cmake/mingw-w64-x86_64.cmake

. scripts/ensure-packages.sh
ensure_packages g++-mingw-w64-x86-64-posix mingw-w64-tools cmake ninja-build zip googletest nsis \
  nlohmann-json3-dev libtomlplusplus-dev

# GoogleTest for Windows, from Debian's sources, once.
if [ ! -f "$DEPS/lib/cmake/GTest/GTestConfig.cmake" ]; then
  cmake -S /usr/src/googletest -B "$BUILD/googletest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$DEPS" -DBUILD_GMOCK=OFF \
    -Dgtest_force_shared_crt=ON >/dev/null
  cmake --build "$BUILD/googletest"
  cmake --install "$BUILD/googletest" >/dev/null
fi

LAUNCHER=()
if command -v ccache >/dev/null; then LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCTFLASH_WINDOWS_DEPS="$DEPS" -DCTFLASH_REQUIRE_ALL=ON "${LAUNCHER[@]}" \
  "$@"
cmake --build "$BUILD"

# The package: the two programs, stripped, and the user's part of the README.
VERSION=$(sed -n 's/.*ProjectVersion = "\(.*\)";/\1/p' "$BUILD/generated/ProjectVersion.h")
STAGE=$BUILD/package/ctflash-$VERSION-windows-x64
rm -rf "$BUILD/package"
mkdir -p "$STAGE" dist
for exe in ctflash.exe ctflash-cli.exe; do
  [ -f "$BUILD/$exe" ] || { echo "build-windows: $exe was not built; no package without it" >&2; exit 1; }
  x86_64-w64-mingw32-strip -o "$STAGE/$exe" "$BUILD/$exe"
done
bash scripts/windows-readme.sh README.md "$VERSION" | sed 's/$/\r/' >"$STAGE/README.txt"
ZIP=$ROOT/dist/ctflash-$VERSION-windows-x64.zip
rm -f "$ZIP"
(cd "$BUILD/package" && zip -q -r "$ZIP" "ctflash-$VERSION-windows-x64")
SETUP=$ROOT/dist/ctflash-$VERSION-windows-x64-setup.exe
makensis -V2 -DVERSION="$VERSION" -DSTAGE="$STAGE" -DICON="$ROOT/app/win32/ctflash.ico" \
  -DOUTFILE="$SETUP" packaging/windows/ctflash.nsi
ls -l "$STAGE"/*.exe
echo "package: $ZIP"
echo "installer: $SETUP ($(stat -c %s "$SETUP") bytes)"
