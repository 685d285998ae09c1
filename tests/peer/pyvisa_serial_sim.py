#!/usr/bin/env python3
"""Peer test: pyvisa's ctypes front end on libqevisa32.so talks to the
simulated generator over a serial resource: a socat pseudo-terminal bridged
to the simulator's socket, numbered through the Ports group of the settings
file. Serial reads end on the count only (read_bytes), so replies are read by
their known length and a longer read runs into the time-out with its bytes.

Usage: pyvisa_serial_sim.py <bin-dir>
"""
import os
import subprocess
import sys
import tempfile
import time

import pyvisa

from visa_socket_peer import load_library, report


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


def main():
    bin_dir = sys.argv[1]
    library = os.path.join(bin_dir, "libqevisa32.so")
    load_library(library)
    failures = []

    def check(name, got, want):
        if got != want:
            failures.append("%s: got %r, want %r" % (name, got, want))

    folder = tempfile.mkdtemp(prefix="p9k-serial-peer-")
    link = os.path.join(folder, "ttyP9K")
    os.makedirs(os.path.join(folder, "Torvel"))
    with open(os.path.join(folder, "Torvel", "Kest.ini"), "w") as ini:
        ini.write("[Ports]\nASRL42=%s\n" % link)
    os.environ["XDG_CONFIG_HOME"] = folder

    sim = subprocess.Popen([os.path.join(bin_dir, "p9k-sim"), "--port", "0"], stdout=subprocess.PIPE, text=True)
    bridge = None
    try:
        port = int(sim.stdout.readline().split()[-1])
        bridge = subprocess.Popen(["socat", "PTY,link=%s,raw,echo=0" % link, "TCP:127.0.0.1:%d" % port])
        if not wait_for(lambda: os.path.exists(link), 10):
            print("FAIL the bridge made no terminal")
            return 1

        rm = pyvisa.ResourceManager(library)
        inst = rm.open_resource("ASRL42::INSTR")
        inst.timeout = 2000
        check("baud rate", inst.baud_rate, 9600)

        inst.write_raw(b"*IDN?\n")
        reply = b""
        while not reply.endswith(b"\n"):
            reply += inst.read_bytes(1)
        fields = reply.decode().strip().split(",")
        check("identity model", fields[1] if len(fields) == 4 else reply, "P9K")

        inst.write_raw(b"SOURce:FREQuency:CW 1234567890\n")
        inst.write_raw(b"SOURce:FREQuency:CW?\n")
        first = inst.read_bytes(4)  # a part of the reply: the read ends on its count
        rest = b""
        while not rest.endswith(b"\n"):
            rest += inst.read_bytes(1)
        check("frequency", float((first + rest).decode()), 1234567890.0)

        inst.write_raw(b"*OPC?\n")
        try:
            inst.read_bytes(100)
            failures.append("a read of 100 bytes for a short reply did not time out")
        except pyvisa.errors.VisaIOError as e:
            check("short reply status", e.error_code, pyvisa.constants.StatusCode.error_timeout)
        inst.close()
        rm.close()
    finally:
        if bridge is not None:
            bridge.terminate()
            bridge.wait()
        sim.terminate()
        sim.wait()
    return report(failures)


if __name__ == "__main__":
    sys.exit(main())
