#!/usr/bin/env bash
# ctflash.exe --station under Wine on a virtual X display, in English. A station file of two
# bays (COM7 and COM5, each a line of two units played by the Linux build's ctflash-sim) and
# units = 2: Alt+S starts it, every unit gets the image whole, and the station ends by itself;
# the journal named by --journal (over the file's own) holds a record per unit, passed, with
# the image's SHA-256, two of each bay; the window stays until Alt+F4, which ends the program
# with 0. A station file that cannot be read: its error box and no window; OK ends the program
# with 2. A station that requires ids: the keyboard goes to the id field of the bay that waits
# for one, and an id typed there (as a scanner types it, ending with Enter) is that bay's
# unit's, in its record; the next bay's field has the keyboard then, and an id typed before its
# receiver is there is its unit's too. PICTURE, when given, is where the window with ids is
# put: PICTURE-held.png (a receiver that waits for its id) and PICTURE-bound.png.
#   station-window-under-wine.sh WINDOW_EXE SIM [PICTURE]     (in a Wine session)
set -uo pipefail
EXE=$1 SIM=$2 PICTURE=${3:-}
links=${CTFLASH_WINE_PORTS:?run inside a Wine session}
: "${DISPLAY:?the Wine session gives the display}"
for program in "$EXE" "$SIM"; do
  [ -f "$program" ] || { echo "FAIL: no program at '$program'"; exit 1; }
