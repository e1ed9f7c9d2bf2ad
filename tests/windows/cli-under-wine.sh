#!/usr/bin/env bash
# ctflash-cli.exe under Wine against ctflash-sim (the Linux build's) on COM7, a pty that the
# port's link is pointed at for each run: an upload and a capture arrive byte for byte, the
# log on stdout is the very bytes the Linux console writes for the same run, Ctrl-C aborts,
# several --port upload to a receiver each (COM7 and COM5) and --port any to the one that
# asks, and `ports` lists the ports whole in natural order. In English (--lang en, or a Windows
# interface language other than Russian with no locale variable set) no Cyrillic letter
# reaches stdout or stderr.
#   cli-under-wine.sh CLI_EXE SIM LINUX_CLI      (in a Wine session)
set -uo pipefail
CLI_EXE=$1 SIM=$2 LINUX_CLI=$3
links=${CTFLASH_WINE_PORTS:?run inside a Wine session}
# A program that is not there fails the test, whichever it is: configure the Windows build with
# -DCTFLASH_SIM=... -DCTFLASH_LINUX_CLI=... (scripts/test-windows.sh does).
for program in "$CLI_EXE" "$SIM" "$LINUX_CLI"; do
  [ -f "$program" ] || { echo "FAIL: no program at '$program'"; exit 1; }
done
# The C locale: both consoles speak Russian, the texts the log has always had.
export LANG=C.UTF-8
unset LC_ALL LC_MESSAGES
source "$(dirname "${BASH_SOURCE[0]}")/sim-scaffold.sh"
start_sim() { start_sim_as sim "$@"; }

"$SIM" mkimage "$work/image.upd" 70000 --seed 7 >/dev/null || { echo "FAIL: mkimage"; exit 1; }

# ---- Upload: the image arrives whole; the same log bytes as on Linux -----------------------
start_sim "$links/com7" receiver --save "$work/got-win.upd" --timeout 60
wine "$CLI_EXE" write --port COM7 "$work/image.upd" >"$work/write-win.out" 2>"$work/write-win.err"
status=$?
wait $sim_pid; sim_status=$?
start_sim "$work/linux-pty" receiver --save "$work/got-linux.upd" --timeout 60
"$LINUX_CLI" write --port "$work/linux-pty" "$work/image.upd" >"$work/write-linux.out" 2>/dev/null
wait $sim_pid
if [ $status -ne 0 ] || [ $sim_status -ne 0 ]; then
  fail "write: exit $status, receiver $sim_status: $(cat "$work/write-win.err")"
elif ! cmp -s "$work/image.upd" "$work/got-win.upd"; then
  fail "write: the receiver saved another image"
elif ! cmp -s "$work/write-win.out" "$work/write-linux.out"; then
  fail "write: stdout differs from the Linux console's"; diff "$work/write-win.out" "$work/write-linux.out" | head
else
  pass "write: $(stat -c %s "$work/got-win.upd") bytes arrived whole, log as on Linux"
fi

# ---- Capture: the file is the sender's image ------------------------------------------------
start_sim "$links/com7" sender "$work/image.upd" --timeout 60
wine "$CLI_EXE" read --port COM7 "$work/cap-win.upd" >"$work/read-win.out" 2>"$work/read-win.err"
status=$?
wait $sim_pid; sim_status=$?
start_sim "$work/linux-pty" sender "$work/image.upd" --timeout 60
"$LINUX_CLI" read --port "$work/linux-pty" "$work/cap-linux.upd" >"$work/read-linux.out" 2>/dev/null
wait $sim_pid
if [ $status -ne 0 ] || [ $sim_status -ne 0 ]; then
  fail "read: exit $status, sender $sim_status: $(cat "$work/read-win.err")"
elif ! cmp -s "$work/image.upd" "$work/cap-win.upd"; then
  fail "read: the captured file is not the sender's image"
elif ! cmp -s "$work/read-win.out" "$work/read-linux.out"; then
  fail "read: stdout differs from the Linux console's"; diff "$work/read-win.out" "$work/read-linux.out" | head
else
  pass "read: captured byte for byte, log as on Linux"
fi

# ---- Ctrl-C is Abort: a receiver that never asks for data --------------------------------
# The wait for "C" looks at the flag before every poll of at most 501 ms, the first of which
# begins with the greeting: Ctrl-C 150 ms after the greeting is seen when that poll ends, and
# the program is gone about 500 ms after the greeting. The bound, counted from the greeting,
# is that poll and 350 ms for Wine and a loaded machine; a flag looked at every other poll
# (about 1002 ms) fails it.
start_sim "$links/com7" receiver --no-c --timeout 60
wine "$CLI_EXE" write --port COM7 "$work/image.upd" >"$work/abort.out" 2>"$work/abort.err" &
cli_pid=$!
# The greeting, ten seconds at most: the bound is measured from it, so without it there is
# nothing to measure.
greeted=
for _ in $(seq 500); do
  if grep -q "Включай ресивер" "$work/abort.out"; then greeted=$(date +%s%N); break; fi
  sleep 0.02
done
if [ -n "$greeted" ]; then
  sleep 0.15  # Ctrl-C comes 150 ms into the wait: this delay is the case, not a wait
fi
kill -INT $cli_pid  # without a greeting too: the program must not be left behind
wait $cli_pid; status=$?
ms=$(( ($(date +%s%N) - ${greeted:-0}) / 1000000 ))
kill $sim_pid 2>/dev/null; wait $sim_pid 2>/dev/null
if [ -z "$greeted" ]; then
  fail "Ctrl-C: no greeting within 10 s, nothing to measure; exit $status, stdout '$(cat "$work/abort.out")', stderr '$(cat "$work/abort.err")'"
