#!/usr/bin/env bash
# The installer under Wine, as a script would use it: a silent install for the current user
# puts the programs under the local programs folder, a Start-menu entry and the Add/Remove
# Programs entry in place; ctflash-cli.exe answers --version from there; the entry's quiet
# uninstall command takes every one of them away again.
#   installer-under-wine.sh SETUP_EXE VERSION      (in a Wine session)
set -uo pipefail
SETUP=$1 VERSION=$2
: "${WINEPREFIX:?run inside a Wine session}"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\ctflash'
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
[ -f "$SETUP" ] || { echo "FAIL: no installer at '$SETUP' (scripts/build-windows.sh makes it)"; exit 1; }

# Where this user's folders are, as Linux paths.
windows_folder() { wine cmd /c echo "%$1%" </dev/null 2>/dev/null | tr -d '\r'; }
local_app=$(windows_folder LOCALAPPDATA)
dir_win="$local_app\\Programs\\ctflash"
dir=$(winepath -u "$dir_win")
menu=$(winepath -u "$(windows_folder APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs")
# Value NAME of the uninstall entry, or nothing.
value() { wine reg query "$key" /v "$1" </dev/null 2>/dev/null | tr -d '\r' |
            sed -n "s/^ *$1 *REG_[A-Z_]* *//p"; }

# A run before this one that failed half-way must not pass for this one's work.
wine reg delete "$key" /f </dev/null >/dev/null 2>&1
rm -rf "$dir" "$menu/ctflash.lnk"

# ---- Silent install ---------------------------------------------------------------------
timeout 120 wine "$SETUP" /S </dev/null >/dev/null 2>&1
status=$?
missing=
for f in ctflash.exe ctflash-cli.exe README.txt uninstall.exe; do
  [ -f "$dir/$f" ] || missing="$missing $f"
done
if [ $status -ne 0 ] || [ -n "$missing" ] || [ ! -f "$menu/ctflash.lnk" ]; then
  fail "install: exit $status, missing:${missing:- none} in $dir; Start menu: $(ls "$menu")"
else
  pass "install: $(ls "$dir" | tr '\n' ' ')and the Start-menu entry"
fi
expected=(
  "DisplayName=ctflash" "DisplayVersion=$VERSION" "Publisher=ctflash"
  "InstallLocation=$dir_win" "DisplayIcon=$dir_win\\ctflash.exe,0"
  "UninstallString=\"$dir_win\\uninstall.exe\"" "QuietUninstallString=\"$dir_win\\uninstall.exe\" /S"
  "NoModify=0x1" "NoRepair=0x1"
)
wrong=
for pair in "${expected[@]}"; do
  got=$(value "${pair%%=*}")
  [ "$got" = "${pair#*=}" ] || wrong="$wrong ${pair%%=*}='$got'"
done
size=$(value EstimatedSize)
# The installed files in KiB, give or take the rounding of each.
actual=$(( $(du -sk --apparent-size "$dir" | cut -f1) ))
if [ -n "$wrong" ] || [ -z "$size" ] || [ $((size)) -lt $((actual - 8)) ] || [ $((size)) -gt $((actual + 8)) ]; then
  fail "Add/Remove Programs entry:${wrong:- } EstimatedSize=$size (files: $actual KiB)"
else
  pass "Add/Remove Programs entry, EstimatedSize $((size)) KiB"
fi

# ---- The installed console answers --------------------------------------------------------
got=$(wine "$dir/ctflash-cli.exe" --version </dev/null 2>&1 | tr -d '\r')
[ "$got" = "ctflash-cli $VERSION" ] && pass "installed ctflash-cli.exe --version: $got" ||
  fail "installed ctflash-cli.exe --version gave '$got'"

# ---- Silent uninstall, by the entry's own command -----------------------------------------
quiet=$(value QuietUninstallString)
uninstaller=$(sed -n 's/^"\([^"]*\)".*/\1/p' <<<"$quiet")
timeout 60 wine "$uninstaller" /S </dev/null >/dev/null 2>&1
status=$?
# It copies itself to a temporary folder and goes on from there, so that it can delete
# itself: wait (a minute at most) for the folder to go.
for _ in $(seq 600); do [ -e "$dir" ] || break; sleep 0.1; done
left=
[ -e "$dir" ] && left="$left the folder ($(ls "$dir" | tr '\n' ' '))"
[ -e "$menu/ctflash.lnk" ] && left="$left the Start-menu entry"
wine reg query "$key" </dev/null >/dev/null 2>&1 && left="$left the registry entry"
if [ $status -ne 0 ] || [ -n "$left" ]; then
  fail "uninstall: exit $status, left:${left:- nothing}"
else
  pass "uninstall: the folder, the Start-menu entry and the registry entry are gone"
fi

exit $((failures > 0))
