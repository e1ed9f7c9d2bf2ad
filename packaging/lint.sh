#!/usr/bin/env bash
# Checks the files a desktop install ships: the desktop entry validates, the man pages format
# without a warning, and every option a program's usage names is in its man page.
#   lint.sh "DESKTOP_FILE..." MAN_DIR PROGRAM...
set -uo pipefail
desktops=$1 mandir=$2
shift 2
status=0
for desktop in $desktops; do
  desktop-file-validate "$desktop" || status=1
done
for page in "$mandir"/*.1; do
  warnings=$(groff -k -man -Tutf8 -ww -z "$page" 2>&1)
  if [[ -n "$warnings" ]]; then
    echo "$page: $warnings"
    status=1
  fi
done
for program in "$@"; do
  name=$(basename "$program")
  page="$mandir/$name.1"
  [[ -f "$page" ]] || { echo "no man page for $name"; status=1; continue; }
  # The man page as text, so roff escapes (\-\-port) read as they print.
  text=$(MANWIDTH=200 man -l "$page" 2>/dev/null | col -b)
  # The usage, from --help or from no arguments, without the complaint about either.
  usage=$({ "$program" --help; "$program"; } 2>&1 | grep -v "^$name: ")
  for word in $(grep -o -- '--[a-z][a-z-]*' <<<"$usage" | sort -u); do
    grep -qF -- "$word" <<<"$text" || { echo "$name.1 does not mention $word"; status=1; }
  done
done
exit $status