done
export LANG=C.UTF-8
unset LC_ALL LC_MESSAGES
source "$(dirname "${BASH_SOURCE[0]}")/sim-scaffold.sh"
windows_path() { echo "Z:${1//\//\\}"; }
# The path as a TOML string between double quotes.
toml_path() { local p; p=$(windows_path "$1"); echo "${p//\\/\\\\}"; }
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
# Gives window ID the keyboard, five seconds at most.
focus() {
  for _ in $(seq 50); do
    xdotool windowfocus --sync "$1" 2>/dev/null
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
# Waits (SECONDS at most) for the program to end; its status goes into `status`.
wait_app() {
  for _ in $(seq $(($1 * 10))); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$app_pid" 2>/dev/null; then
    status="still running after $1 s"
    return
  fi
  wait "$app_pid"; status="exit $?"
}

"$SIM" mkimage "$work/image.upd" 40000 --seed 13 >/dev/null || { echo "FAIL: mkimage"; exit 1; }
sha=$(sha256sum "$work/image.upd" | cut -d' ' -f1)

# ---- Two bays, two units each, started with Alt+S, ended by itself ---------------------------
cat >"$work/station.toml" <<EOF
image = "$(toml_path "$work/image.upd")"
journal = "$(toml_path "$work/file-journal.csv")"
units = 2
rearm_gap = 0.5
[[bay]]
label = "left"
port = "COM7"
[[bay]]
label = "right"
port = "COM5"
EOF
start_sim_as sim7 "$links/com7" receiver --units 2 --save "$work/got7.upd" --timeout 60; pid7=$sim_pid
start_sim_as sim5 "$links/com5" receiver --units 2 --save "$work/got5.upd" --timeout 60; pid5=$sim_pid
wine "$EXE" --lang en --station "$(windows_path "$work/station.toml")" \
  --journal "$(windows_path "$work/J.csv")" </dev/null >/dev/null 2>&1 &
app_pid=$!
if ! window=$(wait_window '^ctflash station - station\.toml$'); then
  fail "the station window did not appear (windows: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' ';'))"
  exit 1
fi
focus "$window" || fail "the station window did not take the keyboard"
sleep 0.5  # drawn and taking keys
xdotool key alt+s
# Both lines of units end once their second unit is flashed.
for _ in $(seq 900); do
  kill -0 $pid7 2>/dev/null || kill -0 $pid5 2>/dev/null || break
  sleep 0.1
done
kill $pid7 $pid5 2>/dev/null
wait $pid7; status7=$?
wait $pid5; status5=$?
whole=0
for got in got7.upd.1 got7.upd.2 got5.upd.1 got5.upd.2; do
  cmp -s "$work/image.upd" "$work/$got" && whole=$((whole + 1))
done
# The records are written as each unit ends, a moment after its receiver.
for _ in $(seq 50); do [ "$(grep -c . "$work/J.csv" 2>/dev/null)" = 5 ] && break; sleep 0.1; done
# One a line: bay port image_sha256 result exit_code.
/usr/bin/python3 - "$work/J.csv" >"$work/records" 2>&1 <<'EOF'
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for r in csv.DictReader(f):
        print(r['bay'], r['port'], r['image_sha256'], r['result'], r['exit_code'])
EOF
if [ $status7 -ne 0 ] || [ $status5 -ne 0 ] || [ $whole -ne 4 ]; then
  fail "station: receivers ended $status7 $status5, $whole of 4 units got the image whole:" \
    "$(tail -n 2 "$work/sim7.err" "$work/sim5.err" | tr '\n' ' ')"
elif [ ! -f "$work/J.csv" ]; then
  fail "station: no journal at --journal's J.csv (the file's own: $(ls "$work" | grep -c file-journal) files)"
elif [ "$(sort "$work/records" | uniq -c | sed 's/^ *//')" != "2 left COM7 $sha passed 0
2 right COM5 $sha passed 0" ]; then
  fail "station: the records are not two passed units of each bay with the image's SHA-256:"
  cat "$work/records"
elif [ -e "$work/file-journal.csv" ]; then
  fail "station: the station file's journal was written beside --journal's"
else
  pass "station: 4 units whole on 2 bays from Alt+S, 4 records in --journal's file, SHA-256 $sha"
fi
# The station has ended by itself; the window stays for the operator to read.
sleep 1
if ! kill -0 "$app_pid" 2>/dev/null; then
  wait "$app_pid"; fail "the program ended with $? when the station did; the window must stay"
elif ! focus "$window"; then
  fail "the station window did not take the keyboard after the run"
else
  xdotool key alt+F4
  wait_app 20
  [ "$status" = "exit 0" ] && pass "Alt+F4 after the station's end: exit 0" ||
    fail "Alt+F4 after the station's end: the program: $status, not exit 0"
fi
rm -f "$links/com5" "$links/com7"

# ---- Ids typed into the tiles' fields ----------------------------------------------------------
# COM7's receiver asks at once and waits for its id; COM5's comes later (its port is not there
# yet). Each bay one unit; the journal's unit_id column says whose.
cat >"$work/ids.toml" <<EOF
image = "$(toml_path "$work/image.upd")"
journal = "$(toml_path "$work/J3.csv")"
units = 1
unit_ids = "required"
unit_id_pattern = "SN-[0-9]+"
[[bay]]
label = "left"
port = "COM7"
[[bay]]
label = "right"
port = "COM5"
EOF
rm -f "$links/com5" "$links/com7"
start_sim_as sim7 "$links/com7" receiver --units 1 --save "$work/ids7.upd" --timeout 60; pid7=$sim_pid
wine "$EXE" --lang en --station "$(windows_path "$work/ids.toml")" </dev/null >/dev/null 2>&1 &
app_pid=$!
picture() { [ -n "$PICTURE" ] && import -window root "$PICTURE-$1.png" 2>/dev/null; }
if ! window=$(wait_window '^ctflash station - ids\.toml$'); then
  fail "ids: the station window did not appear"
  kill "$app_pid" $pid7 2>/dev/null
else
  focus "$window"; sleep 0.5
  xdotool key alt+s
  sleep 2  # COM7's receiver asks and is held; the keyboard is in its tile's field
  picture held
  # Nothing is flashed before its id.
  [ -e "$work/ids7.upd" ] && fail "ids: COM7's unit was flashed before its id was given"
  focus "$window"
  xdotool type --delay 20 "SN-1001"; xdotool key Return
  for _ in $(seq 300); do kill -0 $pid7 2>/dev/null || break; sleep 0.1; done
  sleep 1  # the next scan's bay (right) takes the keyboard
  focus "$window"
  xdotool type --delay 20 "SN-1002"; xdotool key Return
  sleep 1
  picture bound
  start_sim_as sim5 "$links/com5" receiver --units 1 --save "$work/ids5.upd" --timeout 60; pid5=$sim_pid
  for _ in $(seq 300); do kill -0 $pid5 2>/dev/null || break; sleep 0.1; done
  kill $pid7 $pid5 2>/dev/null
  wait $pid7; status7=$?
  wait $pid5; status5=$?
  for _ in $(seq 50); do [ "$(grep -c . "$work/J3.csv" 2>/dev/null)" = 3 ] && break; sleep 0.1; done
  records=$(/usr/bin/python3 -c 'import csv, sys
print(" ".join(sorted(r["bay"] + ":" + r["unit_id"] + ":" + r["result"] for r in csv.DictReader(open(sys.argv[1], newline="")))))' \
    "$work/J3.csv" 2>&1)
  if [ $status7 -ne 0 ] || [ $status5 -ne 0 ] || ! cmp -s "$work/image.upd" "$work/ids7.upd" ||
     ! cmp -s "$work/image.upd" "$work/ids5.upd"; then
    fail "ids: receivers ended $status7 $status5; images: $(cmp "$work/image.upd" "$work/ids7.upd" 2>&1) $(cmp "$work/image.upd" "$work/ids5.upd" 2>&1)" \
      "$(tail -n 2 "$work/sim7.err" "$work/sim5.err" | tr '\n' ' ')"
  elif [ "$records" != "left:SN-1001:passed right:SN-1002:passed" ]; then
    fail "ids: the records are '$records', not left's SN-1001 and right's SN-1002, passed"
  else
    pass "ids: typed into the field that had the keyboard, each bay's id is in its unit's record; images whole"
  fi
  focus "$window"; xdotool key alt+F4
  wait_app 20
  [ "$status" = "exit 0" ] || fail "ids: Alt+F4 after the station's end: the program: $status, not exit 0"
fi
kill "$app_pid" 2>/dev/null
rm -f "$links/com5" "$links/com7"

# ---- Units in flight: Stop and closing ask first -------------------------------------------------
# Paced lines, the image a few seconds long each: units are in flight when asked.
"$SIM" mkimage "$work/long.upd" 200000 --seed 14 >/dev/null || { echo "FAIL: mkimage"; exit 1; }
sed -e "s|image.upd|long.upd|" -e '/^units = /d' -e "s|file-journal.csv|J2.csv|" \
  "$work/station.toml" >"$work/long.toml"
start_sim_as sim7 "$links/com7" receiver --baud 115200 --timeout 30; pid7=$sim_pid
start_sim_as sim5 "$links/com5" receiver --baud 115200 --timeout 30; pid5=$sim_pid
wine "$EXE" --lang en --station "$(windows_path "$work/long.toml")" </dev/null >/dev/null 2>&1 &
app_pid=$!
# Waits for the question box (a new one: an earlier box's window may still be listed), then
# answers it with KEY.
boxes_seen=
asked() {
  local box=
  for _ in $(seq 100); do
    box=$(xdotool search --onlyvisible --name '^Ctflash$' 2>/dev/null | grep -vxF -e x $boxes_seen | head -1)
    [ -n "$box" ] && break
    sleep 0.1
  done
  [ -n "$box" ] || return 1
  boxes_seen="$boxes_seen -e $box"
  focus "$box" && sleep 0.5 && xdotool key "$1"
}
if ! window=$(wait_window '^ctflash station - long\.toml$'); then
  fail "stop: the station window did not appear"
  kill "$app_pid" 2>/dev/null
else
  focus "$window"; sleep 0.5
  xdotool key alt+s
  sleep 3
  focus "$window"; xdotool key alt+t
  if ! asked Return; then
    fail "stop: Alt+T with units in flight asked nothing"
  else
    sleep 1
    # The journal holds its header alone: no unit has ended.
    if ! kill -0 $pid7 2>/dev/null || ! kill -0 $pid5 2>/dev/null ||
       [ "$(grep -c . "$work/J2.csv" 2>/dev/null)" != 1 ]; then
      fail "stop: No (Enter) did not let the units go on: $(cat "$work/J2.csv" 2>/dev/null)"
    fi
    focus "$window"; xdotool key alt+F4
    if ! asked alt+y; then
      fail "stop: closing with units in flight asked nothing"
    else
      wait_app 30
      results=$(/usr/bin/python3 -c 'import csv, sys
print(" ".join(sorted(r["bay"] + ":" + r["result"] for r in csv.DictReader(open(sys.argv[1], newline="")))))' \
        "$work/J2.csv" 2>&1)
      if [ "$status" != "exit 0" ]; then
        fail "stop: Yes to closing: the program: $status, not exit 0"
      elif [ "$results" != "left:aborted right:aborted" ]; then
        fail "stop: the units cut short are recorded as '$results', not each bay's aborted"
      else
        pass "stop: asked first, No lets the units go on; Yes to closing stops them (aborted) and ends with 0"
      fi
    fi
  fi
fi
kill "$app_pid" $pid7 $pid5 2>/dev/null
wait "$app_pid" $pid7 $pid5 2>/dev/null
rm -f "$links/com5" "$links/com7"

# ---- A station file that cannot be read -------------------------------------------------------
printf 'image = "%s"\nunits = 0\n[[bay]]\nport = "COM7"\n' "$(toml_path "$work/image.upd")" \
  >"$work/bad.toml"
wine "$EXE" --lang en --station "$(windows_path "$work/bad.toml")" </dev/null >/dev/null 2>&1 &
app_pid=$!
if ! box=$(wait_window '^Ctflash$'); then
  fail "a station file that cannot be read showed no box"
  kill "$app_pid" 2>/dev/null
else
  xdotool search --onlyvisible --name '^ctflash station' >/dev/null 2>&1 &&
    fail "the station window came up beside the bad file's box"
  # OK, pressed until the program has ended: a key may reach the box before it takes keys.
  for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || break
    xdotool windowfocus "$box" 2>/dev/null && xdotool key --window "$box" Return 2>/dev/null
    sleep 0.1
  done
  wait_app 10
  [ "$status" = "exit 2" ] && pass "a station file that cannot be read: its box, then exit 2" ||
    fail "a station file that cannot be read: the program: $status, not exit 2"
fi

exit $((failures > 0))
