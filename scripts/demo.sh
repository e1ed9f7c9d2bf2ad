#!/usr/bin/env bash
# The main job, end to end and without hardware: uploads a demo image to the virtual
# receiver over a pseudo-terminal paced at 115200 baud, then shows that it arrived byte for
# byte. Exit status 0 only when the upload completed and the saved image equals the file.
set -uo pipefail
cd "$(dirname "$0")/.."

BUILD=${BUILD:-build}
SIZE=${SIZE:-65536}

# Only the two programs the demo runs: the window, the tests and the benchmark are not needed
# here (and their packages may not be installed: see scripts/install-demo-deps.sh).
if [[ ! -x "$BUILD/ctflash-cli" || ! -x "$BUILD/ctflash-sim" ]]; then
    echo "== building ctflash-cli and ctflash-sim into $BUILD/"
    cmake -S . -B "$BUILD" -G Ninja >/dev/null && cmake --build "$BUILD" --target ctflash-cli ctflash-sim \
        || exit 1
fi

WORK=$(mktemp -d)
SIM_PID=
cleanup() {
    [[ -n "$SIM_PID" ]] && kill "$SIM_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

IMAGE=$WORK/demo.upd
SAVED=$WORK/received.upd
"$BUILD/ctflash-sim" mkimage "$IMAGE" "$SIZE" || exit 1
echo "== demo image: $IMAGE ($SIZE bytes)"

# The virtual receiver prints the pseudo-terminal to open as its first line.
mkfifo "$WORK/sim.out"
"$BUILD/ctflash-sim" receiver --baud 115200 --save "$SAVED" --timeout 30 \
    >"$WORK/sim.out" 2>"$WORK/sim.log" &
SIM_PID=$!
exec 3<"$WORK/sim.out"
PORT=
read -r -t 10 PORT <&3
if [[ -z "$PORT" ]]; then
    echo "the virtual receiver did not start:" >&2
    cat "$WORK/sim.log" >&2
    exit 1
fi
echo "== virtual receiver on $PORT (115200 baud); uploading"
echo

"$BUILD/ctflash-cli" write --port "$PORT" "$IMAGE"
CLI_STATUS=$?

wait "$SIM_PID"
SIM_STATUS=$?
SIM_PID=
exec 3<&-

echo
echo "== virtual receiver's log"
sed 's/^/   /' "$WORK/sim.log"
echo
echo "== sent and received"
for f in "$IMAGE" "$SAVED"; do
    [[ -f "$f" ]] || { echo "   missing: $f"; continue; }
    printf '   %10d bytes  %s  %s\n' "$(stat -c %s "$f")" "$(sha256sum <"$f" | cut -d' ' -f1)" \
        "$(basename "$f")"
done

STATUS=0
if [[ $CLI_STATUS -ne 0 ]]; then echo "FAIL: ctflash-cli ended with status $CLI_STATUS"; STATUS=1; fi
if [[ $SIM_STATUS -ne 0 ]]; then echo "FAIL: the receiver saw no complete exchange"; STATUS=1; fi
if cmp "$IMAGE" "$SAVED"; then
    echo "OK: the image arrived byte for byte"
else
    echo "FAIL: the received image differs from the file"
    STATUS=1
fi
exit $STATUS
