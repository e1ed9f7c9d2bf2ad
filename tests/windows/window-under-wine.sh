#!/usr/bin/env bash
# ctflash.exe under Wine on a virtual X display, driven by xdotool as a person would: type
# COM7 into the port selector, Alt+W, the image's name into the open dialog; the upload
# reaches ctflash-sim (Linux build) on COM7 byte for byte; then COM5, Alt+R and a name in
# the save dialog capture the image from ctflash-sim's sender; Alt+F4 closes the window. The
# session's virtual display (tests/windows/wine-session.sh) shows it.
# Leaves a picture of the window after the upload at SHOT.
#   window-under-wine.sh WINDOW_EXE SIM SHOT      (in a Wine session)
set -uo pipefail
EXE=$1 SIM=$2 SHOT=$3
links=${CTFLASH_WINE_PORTS:?run inside a Wine session}
work=$(mktemp -d)
cleanup() {
  [ -n "${app_pid:-}" ] && kill "$app_pid" 2>/dev/null
  [ -n "${sim_pid:-}" ] && kill "$sim_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  import -window root "$SHOT.failed.png" 2>/dev/null && echo "the screen then: $SHOT.failed.png"
  exit 1
}

: "${DISPLAY:?the Wine session gives the display}"
# A program that is not there fails the test: configure the Windows build with
# -DCTFLASH_SIM=... (scripts/test-windows.sh does).
for program in "$EXE" "$SIM"; do
  [ -f "$program" ] || fail "no program at '$program'"
done

"$SIM" mkimage "$work/image.upd" 65536 --seed 11 >/dev/null || fail "mkimage"
rm -f "$links/com7"
"$SIM" receiver --link "$links/com7" --save "$work/got.upd" --timeout 90 >"$work/sim.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -e "$links/com7" ] && break; sleep 0.05; done

wine "$EXE" </dev/null >/dev/null 2>&1 &
app_pid=$!
window=
for _ in $(seq 300); do
  window=$(xdotool search --name '^Cheertek CT212S Brantock$' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "the window did not appear"
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
[ "$geometry" = "293x398" ] || fail "the window's client area is $geometry, not 293x398"

# The port selector has the focus: replace its text, Enter opens the port.
xdotool windowfocus --sync "$window"
xdotool key ctrl+a
xdotool type --delay 30 COM7
xdotool key Return
sleep 0.5
xdotool key alt+w
dialog=
for _ in $(seq 100); do
  dialog=$(xdotool search --name '^Open$' 2>/dev/null | head -1)
  [ -n "$dialog" ] && break
  sleep 0.1
done
[ -n "$dialog" ] || fail "Alt+W showed no open dialog"
sleep 0.5
xdotool type --delay 20 "Z:${work//\//\\}\\image.upd"
xdotool key Return

for _ in $(seq 600); do kill -0 $sim_pid 2>/dev/null || break; sleep 0.1; done
wait $sim_pid; sim_status=$?; sim_pid=
[ $sim_status -eq 0 ] || fail "the receiver ended with $sim_status: $(cat "$work/sim.out")"
cmp -s "$work/image.upd" "$work/got.upd" || fail "the receiver saved another image"
sleep 1  # the last log line and the gauge's 100 %
import -window "$window" "$SHOT" || fail "no screenshot"
# What the picture must show: the status panel green (COM7 open), the gauge full.
panel=$(convert "$SHOT" -format '%[pixel:p{150,300}]' info:)
[ "$panel" = "srgb(0,128,0)" ] || fail "the status panel is $panel, not green"
gauge=$(convert "$SHOT" -format '%[pixel:p{285,386}]' info:)
[ "$gauge" = "srgb(0,0,0)" ] || fail "the gauge's right end is $gauge, not filled"

# A capture from ctflash-sim's sender on COM5: the save dialog comes from the job's worker
# through a hand-over.
rm -f "$links/com5"
"$SIM" sender "$work/image.upd" --link "$links/com5" --timeout 90 >"$work/sender.out" 2>&1 &
sim_pid=$!
for _ in $(seq 100); do [ -e "$links/com5" ] && break; sleep 0.05; done
xdotool windowfocus --sync "$window"  # the closed dialog took the keyboard focus with it
xdotool mousemove --window "$window" 30 299 click 1  # into the port selector's text
xdotool key ctrl+a
xdotool type --delay 30 COM5
xdotool key Return
sleep 0.5
xdotool key alt+r
dialog=
for _ in $(seq 100); do
  dialog=$(xdotool search --name '^Save As$' 2>/dev/null | head -1)
  [ -n "$dialog" ] && break
  sleep 0.1
done
[ -n "$dialog" ] || fail "Alt+R showed no save dialog"
sleep 0.5
xdotool type --delay 20 "Z:${work//\//\\}\\captured.upd"
xdotool key Return
for _ in $(seq 900); do kill -0 $sim_pid 2>/dev/null || break; sleep 0.1; done
wait $sim_pid; sim_status=$?; sim_pid=
[ $sim_status -eq 0 ] || fail "the sender ended with $sim_status: $(cat "$work/sender.out")"
for _ in $(seq 100); do [ -e "$work/captured.upd" ] && break; sleep 0.1; done
cmp -s "$work/image.upd" "$work/captured.upd" || fail "the captured file is not the sender's image"

xdotool windowfocus --sync "$window"
xdotool key alt+F4
for _ in $(seq 100); do kill -0 $app_pid 2>/dev/null || break; sleep 0.1; done
kill -0 $app_pid 2>/dev/null && fail "Alt+F4 did not close the window"
app_pid=
echo "ok: an upload and a capture through the window, both whole; picture at $SHOT"
