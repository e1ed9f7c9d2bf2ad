#!/usr/bin/env bash
# CI: builds the Debian package and checks it the way a user meets it: its contents, its
# desktop entry, an install with apt, the console program and its man page found from PATH;
# then removes it again, so the machine is left as it was.
set -euo pipefail
cd "$(dirname "$0")/.."
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

VERSION=$(sed -n 's/^project(ctflash VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
ARCH=$(dpkg --print-architecture)
DEB=dist/ctflash_${VERSION}_${ARCH}.deb

fail() { echo "check-package: $*" >&2; exit 1; }

if dpkg-query -W -f='${Status}' ctflash 2>/dev/null | grep -q 'install ok installed'; then
  fail "ctflash is already installed on this machine; remove it first (apt-get remove ctflash)"
fi

bash scripts/package.sh
[[ -f "$DEB" ]] || fail "expected $DEB"
dpkg-deb --info "$DEB"
echo "Depends: $(dpkg-deb -f "$DEB" Depends)"

CONTENTS=$(dpkg-deb --contents "$DEB" | awk '{print $NF}')
for path in usr/bin/ctflash usr/bin/ctflash-cli usr/bin/ctflash-sim \
            usr/share/applications/ctflash.desktop usr/share/applications/ctflash-station.desktop \
            usr/share/icons/hicolor/scalable/apps/ctflash.svg \
            usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/ctflash.png \
            usr/share/man/man1/ctflash-cli.1.gz usr/share/man/man1/ctflash-sim.1.gz; do
  grep -qx "\./$path" <<<"$CONTENTS" || fail "$DEB lacks /$path"
done
dpkg-deb -f "$DEB" Depends | grep -q libserialport || fail "no libserialport among the dependencies"
dpkg-deb -f "$DEB" Depends | grep -q libgensio || fail "no libgensio (network ports) among the dependencies"

# The desktop entry as shipped, not the source copy.
UNPACKED=$(mktemp -d)
trap 'rm -rf "$UNPACKED"' EXIT
dpkg-deb -x "$DEB" "$UNPACKED"
desktop-file-validate "$UNPACKED/usr/share/applications/ctflash.desktop"
desktop-file-validate "$UNPACKED/usr/share/applications/ctflash-station.desktop"
grep -qx "Exec=ctflash --station" "$UNPACKED/usr/share/applications/ctflash-station.desktop" ||
  fail "the station's desktop entry does not start the station window"
grep -qx "Name\[ru\]=ctflash — станция" "$UNPACKED/usr/share/applications/ctflash-station.desktop" ||
  fail "the station's desktop entry has no Russian name"

# Install, use from PATH, remove again whatever happens.
trap 'rm -rf "$UNPACKED"; $SUDO apt-get remove -y -qq ctflash >/dev/null || true' EXIT
$SUDO apt-get install -y -qq "./$DEB" >/dev/null
[[ "$(command -v ctflash-cli)" == /usr/bin/ctflash-cli ]] || fail "ctflash-cli is not on PATH"
OUT=$(ctflash-cli --version)
echo "ctflash-cli --version: $OUT"
[[ "$OUT" == "ctflash-cli $VERSION" ]] || fail "ctflash-cli --version says '$OUT', not $VERSION"
man -w ctflash-cli >/dev/null || fail "man does not find ctflash-cli"
# Network ports as installed: gensio loads its network and telnet parts at run time, so a
# refused connection (nothing listens on port 1) shows they are there.
ctflash-sim mkimage "$UNPACKED/probe.upd" 3000 >/dev/null
NET=$(ctflash-cli --lang en write --port rfc2217://127.0.0.1:1 "$UNPACKED/probe.upd" 2>&1 || true)
grep -q "connection refused" <<<"$NET" || fail "the installed ctflash-cli cannot open a network port: $NET"
man -w ctflash-sim >/dev/null || fail "man does not find ctflash-sim"
echo "check-package: $DEB ($(stat -c %s "$DEB") bytes) installs and runs"
