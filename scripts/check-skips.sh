#!/usr/bin/env bash
# Lists every test a CTest run skipped, with its reason, and fails on a skip that is not one of
# the expected ones below. CTest counts a skip as a pass; GoogleTest says why in the test's
# output, which CTest's JUnit report keeps:
#   ctest ... --output-junit FILE --test-output-size-passed 4194304
#   check-skips.sh FILE...
# A GoogleTest program run whole by one CTest test (the Windows port layer) is looked into
# the same way: each "[  SKIPPED ]" in its output is a skip of its own.
set -euo pipefail

# The expected skips, one place for all runs: a GoogleTest name (a glob) and why it may skip.
expected=(
  # A network port's server refuses a second client in words of its own, which
  # NetPortTest.cpp holds it to; the contract's "busy" is the local ports' word.
  "Net/PortContract.APortHeldOpenIsBusyForASecondOneUntilItIsClosed/*	the server's own refusal is tested in NetPortTest"
  # Wine opens a COM port twice; Windows refuses the second open (reasoned, not testable here).
  "Win32/PortContract.APortHeldOpenIsBusyForASecondOneUntilItIsClosed/*	Wine does not refuse a second open of a COM port"
)
# Giving a device away and dropping to nobody needs root: expected only in a run without it.
if [ "$(id -u)" -ne 0 ]; then
  expected+=("OpenFailureReason.NamesAGroupOnlyWhenJoiningItWouldLetTheUserIn	this run is not root")
fi

[ $# -gt 0 ] || { echo "usage: check-skips.sh JUNIT_FILE..." >&2; exit 2; }
for f in "$@"; do
  [ -s "$f" ] || { echo "check-skips: no JUnit report at '$f'" >&2; exit 1; }
done

# One "NAME<TAB>REASON" line per skip.
skips=$(awk '
  function unescape(s) {
    gsub(/&lt;/, "<", s); gsub(/&gt;/, ">", s); gsub(/&quot;/, "\"", s); gsub(/&apos;/, "\047", s)
    gsub(/&amp;/, "\\&", s)
    return s
  }
  function attr(line, name,    m) {
    if (match(line, name "=\"[^\"]*\"")) return unescape(substr(line, RSTART + length(name) + 2, RLENGTH - length(name) - 3))
    return ""
  }
  function flush_case() {
    if (casename != "" && casemsg != "" && !found) print casename "\t" casemsg (firstout != "" ? ": " firstout : "")
    casename = ""; casemsg = ""; found = 0; firstout = ""
  }
  /<testcase / { flush_case(); casename = attr($0, "name"); inout = 0; run = ""; next }
  /<skipped / && !inout { casemsg = attr($0, "message"); next }
  /<\/testcase>/ { flush_case(); next }
  {
    line = $0
    if (!inout) {
      i = index(line, "<system-out>")
      if (!i) next
      inout = 1; line = substr(line, i + 12)
    }
    j = index(line, "</system-out>")
    if (j) { line = substr(line, 1, j - 1); inout = 0 }
    line = unescape(line)
    if (firstout == "" && line != "") firstout = line
    if (line ~ /^\[ RUN      \] /) { run = substr(line, 14); reason = ""; next }
    if (line ~ /^\[  SKIPPED \] / && run != "") {
      name = substr(line, 14); sub(/ \([0-9]+ ms\)$/, "", name)
      if (name == run) { print name "\t" (reason != "" ? reason : "(no reason given)"); found = 1 }
      run = ""; next
    }
    if (line ~ /^\[ +(OK|FAILED) +\] /) { run = ""; next }
    if (run != "" && line != "" && line !~ /: Skipped$/) reason = (reason != "" ? reason " " : "") line
  }
' "$@")

if [ -z "$skips" ]; then
  echo "check-skips: no test was skipped"
  exit 0
fi
unexpected=0
echo "check-skips: skipped tests:"
while IFS=$'\t' read -r name reason; do
  why=
  for entry in "${expected[@]}"; do
    # shellcheck disable=SC2053  # the pattern is a glob on purpose
    if [[ $name == ${entry%%$'\t'*} ]]; then why=${entry#*$'\t'}; break; fi
  done
  if [ -n "$why" ]; then
    echo "  $name: $reason (expected: $why)"
  else
    echo "  $name: $reason (NOT EXPECTED)"
    unexpected=$((unexpected + 1))
  fi
done <<<"$skips"
if [ $unexpected -gt 0 ]; then
  echo "check-skips: $unexpected skip(s) not on the expected list (scripts/check-skips.sh)" >&2
  exit 1
fi
