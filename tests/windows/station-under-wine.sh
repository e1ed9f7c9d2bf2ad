#!/usr/bin/env bash
# ctflash-cli.exe's station under Wine: two bays on COM7 and COM5, each a line of two units
# played by the Linux build's ctflash-sim on a pty. Every unit gets the image whole; the
# journal holds a record per unit with the pinned image's SHA-256 and local times that carry
# the zone's numeric offset (zones away from UTC here, one of them by half an hour, so a dropped
# or named zone shows); with --json every line on stdout is one JSON event, the last the
# station's end.
#   station-under-wine.sh CLI_EXE SIM      (in a Wine session)
set -uo pipefail
CLI_EXE=$1 SIM=$2
links=${CTFLASH_WINE_PORTS:?run inside a Wine session}
for program in "$CLI_EXE" "$SIM"; do
  [ -f "$program" ] || { echo "FAIL: no program at '$program'"; exit 1; }
done
export LANG=C.UTF-8
unset LC_ALL LC_MESSAGES
# Zones away from UTC, named as Linux names them: Wine makes such a TZ Windows' zone, and the
# times must carry that zone's offset at the moment (as `date` reckons it from the same TZ).
export TZ=Europe/Berlin
source "$(dirname "${BASH_SOURCE[0]}")/sim-scaffold.sh"

"$SIM" mkimage "$work/image.upd" 40000 --seed 11 >/dev/null || { echo "FAIL: mkimage"; exit 1; }
sha=$(sha256sum "$work/image.upd" | cut -d' ' -f1)

# ---- Two bays, two units each, a journal -----------------------------------------------------
start_sim_as sim7 "$links/com7" receiver --units 2 --save "$work/got7.upd" --timeout 60; pid7=$sim_pid
start_sim_as sim5 "$links/com5" receiver --units 2 --save "$work/got5.upd" --timeout 60; pid5=$sim_pid
timeout -s INT 120 wine "$CLI_EXE" station --port COM7 --port COM5 --units 2 --rearm-gap 0.5 \
  --journal "$work/J.csv" "$work/image.upd" >"$work/station.out" 2>"$work/station.err"
status=$?
wait $pid7; status7=$?
wait $pid5; status5=$?
whole=0
for got in got7.upd.1 got7.upd.2 got5.upd.1 got5.upd.2; do
  cmp -s "$work/image.upd" "$work/$got" && whole=$((whole + 1))
done
# The records, one per line: start end bay port image_sha256 result exit_code.
/usr/bin/python3 - "$work/J.csv" >"$work/records" 2>&1 <<'EOF'
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    rows = list(csv.DictReader(f))
for r in rows:
    print(r['start'], r['end'], r['bay'], r['port'], r['image_sha256'], r['result'], r['exit_code'])
EOF
zone='[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]{3})?[+-][0-9]{2}:[0-9]{2}'
# The offset the zone has at the first record's start, as Linux reckons it from the same TZ.
first=$(head -n 1 "$work/records" | cut -d' ' -f1)
want_offset=$(date -d "$first" +%:z 2>/dev/null)
records=$(grep -c . "$work/records")
good=$(grep -cE "^$zone $zone [^ ]+ COM[57] $sha passed 0\$" "$work/records")
offsets=$(cut -d' ' -f1,2 "$work/records" | tr ' ' '\n' | grep -oE '[+-][0-9]{2}:[0-9]{2}$' | sort -u |
  tr -d '\n')
if [ $status -ne 0 ] || [ $status7 -ne 0 ] || [ $status5 -ne 0 ]; then
  fail "station: exit $status, receivers $status7 $status5: $(cat "$work/station.err")"
elif [ $whole -ne 4 ]; then
  fail "station: $whole of 4 units got the image whole"
elif [ "$records" -ne 4 ] || [ "$good" -ne 4 ]; then
  fail "station: $records records, $good of them passed with the image's SHA-256 and zoned times:"
  cat "$work/records" "$work/J.csv"
elif [ "$offsets" != "$want_offset" ] || [ "$offsets" = "+00:00" ]; then
  fail "station: times carry '$offsets', the zone's offset then is '$want_offset': $(cat "$work/records")"
elif [ "$(awk '$4 == "COM7"' "$work/records" | grep -c .)" -ne 2 ]; then
  fail "station: not two records of COM7's bay: $(cat "$work/records")"
elif grep -q $'\x1b' "$work/station.err"; then
  # stderr is a file: the board stays off and each unit's end is a plain line.
  fail "station: redraw sequences on a stderr that is no console: $(cat -v "$work/station.err" | head -n 3)"
else
  pass "station: 4 units whole on 2 bays, 4 records, SHA-256 $sha, times at $offsets"
fi

# ---- --json: stdout is JSON events only, ending with the station's ------------------------
start_sim_as sim7 "$links/com7" receiver --save "$work/j7.upd" --timeout 60; pid7=$sim_pid
start_sim_as sim5 "$links/com5" receiver --save "$work/j5.upd" --timeout 60; pid5=$sim_pid
TZ=America/St_Johns timeout -s INT 120 wine "$CLI_EXE" station --port COM7 --port COM5 --units 1 --json \
  "$work/image.upd" >"$work/json.out" 2>"$work/json.err"
status=$?
wait $pid7; status7=$?
wait $pid5; status5=$?
lines=$(grep -c '' "$work/json.out")
parsed=0
while IFS= read -r line; do
  jq -e 'type == "object" and .schema == 1' <<<"$line" >/dev/null 2>&1 && parsed=$((parsed + 1))
done <"$work/json.out"
ends=$(jq -r 'select(.event == "unit_end") | "\(.port) \(.result) \(.image_sha256)"' \
  "$work/json.out" 2>/dev/null | sort | tr '\n' ' ')
last=$(tail -n 1 "$work/json.out" | jq -c '[.event, .exit_code, .passed, .failed]' 2>/dev/null)
# Every time an event carries (its own, a unit's start and end) against Newfoundland's offset.
times=$(jq -r '.time, .start // empty, .end // empty' "$work/json.out" 2>/dev/null)
want_offset=$(TZ=America/St_Johns date -d "$(head -n 1 <<<"$times")" +%:z 2>/dev/null)
off_times=$(grep -cvE "^$zone\$" <<<"$times")
offsets=$(grep -oE '[+-][0-9]{2}:[0-9]{2}$' <<<"$times" | sort -u | tr -d '\n')
if [ $status -ne 0 ] || [ $status7 -ne 0 ] || [ $status5 -ne 0 ]; then
  fail "--json: exit $status, receivers $status7 $status5: $(cat "$work/json.err")"
elif [ "$lines" -lt 2 ] || [ "$parsed" -ne "$lines" ]; then
  fail "--json: $parsed of $lines stdout lines are JSON events:"; grep -v '^{' "$work/json.out" | head
elif [ "$ends" != "COM5 passed $sha COM7 passed $sha " ] || [ "$last" != '["station_end",0,2,0]' ]; then
  fail "--json: unit ends '$ends', last event $last"
elif [ "$off_times" -ne 0 ] || [ "$offsets" != "$want_offset" ]; then
  fail "--json: times carry '$offsets', the zone's offset then is '$want_offset':"; echo "$times" | head
else
  pass "--json: $lines lines, each a JSON event; both units passed; $last; times at $offsets"
fi
rm -f "$links/com5" "$links/com7"

exit $((failures > 0))
