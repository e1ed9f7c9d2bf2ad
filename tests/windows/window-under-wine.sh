#!/usr/bin/env bash
# ctflash.exe under Wine on a virtual X display, driven by xdotool as a person would: type
# COM7 into the port selector and Enter; the receiver behind COM7 goes away while the window
# is idle and a new one comes up on the same name: Enter on the unchanged name opens it again,
# and Alt+W with the image's name in the open dialog uploads to it byte for byte. That one
# ends too, a sender comes up on COM7: choosing COM7 again from the list (Alt+Down, Enter)
# opens it, and Alt+R with a name in the save dialog captures its image. Alt+F4 closes the
# window. Then `ctflash.exe --version` answers on a pipe, in the console of the command
# prompt that started it, and with no console in a message box. The session's virtual
# display (tests/windows/wine-session.sh) shows it all.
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

# Starts ctflash-sim MODE ARGS... on COM7; waits until its link is there.
start_sim() {
  rm -f "$links/com7"
  "$SIM" "$@" --link "$links/com7" --timeout 90 >"$work/sim.out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do [ -e "$links/com7" ] && return 0; sleep 0.05; done
  fail "ctflash-sim $1 did not come up: $(cat "$work/sim.out")"
}

# Whether the window holds the pty behind COM7 open: a process other than ctflash-sim (which
# keeps its own slave open) has it among its files. Wine's server opens the device for the
# program, so the program's own process need not be the one.
com7_opened() {
  local pty
  pty=$(readlink -f "$links/com7") || return 1
  # (find fails on the processes that end while it looks: only grep's answer counts)
  { find /proc/[0-9]*/fd -maxdepth 1 -lname "$pty" 2>/dev/null || :; } | grep -vq "^/proc/$sim_pid/"
}
# Waits (ten seconds at most) until the window has opened the pty now behind COM7.
wait_com7_opened() {
  for _ in $(seq 100); do com7_opened && return 0; sleep 0.1; done
  fail "$1: the window did not open COM7 ($(readlink -f "$links/com7")) within 10 s"
}
# Waits (ten seconds at most) for a top-level window named NAME; prints its id.
wait_window() {
  local found
  for _ in $(seq 100); do
    found=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$found" ] && { echo "$found"; return 0; }
    sleep 0.1
  done
  return 1
}
# Gives window ID the keyboard, five seconds at most: a window just listed may not be
# viewable yet, and X refuses it the focus until it is.
focus() {
  for _ in $(seq 50); do
    xdotool windowfocus --sync "$1" 2>/dev/null
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "$2: it did not take the keyboard within 5 s"
}
# Waits (five seconds at most) until file dialog ID is drawn, its File name field white.
# Keys typed before it is active would go to the window behind it; a window is first drawn
# when its thread is idle, after the showing that activates it, so a drawn dialog takes them.
wait_drawn() {
  local field
  for _ in $(seq 50); do
    field=$(import -window "$1" png:- 2>/dev/null | convert - -format '%[pixel:p{253,305}]' info: 2>/dev/null)
    [ "$field" = "srgb(255,255,255)" ] && return 0
    sleep 0.1
  done
  fail "$2: not drawn within 5 s (its File name field is '$field')"
}

"$SIM" mkimage "$work/image.upd" 65536 --seed 11 >/dev/null || fail "mkimage"
start_sim receiver

