#!/usr/bin/env bash
# The installer under Wine, as a script and a user would use it:
# - a silent install for the current user puts the programs under the local programs folder,
#   the Start-menu entries (the window's, and the station window's named as the catalogue
#   names it in English, running ctflash.exe --station) and the Add/Remove Programs entry in
#   place; ctflash-cli.exe answers --version from there;
# - the entry's quiet uninstall command takes every one of them away again, and nothing else:
#   a capture the user saved in the install folder stays, and so does the folder holding it;
# - an install over an earlier version (in a folder of the user's choice, with a capture in
#   it) goes into that folder, replaces the programs, keeps the capture and leaves one
#   Add/Remove Programs entry, of the new version.
#   installer-under-wine.sh SETUP_EXE VERSION STAGE NSI ICON     (in a Wine session)
# STAGE is the folder the installer was made from (scripts/build-windows.sh); NSI and ICON
# make the earlier version's installer here.
set -uo pipefail
SETUP=$1 VERSION=$2 STAGE=$3 NSI=$4 ICON=$5
: "${WINEPREFIX:?run inside a Wine session}"
uninstall_keys='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall'
key="$uninstall_keys\\ctflash"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
[ -f "$SETUP" ] || { echo "FAIL: no installer at '$SETUP' (scripts/build-windows.sh makes it)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
programs=(ctflash.exe ctflash-cli.exe README.txt)

# Where this user's folders are, as Linux paths.
windows_folder() { wine cmd /c echo "%$1%" </dev/null 2>/dev/null | tr -d '\r'; }
local_app=$(windows_folder LOCALAPPDATA)
dir_win="$local_app\\Programs\\ctflash"
dir=$(winepath -u "$dir_win")
# A folder the user chose for an earlier version (/D= takes no quotes, so no space in it).
chosen_win="$local_app\\Tools\\ctflash"
chosen=$(winepath -u "$chosen_win")
menu=$(winepath -u "$(windows_folder APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs")
# The station window's entry, named as the English catalogue names it (this Wine speaks English).
station_name=$(sed -n 's/^DesktopStationName = //p' "$(dirname "$NSI")/../../text/lang/en.txt")
[ -n "$station_name" ] || { echo "FAIL: no DesktopStationName in the English catalogue"; exit 1; }
station_link="$menu/$station_name.lnk"
# Whether shortcut FILE holds TEXT (a shortcut keeps its strings in UTF-16).
link_holds() { /usr/bin/python3 -c 'import sys; sys.exit(sys.argv[2].encode("utf-16-le") not in open(sys.argv[1], "rb").read())' "$1" "$2"; }
# Value NAME of the uninstall entry, or nothing.
value() { wine reg query "$key" /v "$1" </dev/null 2>/dev/null | tr -d '\r' |
            sed -n "s/^ *$1 *REG_[A-Z_]* *//p"; }
# The Add/Remove Programs entries that name ctflash, one a line.
entries() { wine reg query "$uninstall_keys" /s </dev/null 2>/dev/null | tr -d '\r' |
              grep -E '^ *DisplayName +REG_SZ +ctflash' ; }

# Runs the entry's quiet uninstall command and waits for its end. The uninstaller copies
# itself to a temporary folder and goes on from there, so that it can delete itself; its
# last step takes the entry away: wait for that, a minute at most.
uninstall() {
  local quiet uninstaller
  quiet=$(value QuietUninstallString)
  uninstaller=$(sed -n 's/^"\([^"]*\)".*/\1/p' <<<"$quiet")
  [ -n "$uninstaller" ] || { fail "no quiet uninstall command in the entry"; return 1; }
  timeout 60 wine "$uninstaller" /S </dev/null >/dev/null 2>&1
  local status=$?
  [ $status -eq 0 ] || { fail "the uninstaller ended with $status"; return 1; }
  for _ in $(seq 600); do
    wine reg query "$key" </dev/null >/dev/null 2>&1 || break
    sleep 0.1
  done
  if wine reg query "$key" </dev/null >/dev/null 2>&1; then
    fail "the uninstall entry is still there a minute after the uninstaller started"
    return 1
  fi
  # The copy in the temporary folder may still be deleting its original.
  for _ in $(seq 100); do [ -e "$(winepath -u "${uninstaller%\\*}")/uninstall.exe" ] || break; sleep 0.1; done
}

# A run before this one that failed half-way must not pass for this one's work.
wine reg delete "$key" /f </dev/null >/dev/null 2>&1
rm -rf "$dir" "$chosen" "$menu/ctflash.lnk" "$station_link"

# ---- Silent install ---------------------------------------------------------------------
timeout 120 wine "$SETUP" /S </dev/null >/dev/null 2>&1
status=$?
missing=
for f in "${programs[@]}" uninstall.exe; do
  [ -f "$dir/$f" ] || missing="$missing $f"
done
if [ $status -ne 0 ] || [ -n "$missing" ] || [ ! -f "$menu/ctflash.lnk" ] ||
   [ ! -f "$station_link" ]; then
  fail "install: exit $status, missing:${missing:- none} in $dir; Start menu: $(ls "$menu" | tr '\n' ';')"
elif ! link_holds "$station_link" "--station" || ! link_holds "$station_link" "ctflash.exe"; then
  fail "install: the entry '$station_name' does not run ctflash.exe --station"
else
  pass "install: $(ls "$dir" | tr '\n' ' ')and the Start-menu entries, '$station_name' running --station"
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

# ---- Silent uninstall, by the entry's own command: what it installed, and nothing else -------
# A capture the user saved beside the programs (the save dialog opens wherever it was last).
head -c 3000 /dev/urandom >"$work/capture.upd"
cp "$work/capture.upd" "$dir/capture.upd"
if uninstall; then
  left=
  for f in "${programs[@]}" uninstall.exe; do [ -e "$dir/$f" ] && left="$left $f"; done
  [ -e "$menu/ctflash.lnk" ] && left="$left the Start-menu entry"
  [ -e "$station_link" ] && left="$left the Start-menu entry '$station_name'"
  if [ -n "$left" ]; then
    fail "uninstall left:$left"
  elif ! cmp -s "$work/capture.upd" "$dir/capture.upd"; then
    fail "uninstall took the user's capture from the install folder (left there: $(ls -A "$dir" 2>&1 | tr '\n' ' '))"
  elif [ "$(ls -A "$dir")" != capture.upd ]; then
    fail "uninstall left in the folder: $(ls -A "$dir" | tr '\n' ' ')"
  else
    pass "uninstall: the programs, the Start-menu entries and the registry entry are gone; the user's capture stays"
  fi
fi
rm -rf "$dir"

# ---- Install over an earlier version --------------------------------------------------------
# The earlier version's installer: the same script, another version and other files.
mkdir -p "$work/stage-earlier"
for f in "${programs[@]}"; do echo "ctflash 0.0.1: $f" >"$work/stage-earlier/$f"; done
if ! makensis -V1 -DVERSION=0.0.1 -DSTAGE="$work/stage-earlier" -DICON="$ICON" \
       -DOUTFILE="$work/setup-earlier.exe" "$NSI" >"$work/makensis.out" 2>&1; then
  fail "the earlier version's installer was not made: $(cat "$work/makensis.out")"
  exit 1
fi
timeout 120 wine "$work/setup-earlier.exe" /S "/D=$chosen_win" </dev/null >/dev/null 2>&1
status=$?
[ $status -eq 0 ] && [ -f "$chosen/ctflash-cli.exe" ] && [ "$(value DisplayVersion)" = 0.0.1 ] ||
  fail "the earlier version did not install into '$chosen_win': exit $status, $(ls -A "$chosen" 2>&1 | tr '\n' ' ')"
cp "$work/capture.upd" "$chosen/capture.upd"
timeout 120 wine "$SETUP" /S </dev/null >/dev/null 2>&1
status=$?
stale=
for f in "${programs[@]}"; do cmp -s "$STAGE/$f" "$chosen/$f" || stale="$stale $f"; done
count=$(entries | wc -l)
if [ $status -ne 0 ] || [ -n "$stale" ]; then
  fail "install over 0.0.1: exit $status; not replaced in '$chosen_win':$stale"
elif [ -e "$dir" ]; then
  fail "install over 0.0.1 went to '$dir_win' instead of the earlier version's '$chosen_win'"
elif [ "$count" -ne 1 ] || [ "$(value DisplayVersion)" != "$VERSION" ] ||
     [ "$(value InstallLocation)" != "$chosen_win" ]; then
  fail "install over 0.0.1: $count Add/Remove Programs entries ($(entries | tr -s ' ' | tr '\n' ';')), version '$(value DisplayVersion)' at '$(value InstallLocation)'"
elif ! cmp -s "$work/capture.upd" "$chosen/capture.upd"; then
  fail "install over 0.0.1 changed the user's capture"
else
  pass "install over 0.0.1: the programs replaced in the earlier version's folder, one entry of $VERSION, the capture kept"
fi
if uninstall; then
  if [ "$(ls -A "$chosen" 2>&1)" != capture.upd ]; then
    fail "uninstall after the install over 0.0.1 left in the folder: $(ls -A "$chosen" 2>&1 | tr '\n' ' ')"
  else
    pass "uninstall after the install over 0.0.1: only the user's capture is left"
  fi
fi
rm -rf "$chosen"

exit $((failures > 0))
