#!/usr/bin/python3
"""Telnet servers on 127.0.0.1 for the network port tests, one client at a time.

  rfc2217_server.py pyserial DEVICE   an RFC 2217 server on pyserial's PortManager in front of
                                      DEVICE, the shape of the small servers bench set-ups run
                                      in front of a USB adapter: it offers the COM-PORT option
                                      itself (WILL) before it answers the client's offer (DO)
  rfc2217_server.py refuses           a telnet server without the option: DONT to every WILL,
                                      WONT to every DO
  rfc2217_server.py silent            takes the connection and never says a word

The first line on stdout is the TCP port it listens on; after it, the pyserial server prints
each line setting it applied ("baud 115200", "datasize 8", "parity N", "stopbits 1").
"""
import errno
import socket
import sys
import threading

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def listener():
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(1)
    say(str(s.getsockname()[1]))
    return s


def pyserial_server(device):
    import logging

    import serial
    import serial.rfc2217

    class Device(serial.Serial):
        """A pseudo-terminal has no modem lines: asking them answers ENOTTY, which pyserial
        would raise mid-negotiation. They read as low and setting them does nothing."""

        def _modem(self, read):
            try:
                return read()
            except OSError as e:
                if e.errno not in (errno.ENOTTY, errno.EINVAL):
                    raise
                return False

        cts = property(lambda self: self._modem(lambda: serial.Serial.cts.fget(self)))
        dsr = property(lambda self: self._modem(lambda: serial.Serial.dsr.fget(self)))
        ri = property(lambda self: self._modem(lambda: serial.Serial.ri.fget(self)))
        cd = property(lambda self: self._modem(lambda: serial.Serial.cd.fget(self)))

        def _update_dtr_state(self):
            self._modem(lambda: serial.Serial._update_dtr_state(self))

        def _update_rts_state(self):
            self._modem(lambda: serial.Serial._update_rts_state(self))

    class Settings(logging.Handler):
        """PortManager's own log of what it set, as one line per setting."""

        def emit(self, record):
            text = record.getMessage()
            for what in ("baud rate", "data size", "parity", "stop bits"):
                if text.startswith("set " + what + ": "):
                    say(what.replace(" ", "").replace("rate", "") + " " + text.split(": ", 1)[1])

    log = logging.getLogger("rfc2217")
    log.setLevel(logging.INFO)
    log.addHandler(Settings())

    port = Device(device, 9600, stopbits=2, timeout=0.05)
    server = listener()
    while True:
        conn, _ = server.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        lock = threading.Lock()

        class Connection:
            def write(self, data):
                with lock:
                    conn.sendall(data)

        manager = serial.rfc2217.PortManager(port, Connection(), logger=log)
        alive = [True]

        def device_to_net():
            while alive[0]:
                data = port.read(port.in_waiting or 1)
                if data:
                    Connection().write(b"".join(manager.escape(data)))

        reader = threading.Thread(target=device_to_net, daemon=True)
        reader.start()
        try:
            while True:
                data = conn.recv(4096)
                if not data:
                    break
                port.write(b"".join(manager.filter(data)))
        except OSError:
            pass
        alive[0] = False
        reader.join()
        conn.close()


def refusing_server():
    server = listener()
    while True:
        conn, _ = server.accept()
        state, command = 0, 0
        while True:
            data = conn.recv(4096)
            if not data:
                break
            for b in data:
                if state == 0:
                    state = 1 if b == IAC else 0
                elif state == 1:
                    if b in (WILL, WONT, DO, DONT):
                        command, state = b, 2
                    else:
                        state = 0
                else:
                    if command == WILL:
                        conn.sendall(bytes([IAC, DONT, b]))
                    elif command == DO:
                        conn.sendall(bytes([IAC, WONT, b]))
                    state = 0
        conn.close()


def silent_server():
    server = listener()
    while True:
        conn, _ = server.accept()
        while conn.recv(4096):
            pass
        conn.close()


if __name__ == "__main__":
    kind = sys.argv[1] if len(sys.argv) > 1 else ""
    if kind == "pyserial" and len(sys.argv) == 3:
        pyserial_server(sys.argv[2])
    elif kind == "refuses":
        refusing_server()
    elif kind == "silent":
        silent_server()
    else:
        sys.exit(__doc__)
