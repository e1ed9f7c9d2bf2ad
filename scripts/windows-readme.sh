#!/usr/bin/env bash
# Prints the README.txt of the Windows package: how to start the two programs, then the
# guide for the person at the receiver from README.md, as plain text with Windows names.
#   windows-readme.sh README.md VERSION
set -euo pipefail
readme=$1 version=$2
# A byte-order mark: Notepad then reads the Russian lines as UTF-8 on every Windows version.
printf '\xEF\xBB\xBF'
cat <<TEXT
ctflash $version for Windows (64-bit)
=====================================

ctflash moves firmware update images (.upd) between this PC and a set-top-box receiver
over an RS-232 serial line (a COM port) at 115200 baud.

  ctflash.exe       the window: choose the COM port, then Write (upload an image) or
                    Read (capture one); Abort stops a transfer.
  ctflash.exe --station [FILE.toml]
                    the station window: bays (one COM port each) that flash receiver
                    after receiver, a tile each; Start and Stop; a station file keeps
                    the set-up.
  ctflash-cli.exe   the same from a command prompt:
                      ctflash-cli ports
                      ctflash-cli write --port COM5 update.upd
                      ctflash-cli read --port COM5 captured.upd
                      ctflash-cli info update.upd
                      ctflash-cli --help
                    Ctrl-C or Ctrl-Break is Abort. Exit status: 0 the transfer completed,
                    1 it ended any other way, 2 a usage error.

Installed with ctflash-$version-windows-x64-setup.exe (for the current user, no administrator
rights; /S installs silently), the programs are in %LOCALAPPDATA%\\Programs\\ctflash and the
window and the station window are in the Start menu; "Apps" or "Add/Remove Programs"
uninstalls them. From the zip, unpack the folder anywhere and start the programs from it;
nothing is installed and nothing is stored besides the image files. Needs 64-bit Windows 10
or later.

Finding the port: connect the receiver's RS-232 port (a USB serial adapter is the usual
way) and look in the Device Manager under "Ports (COM & LPT)", or run "ctflash-cli ports"
before and after plugging the adapter in. Ports are named COM1, COM5, COM12 ... (or
\\\\.\\COM5). The window's port selector lists the ports present now and takes a typed
name (Enter opens it). A port that another program holds does not open: the status panel
turns red and its tooltip says "busy"; close the other program.

TEXT
# The guide's sections, but for the two that are about Linux device names and groups.
awk '
  /^## / { guide = ($0 ~ /^## At the receiver/); keep = 0; next }
  /^### / { keep = guide && ($0 !~ /Finding the port|Permission/) }
  keep && !/^!\[/ && !/^```/ {
    if (sub(/^### /, "")) { print; gsub(/./, "-"); print; next }
    print
  }
' "$readme" | sed -e 's/`//g' -e 's/\*\*//g' -e 's/ttyUSB0/COM5/g' \
  -e 's/, permission denied (join$/./' -e '/^  dialout, above)\.$/d' \
  -e '/^- To try without a receiver/,/^$/d'
