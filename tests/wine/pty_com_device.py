#!/usr/bin/env python3
"""Plays serial devices on COM ports of a fresh Wine prefix for a Windows test.

Each device is a raw pseudo-terminal that the prefix maps to a COM port
(HKLM\\Software\\Wine\\Ports, read when the wineserver starts). The test
program runs under Wine with the port names in its environment and steers
each device over the line itself, with frames that begin with DLE (0x10) and
end with LF, so its data must not hold DLE:

  DLE S <hex> LF   the device sends those bytes
  DLE R LF         it sends back, in hex and ending with LF, what it has
                   received since the last R or Z
  DLE Z LF         it forgets what it has received and answers "ok" LF
  DLE H <ms> LF    it answers "held" LF and reads nothing for that long,
                   as a stuck device does; then it reads on
  DLE X LF         it answers "bye" LF and, once that is out, vanishes
                   (its side is closed: the cable is pulled)

usage: pty_com_device.py --wine WINE --wineserver WINESERVER -- PROGRAM ARGS...
The program's exit status is this script's.
"""

import argparse
import os
import selectors
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import tty

DLE = 0x10
# The port names the test finds in its environment: the device it uses for
# most cases, and two that vanish.
PORTS = {"KVR_WINE_PORT": "COM7", "KVR_WINE_PORT_VANISHING": "COM8", "KVR_WINE_PORT_VANISHING_LINK": "COM9"}


class Device:
    def __init__(self, name):
        self.name = name
        self.master, self.slave = os.openpty()
        # Raw both ways before the program's own open sets the line up.
        tty.setraw(self.slave)
        tty.setraw(self.master)
        os.set_blocking(self.master, False)
        # The slave stays open here too, so that the master never sees a
        # hang-up while the program has the port closed.
        self.path = os.ttyname(self.slave)
        self.received = bytearray()
        self.pending = bytearray()
        self.out = bytearray()
        self.held_until = 0.0
        self.vanish_at = 0.0
        self.gone = False

    def send(self, data):
        self.out += data
        self.flush()

    def flush(self):
        while self.out and not self.gone:
            try:
                n = os.write(self.master, self.out)
            except BlockingIOError:
                return
            del self.out[:n]

    def vanish(self):
        self.gone = True
        os.close(self.master)
        os.close(self.slave)

    def take(self, data):
        self.pending += data
        while self.pending:
            if self.pending[0] != DLE:
                cut = self.pending.find(DLE)
                cut = len(self.pending) if cut < 0 else cut
                self.received += self.pending[:cut]
                del self.pending[:cut]
                continue
            end = self.pending.find(b"\n")
            if end < 0:
                return
            frame = bytes(self.pending[1:end])
            del self.pending[: end + 1]
            self.command(frame)
            if self.gone or self.held_until or self.vanish_at:
                return

    def command(self, frame):
        kind, arg = frame[:1], frame[1:].strip()
        if kind == b"S":
            self.send(bytes.fromhex(arg.decode()))
        elif kind == b"R":
            self.send(self.received.hex().encode() + b"\n")
            self.received.clear()
        elif kind == b"Z":
            self.received.clear()
            self.send(b"ok\n")
        elif kind == b"H":
            self.send(b"held\n")
            self.held_until = time.monotonic() + int(arg) / 1000.0
        elif kind == b"X":
            self.send(b"bye\n")
            # A hang-up drops what the line still holds: the answer first.
            self.vanish_at = time.monotonic() + 0.2
        else:
            self.send(b"what?\n")


def serve(devices, stop):
    while not stop.is_set():
        sel = selectors.DefaultSelector()
        now = time.monotonic()
        for d in devices:
            if d.gone:
                continue
            if d.vanish_at and now >= d.vanish_at:
                d.vanish()
                continue
            if d.held_until and now >= d.held_until:
                d.held_until = 0.0
                # What came while it was stuck counts like the rest.
                d.take(b"")
            events = 0 if d.held_until else selectors.EVENT_READ
            if d.out:
                events |= selectors.EVENT_WRITE
            if events:
                sel.register(d.master, events, d)
        for key, events in sel.select(timeout=0.02):
            d = key.data
            if d.gone:
                continue
            if events & selectors.EVENT_WRITE:
                d.flush()
            if events & selectors.EVENT_READ and not d.gone and not d.held_until:
                try:
                    data = os.read(d.master, 65536)
                except (BlockingIOError, OSError):
                    data = b""
                if data:
                    d.take(data)
        sel.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", required=True)
    parser.add_argument("--wineserver", required=True)
    parser.add_argument("program", nargs="+")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="kvr-wine-com-")
    env = dict(os.environ)
    env["WINEPREFIX"] = os.path.join(work, "prefix")
    env.setdefault("WINEDEBUG", "-all")
    env["WINEDLLOVERRIDES"] = env.get("WINEDLLOVERRIDES", "mscoree,mshtml=")
    devices = [Device(env_name) for env_name in PORTS]
    stop = threading.Event()
    server = None
    status = 1
    try:
        for d in devices:
            port = PORTS[d.name]
            env[d.name] = port
            subprocess.run([args.wine, "reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", port, "/d", d.path, "/f"],
                           env=env, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The ports are read when the wineserver starts: the test gets a new one.
        subprocess.run([args.wineserver, "-w"], env=env, check=True)
        server = threading.Thread(target=serve, args=(devices, stop), daemon=True)
        server.start()
        status = subprocess.run(args.program, env=env).returncode
    finally:
        stop.set()
        if server:
            server.join()
        subprocess.run([args.wineserver, "-k"], env=env, stderr=subprocess.DEVNULL)
        for d in devices:
            if not d.gone:
                d.vanish()
        shutil.rmtree(work, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