# The C locale (in UTF-8, so Wine names its windows legibly for xdotool): the window speaks
# Russian, the texts it has always had, as with no locale at all.
env -u LC_ALL -u LC_MESSAGES LANG=C.UTF-8 wine "$EXE" </dev/null >/dev/null 2>&1 &
app_pid=$!
window=
for _ in $(seq 300); do
  window=$(xdotool search --name '^Cheertek CT212S Brantock$' 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || fail "the window did not appear"
# A window may be listed before it has its size.
for _ in $(seq 30); do
  geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
  [ "$geometry" = "293x398" ] && break
  sleep 0.1
done
[ "$geometry" = "293x398" ] || fail "the window's client area is $geometry, not 293x398"

# The port selector has the focus: replace its text, Enter opens the port.
focus "$window" "the window"
xdotool key ctrl+a
xdotool type --delay 30 COM7
xdotool key Return
wait_com7_opened "COM7 and Enter"
# The receiver goes while nothing runs on the port, and another comes up behind COM7. The
# window cannot know: Enter on the same name must open it again.
kill $sim_pid; wait $sim_pid 2>/dev/null
start_sim receiver --save "$work/got.upd"
xdotool key Return
wait_com7_opened "Enter on the same name"
xdotool key alt+w
dialog=$(wait_window '^Открыть файл образа$') || fail "Alt+W showed no open dialog"
wait_drawn "$dialog" "the open dialog"
xdotool type --delay 20 "Z:${work//\//\\}\\image.upd"
xdotool key Return

for _ in $(seq 600); do kill -0 $sim_pid 2>/dev/null || break; sleep 0.1; done
wait $sim_pid; sim_status=$?; sim_pid=
[ $sim_status -eq 0 ] || fail "the receiver ended with $sim_status: $(cat "$work/sim.out")"
cmp -s "$work/image.upd" "$work/got.upd" || fail "the receiver saved another image"
# What the picture must show: the status panel green (COM7 open), the gauge full. The job
# ends a moment after the receiver (the last log line, the gauge's 100 %, the buttons back):
# take pictures until one shows that and the next is the same, ten seconds at most.
last=
for _ in $(seq 50); do
  import -window "$window" "$SHOT" || fail "no screenshot"
  panel=$(convert "$SHOT" -format '%[pixel:p{150,300}]' info:)
  gauge=$(convert "$SHOT" -format '%[pixel:p{285,386}]' info:)
  now=$(convert "$SHOT" -format '%#' info:)
  [ "$panel" = "srgb(0,128,0)" ] && [ "$gauge" = "srgb(0,0,0)" ] && [ "$now" = "$last" ] && break
  last=$now
  sleep 0.2
done
[ "$panel" = "srgb(0,128,0)" ] || fail "the status panel is $panel, not green"
[ "$gauge" = "srgb(0,0,0)" ] || fail "the gauge's right end is $gauge, not filled"
[ "$now" = "$last" ] || fail "the window was still changing 10 s after the upload"

# A capture from ctflash-sim's sender, which took the receiver's place on COM7: choosing
# the same entry from the list opens it again. The save dialog comes from the job's worker
# through a hand-over.
start_sim sender "$work/image.upd"
focus "$window" "the window after the open dialog"  # the dialog took the keyboard with it
xdotool mousemove --window "$window" 30 299 click 1  # into the port selector's text
xdotool key alt+Down
xdotool key Return
wait_com7_opened "the same entry chosen from the list"
xdotool key alt+r
dialog=$(wait_window '^Сохранить принятый образ как$') || fail "Alt+R showed no save dialog"
wait_drawn "$dialog" "the save dialog"
xdotool type --delay 20 "Z:${work//\//\\}\\captured.upd"
xdotool key Return
for _ in $(seq 900); do kill -0 $sim_pid 2>/dev/null || break; sleep 0.1; done
wait $sim_pid; sim_status=$?; sim_pid=
[ $sim_status -eq 0 ] || fail "the sender ended with $sim_status: $(cat "$work/sim.out")"
for _ in $(seq 100); do [ -e "$work/captured.upd" ] && break; sleep 0.1; done
cmp -s "$work/image.upd" "$work/captured.upd" || fail "the captured file is not the sender's image"

focus "$window" "the window after the save dialog"
xdotool key alt+F4
for _ in $(seq 100); do kill -0 $app_pid 2>/dev/null || break; sleep 0.1; done
kill -0 $app_pid 2>/dev/null && fail "Alt+F4 did not close the window"
app_pid=

# --version: a window program has no console of its own.
version="ctflash $("$SIM" --version | sed 's/^ctflash-sim //')"
got=$(timeout 30 wine "$EXE" --version 2>/dev/null)
[ "$got" = "$version" ] || fail "--version into a pipe gave '$got', not '$version'"
# Started from a command prompt on a terminal: into that console. (script gives cmd a
# terminal; a session of its own keeps its hang-up away from this one.)
timeout 60 setsid -w script -qec "wine cmd /c '$(winepath -w "$EXE")' --version" /dev/null \
  </dev/null >"$work/console.out" 2>&1
tr -d '\r' <"$work/console.out" | sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' | grep -qx "$version" ||
  fail "--version from a console gave '$(cat -v "$work/console.out")'"
# No console at all: a message box says it, and OK ends the program.
timeout 60 wine "$EXE" --version </dev/null >/dev/null 2>&1 &
app_pid=$!
# The box may be listed before it is shown, and a key may reach it before it takes keys:
# press OK until the program has ended.
shown=
for _ in $(seq 300); do
  kill -0 "$app_pid" 2>/dev/null || break
  box=$(xdotool search --onlyvisible --name '^ctflash$' 2>/dev/null | head -1)
  if [ -n "$box" ]; then
    shown=1
    xdotool windowfocus "$box" 2>/dev/null && xdotool key --window "$box" Return 2>/dev/null
  fi
  sleep 0.1
done
[ -n "$shown" ] || fail "--version without a console showed no message box"
wait $app_pid; status=$?; app_pid=
[ $status -eq 0 ] || fail "--version with its message box ended with $status"
echo "ok: an upload and a capture through the window, both whole, each after its port came" \
  "back under the same name; --version answers; picture at $SHOT"
