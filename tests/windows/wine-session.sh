# Sourced: a Wine prefix of the Windows build with pseudo-terminals as COM ports, and a
# persistent wineserver kept off those terminals.
#   wine_session_start BUILD_DIR   sets WINEPREFIX, CTFLASH_WINE_PORTS, DISPLAY (a virtual X
#                                  display of its own, 800x600 unless CTFLASH_XVFB_SCREEN
#                                  says another size, such as 1280x1024, for a picture of a
#                                  bigger window); starts the server
#   wine_session_stop              ends the server and the display
# COMn opens $CTFLASH_WINE_PORTS/comN, a symbolic link that a test points at a pty slave.
# COM5 and COM10 are a pair joined by socat (tests/windows/port-pair.sh); COM7 is for
# ctflash-sim.
CTFLASH_WINE_COMS="5 7 10"

wine_session_start() {
  local build=$1
  export WINEPREFIX=$build/wineprefix
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="  # no .NET or Gecko installer at the first start
  export CTFLASH_WINE_PORTS=$build/wine-ports
  mkdir -p "$CTFLASH_WINE_PORTS"
  local fresh=0
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    fresh=1
    wineboot -i </dev/null >/dev/null 2>&1
  fi
  if [ $fresh = 1 ] || [ ! -f "$WINEPREFIX/.ctflash-ports" ] ||
     [ "$(cat "$WINEPREFIX/.ctflash-ports")" != "$CTFLASH_WINE_PORTS $CTFLASH_WINE_COMS" ]; then
    local n
    for n in $CTFLASH_WINE_COMS; do
      wine reg add 'HKLM\Software\Wine\Ports' /v "COM$n" /t REG_SZ \
        /d "$CTFLASH_WINE_PORTS/com$n" /f </dev/null >/dev/null 2>&1
    done
    echo "$CTFLASH_WINE_PORTS $CTFLASH_WINE_COMS" >"$WINEPREFIX/.ctflash-ports"
  fi
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  # Wine's desktop process, started once with the first program, keeps the display it found
  # for every later window: the display must be there before it.
  local n
  for n in $(seq 90 130); do
    [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] || break
  done
  Xvfb ":$n" -screen 0 "${CTFLASH_XVFB_SCREEN:-800x600}x24" -nolisten tcp </dev/null >/dev/null 2>&1 &
  CTFLASH_XVFB_PID=$!
  export DISPLAY=":$n"
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
  # A session of its own (sh leads it and stays, so the server can never take a terminal as its
  # controlling one) and a persistent server: each program then starts in a fraction of a
  # second, and a pty's far end closing sends the server no hang-up.
  setsid -f sh -c 'wineserver -f -p; :' </dev/null >/dev/null 2>&1
  # Wine's services start with the first program; their standard streams must not be a
  # test's pipes, or the test waits for an end that never comes.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  # The first programs after a server start can find the drives not yet mapped (a Linux path
  # then opens as no such file): wait until a program sees this folder through Z:.
  local probe="Z:${build//\//\\}\\CMakeCache.txt"
  for _ in $(seq 50); do
    wine cmd /c "if exist $probe (exit 0) else (exit 1)" </dev/null >/dev/null 2>&1 && break
    sleep 0.2
  done
}

wine_session_stop() {
  wineserver -k 2>/dev/null || true
  if [ -n "${CTFLASH_XVFB_PID:-}" ]; then kill "$CTFLASH_XVFB_PID" 2>/dev/null || true; fi
}
