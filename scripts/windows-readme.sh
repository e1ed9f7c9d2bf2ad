#!/usr/bin/env bash
# Prints the README.txt of the Windows package: how to start the two programs, then the
# user's sections of README.md (the window, the console) as plain text.
#   windows-readme.sh README.md VERSION
set -euo pipefail
readme=$1 version=$2
cat <<TEXT
ctflash $version for Windows (64-bit)

ctflash moves firmware update images (.upd) between this PC and a set-top-box receiver
over an RS-232 serial line (a COM port) at 115200 baud.

  ctflash.exe       the window: choose the COM port, then Write (upload an image) or
                    Read (capture one); Abort stops a transfer.
  ctflash-cli.exe   the same from a command prompt, e.g.
                      ctflash-cli ports
                      ctflash-cli write --port COM5 image.upd
                      ctflash-cli read --port COM5 captured.upd

Unpack the folder anywhere and start the programs from it; nothing is installed and
nothing is stored besides the image files. Port names are COM1, COM5, COM12 ... (or
\\\\.\\COM5). A port that another program holds does not open.

TEXT
# The sections a user needs, without pictures and Markdown fences.
awk '
  /^## / { keep = ($0 ~ /^## (The window|The console|Using|User guide|Windows)/) }
  keep && !/^!\[/ && !/^```/ { sub(/^## /, ""); print }
' "$readme" | sed 's/`//g'
