#!/usr/bin/env bash
# Runs a command while COM10 and COM5 are the two ends of one line: socat joins two
# pseudo-terminals whose slaves the COM ports' links point at. A Windows test makes the
# line vanish by creating the file "hangup" beside the links: socat is ended (both masters
# close, as when a cable is pulled) and a fresh pair takes its place; the file goes once the
# fresh pair's links are there.
#   port-pair.sh COMMAND...        (in a Wine session: tests/windows/wine-session.sh)
set -uo pipefail
links=${CTFLASH_WINE_PORTS:?run inside a Wine session}
rm -f "$links/hangup"
(
  pid=
  trap 'kill $pid 2>/dev/null; exit 0' TERM
  while :; do
    socat -t 0.1 "pty,raw,echo=0,link=$links/com10" "pty,raw,echo=0,link=$links/com5" &
    pid=$!
    for _ in $(seq 250); do [ -e "$links/com10" ] && [ -e "$links/com5" ] && break; sleep 0.02; done
    rm -f "$links/hangup"
    while kill -0 $pid 2>/dev/null; do
      if [ -e "$links/hangup" ]; then
        kill $pid
        wait $pid
        # No link may outlive its pty: Wine opens a COM port whose link leads nowhere as
        # some other device, and a new pty that gets an old number would be the wrong end.
        rm -f "$links/com10" "$links/com5"
        break
      fi
      sleep 0.02
    done
  done
) </dev/null >/dev/null 2>&1 &
loop=$!
"$@"
status=$?
kill $loop 2>/dev/null
wait $loop 2>/dev/null
exit $status
