#!/usr/bin/env bash
# ctflash.exe --journal under Wine on a virtual X display, in English. A journal in a folder
# that is not there: its error box comes up and no window, OK ends the program with 6. A
# journal that opens: an upload to ctflash-sim's receiver on COM7 through the window
# (xdotool: COM7 and Enter, Alt+W, the image's name) is its one record, passed, with the
# image's SHA-256; Alt+F4 then ends the program with 0.
#   window-journal-under-wine.sh WINDOW_EXE SIM      (in a Wine session)
set -uo pipefail
EXE=$1 SIM=$2
links=${CTFLASH_WINE_PORTS:?run inside a Wine session}
: "${DISPLAY:?the Wine session gives the display}"
work=$(mktemp -d)
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null
  [ -n "${sim_pid:-}" ] && kill "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
for program in "$EXE" "$SIM"; do
  [ -f "$program" ] || fail "no program at '$program'"
done
windows_path() { echo "Z:${1//\//\\}"; }
# Waits (ten seconds at most) for a shown top-level window named NAME; prints its id.
wait_window() {
  local found
  for _ in $(seq 100); do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.1
  done
  return 1
}
focus() {
  for _ in $(seq 50); do
    xdotool windowfocus --sync "$1" 2>/dev/null
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "$2: it did not take the keyboard within 5 s"
}
# Waits (twenty seconds at most) for the program to end; its status goes into `status`. Not
# in a subshell: only this shell can wait for the program.
wait_app() {
  for _ in $(seq 200); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app_pid" 2>/dev/null; then
    status="still running"
    return
  fi
  wait "$app_pid"; status=$?
  app_pid=
}

# A journal that cannot be opened: the box, no window; OK (pressed until the program has
# ended: a key may reach the box before it takes keys) ends it with 6.
wine "$EXE" --lang en --journal "$(windows_path "$work/missing/units.csv")" \
  </dev/null >/dev/null 2>&1 &
app_pid=$!
box=$(wait_window '^Ctflash$') || fail "a journal that does not open showed no box"
xdotool search --onlyvisible --name '^Cheertek CT212S Brantock$' >/dev/null 2>&1 &&
  fail "the window came up beside the journal's box"
for _ in $(seq 100); do
  kill -0 "$app_pid" 2>/dev/null || break
  xdotool windowfocus "$box" 2>/dev/null && xdotool key --window "$box" Return 2>/dev/null
  sleep 0.1
done
wait_app
[ "$status" = 6 ] || fail "a journal that does not open: the program ended with $status, not 6"
[ -e "$work/missing" ] && fail "the journal's folder was made"

# A journal that opens: one upload, one record.
"$SIM" mkimage "$work/image.upd" 8192 --seed 7 >/dev/null || fail "mkimage"
rm -f "$links/com7"
"$SIM" receiver --save "$work/got.upd" --link "$links/com7" --timeout 90 >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -e "$links/com7" ] && break; sleep 0.05; done
[ -e "$links/com7" ] || fail "ctflash-sim did not come up: $(cat "$work/sim.out")"
wine "$EXE" --lang en --journal "$(windows_path "$work/units.csv")" </dev/null >/dev/null 2>&1 &
app_pid=$!
window=$(wait_window '^Cheertek CT212S Brantock$') || fail "the window did not appear"
focus "$window" "the window"
xdotool key ctrl+a
xdotool type --delay 30 COM7
xdotool key Return
sleep 1
xdotool key alt+w
dialog=$(wait_window '^Open an update image$') || fail "Alt+W showed no open dialog"
focus "$dialog" "the open dialog"
sleep 1  # drawn and taking keys
xdotool type --delay 20 "$(windows_path "$work/image.upd")"
xdotool key Return
for _ in $(seq 600); do kill -0 $sim_pid 2>/dev/null || break; sleep 0.1; done
wait $sim_pid; sim_status=$?; sim_pid=
[ $sim_status -eq 0 ] || fail "the receiver ended with $sim_status: $(cat "$work/sim.out")"
cmp -s "$work/image.upd" "$work/got.upd" || fail "the receiver saved another image"
# The record is written when the job ends, a moment after the receiver.
for _ in $(seq 50); do [ "$(wc -l <"$work/units.csv" 2>/dev/null)" = 2 ] && break; sleep 0.1; done
[ "$(wc -l <"$work/units.csv")" = 2 ] ||
  fail "the journal is not a header and one record: $(cat "$work/units.csv")"
record=$(tail -1 "$work/units.csv")
sha=$(sha256sum "$work/image.upd" | cut -c1-64)
IFS=, read -r _ _ _ bay port direction _ size digest result code _ <<<"$record"
[ "$bay,$port,$direction,$size,$digest,$result,$code" = "COM7,COM7,write,8192,$sha,passed,0" ] ||
  fail "the record is '$record'"
focus "$window" "the window after the upload"
xdotool key alt+F4
wait_app
[ "$status" = 0 ] || fail "Alt+F4 ended the program with $status"
echo "ok: a journal that does not open ends the program with 6 after its box; an upload is" \
  "one record, passed, with its SHA-256"