elif [ $status -ne 5 ] || [ "$(tail -n 1 "$work/abort.out")" != "Прервано..." ] || [ $ms -gt 850 ]; then
  fail "Ctrl-C: exit $status $ms ms after the greeting, last line '$(tail -n 1 "$work/abort.out")'"
else
  pass "Ctrl-C: aborted $ms ms after the greeting, exit 5"
fi

# ---- In English: a refused upload, the same bytes as on Linux, no Cyrillic letter ----------
cyrillic() { LC_ALL=C grep -q $'[\xd0-\xd3]' "$@"; }  # the lead bytes of U+0400..U+04FF
start_sim "$links/com7" receiver --refuse 3 --timeout 60
wine "$CLI_EXE" --lang en write --port COM7 "$work/image.upd" >"$work/en-win.out" 2>"$work/en-win.err"
status=$?
wait $sim_pid
start_sim "$work/linux-pty" receiver --refuse 3 --timeout 60
"$LINUX_CLI" --lang en write --port "$work/linux-pty" "$work/image.upd" \
  >"$work/en-linux.out" 2>"$work/en-linux.err"
wait $sim_pid
if [ $status -ne 1 ] || [ ! -s "$work/en-win.err" ] || cyrillic "$work/en-win.out" "$work/en-win.err"; then
  fail "--lang en: exit $status: $(cat "$work/en-win.out" "$work/en-win.err")"
elif ! cmp -s "$work/en-win.out" "$work/en-linux.out" || ! cmp -s "$work/en-win.err" "$work/en-linux.err"; then
  fail "--lang en: differs from the Linux console's"; diff "$work/en-win.out" "$work/en-linux.out" | head
else
  pass "--lang en: refused upload in English, as on Linux: $(tail -n 1 "$work/en-win.err")"
fi
# No locale variable: Windows' interface language decides, which is English under this Wine.
env -u LANG wine "$CLI_EXE" write --port COM99 "$work/image.upd" >"$work/ui.out" 2>"$work/ui.err"
status=$?
if [ $status -ne 4 ] || cyrillic "$work/ui.out" "$work/ui.err" ||
   ! grep -q "cannot open the port COM99" "$work/ui.err"; then
  fail "interface language: exit $status: $(cat "$work/ui.err")"
else
  pass "interface language: $(cat "$work/ui.err")"
fi

# ---- Several --port: one upload a port at once, each line named by its port -----------------
# COM5 is free here: its pair (port-pair.sh) runs only with the port layer's tests, which
# hold the same lock as this test.
start_sim_as sim7 "$links/com7" receiver --save "$work/got7.upd" --timeout 60; pid7=$sim_pid
start_sim_as sim5 "$links/com5" receiver --save "$work/got5.upd" --timeout 60; pid5=$sim_pid
wine "$CLI_EXE" write --port COM7 --port COM5 "$work/image.upd" >"$work/many.out" 2>"$work/many.err"
status=$?
wait $pid7; status7=$?
wait $pid5; status5=$?
unnamed=$(grep -Ev '^COM(5|7): ' "$work/many.out")
if [ $status -ne 0 ] || [ $status7 -ne 0 ] || [ $status5 -ne 0 ]; then
  fail "two ports: exit $status, receivers $status7 $status5: $(cat "$work/many.err")"
elif ! cmp -s "$work/image.upd" "$work/got7.upd" || ! cmp -s "$work/image.upd" "$work/got5.upd"; then
  fail "two ports: a receiver saved another image"
elif [ -n "$unnamed" ] || ! grep -q '^COM7: ' "$work/many.out" || ! grep -q '^COM5: ' "$work/many.out"; then
  fail "two ports: the log does not name each line's port: $(cat "$work/many.out")"
else
  pass "two ports: both images arrived whole, each line named by its port"
fi

# ---- --port any: the receiver that asks, among the listed ports -----------------------------
# COM7's receiver stays silent, COM5's asks; the rest of the listing (Wine's COM1..COM4, a
# COM10 with nothing behind it) does not open and is passed over.
start_sim_as sim7 "$links/com7" receiver --no-c --timeout 60; pid7=$sim_pid
start_sim_as sim5 "$links/com5" receiver --save "$work/got-any.upd" --timeout 60; pid5=$sim_pid
wine "$CLI_EXE" write --port any "$work/image.upd" >"$work/any.out" 2>"$work/any.err"
status=$?
wait $pid5; status5=$?
kill $pid7 2>/dev/null; wait $pid7 2>/dev/null
if [ $status -ne 0 ] || [ $status5 -ne 0 ]; then
  fail "--port any: exit $status, COM5's receiver $status5: $(cat "$work/any.out" "$work/any.err")"
elif ! cmp -s "$work/image.upd" "$work/got-any.upd"; then
  fail "--port any: COM5's receiver saved another image"
elif [ "$(head -n 1 "$work/any.out")" != "Ресивер найден на COM5" ]; then
  fail "--port any: first line '$(head -n 1 "$work/any.out")', not the receiver found on COM5"
else
  pass "--port any: uploaded to COM5, whose receiver asked; $(grep -c . "$work/any.err") lines on stderr"
fi
rm -f "$links/com5" "$links/com7"

# ---- ports: the COM ports whole, COM5 before COM7 before COM10 ------------------------------
wine "$CLI_EXE" ports >"$work/ports.out" 2>&1
names=$(cut -f1 "$work/ports.out" | grep -E '^COM(5|7|10)$' | tr '\n' ' ')
if [ "$names" != "COM5 COM7 COM10 " ]; then
  fail "ports: got '$(tr '\n' ' ' <"$work/ports.out")'"
else
  pass "ports: $(tr '\n' ' ' <"$work/ports.out")"
fi

exit $((failures > 0))
