# Sourced by a test that plays the Linux build's ctflash-sim ($SIM) against a Windows program:
# a scratch folder ($work, removed at the end, the sims still running then stopped), the count
# of failures with fail and pass, and start_sim_as.

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# Starts ctflash-sim MODE ARGS... with its pty linked at LINK (its output in NAME.out and
# NAME.err); waits until it is there. sim_pid is its process.
start_sim_as() {
  local name=$1 link=$2; shift 2
  rm -f "$link"
  "$SIM" "$@" --link "$link" >"$work/$name.out" 2>"$work/$name.err" &
  sim_pid=$!
  for _ in $(seq 100); do [ -e "$link" ] && return 0; sleep 0.05; done
  fail "ctflash-sim did not come up: $(cat "$work/$name.err")"
  return 1
}
