#!/usr/bin/env python3
"""libqevisa32.so under pyvisa's ctypes front end, the way instrument scripts
reach a VISA library: termination set, identity query, long binary and text
replies each followed by a short query, a 2,000,000-byte raw write
received whole, and a read of several mebibytes from a slow instrument that
ends at the time-out counted from the call's start.

Usage: visa_pyvisa_ctypes.py <bin-dir>
"""
import ctypes
import os
import socket
import sys
import threading
import time

import pyvisa

from visa_socket_peer import load_library, report

IDN = b"TORVEL,P9K,000001,1.0\n"
BINARY = bytes((i * 7 + 3) % 256 for i in range(100000))
TEXT = bytes(ord("a") + i % 26 for i in range(30000 - 1)) + b"\n"
RAW_SIZE = 2000000
MIB = 1 << 20
SLOW_TIMEOUT_MS = 600


class Instrument:
    """Scripted instrument: answers lines, counts the bytes of a DATA line."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.last_data = -1
        threading.Thread(target=self.serve, daemon=True).start()

    def port(self):
        return self.listener.getsockname()[1]

    def serve(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.answer, args=(conn,), daemon=True).start()

    def answer(self, conn):
        # Only the bytes just received are searched for a line end, so the
        # 2 MB DATA line costs the instrument the same however small the
        # pieces it comes in.
        pending = bytearray()
        with conn:
            while True:
                data = conn.recv(65536)
                if not data:
                    return
                start = len(pending)
                pending += data
                end = pending.find(b"\n", start)
                while end >= 0:
                    line = bytes(pending[:end])
                    del pending[: end + 1]
                    if line == b"SLOW?":
                        self.trickle(conn)
                    else:
                        reply = self.reply(line + b"\n")
                        if reply:
                            conn.sendall(reply)
                    end = pending.find(b"\n")

    @staticmethod
    def trickle(conn):
        """A mebibyte every 250 ms, each well within the caller's time-out."""
        try:
            for _ in range(8):
                conn.sendall(b"s" * MIB)
                time.sleep(0.25)  # the instrument's own pace
        except OSError:
            pass

    def reply(self, line):
        if line.startswith(b"DATA "):
            self.last_data = len(line)
            return b""
        return {
            b"*IDN?\n": IDN,
            b"BIN?\n": b"#6%06d" % len(BINARY) + BINARY + b"\n",
            b"TEXT?\n": TEXT,
            b"SHORT?\n": b"+42\n",
            b"LEN?\n": b"%d\n" % self.last_data,
        }.get(line, b"?\n")


def main():
    library = os.path.join(sys.argv[1], "libqevisa32.so")
    load_library(library)  # starts the script anew under a sanitizer runtime when needed
    instrument = Instrument()
    failures = []

    def check(name, got, want):
        if got != want:
            failures.append("%s: got %r, want %r" % (name, got[:60] if isinstance(got, bytes) else got,
                                                     want[:60] if isinstance(want, bytes) else want))

    rm = pyvisa.ResourceManager(library)
    inst = rm.open_resource("TCPIP0::127.0.0.1::%d::SOCKET" % instrument.port())
    # The steps check what arrives, not how fast: a loaded machine running
    # the sanitizer tree once held the 2 MB write's count past 3 s.
    inst.timeout = 10000
    try:
        inst.read_termination = "\n"
        inst.write_termination = "\n"
    except pyvisa.errors.VisaIOError as e:
        failures.append("read_termination: %s" % e)
    steps = [
        ("query *IDN?", lambda: inst.query("*IDN?"), IDN.decode().rstrip("\n")),
        ("binary reply", lambda: bytes(inst.query_binary_values("BIN?", datatype="B", container=bytes)), BINARY),
        ("short query after the binary reply", lambda: inst.query("SHORT?"), "+42"),
        ("30,000-byte text reply", lambda: inst.query("TEXT?"), TEXT.decode().rstrip("\n")),
        ("short query after the text reply", lambda: inst.query("SHORT?"), "+42"),
        ("raw write count", lambda: inst.write_raw(b"DATA " + b"d" * (RAW_SIZE - 6) + b"\n"), RAW_SIZE),
        ("bytes the instrument received", lambda: int(inst.query("LEN?")), RAW_SIZE),
    ]
    for name, step, want in steps:
        try:
            check(name, step(), want)
        except pyvisa.errors.VisaIOError as e:
            failures.append("%s: %s" % (name, e))
    # One read of 8 MiB: the time-out bounds the call, not each mebibyte.
    # The clock runs around the library's call alone: the 8 MiB buffer is
    # made first, since a busy machine can take longer to hand over its pages
    # than the time-out itself.
    inst.timeout = SLOW_TIMEOUT_MS
    inst.write("SLOW?")
    buffer = ctypes.create_string_buffer(8 * MIB)
    got = ctypes.c_uint32(0)
    start = time.monotonic()
    try:
        inst.visalib.lib.viRead(inst.session, buffer, 8 * MIB, ctypes.byref(got))
        failures.append("slow read: %d bytes without a time-out" % got.value)
    except pyvisa.errors.VisaIOError as e:
        check("slow read", e.error_code, pyvisa.constants.StatusCode.error_timeout)
    took = (time.monotonic() - start) * 1000
    if took >= 2 * SLOW_TIMEOUT_MS:
        failures.append("slow read: %.0f ms for a time-out of %d ms" % (took, SLOW_TIMEOUT_MS))
    inst.close()
    # A condition on attributes is refused before anything is searched.
    try:
        found = rm.list_resources("TCPIP?*INSTR{VI_ATTR_MANF_ID==0x1234}")
        failures.append("a find expression with a condition listed %r" % (found,))
    except pyvisa.errors.VisaIOError as e:
        check("find expression with a condition", e.error_code, pyvisa.constants.StatusCode.error_invalid_expression)
    # So is a pattern that does not parse.
    for expression in ("?*[", "TCPIP?*::INSTR)"):
        try:
            found = rm.list_resources(expression)
            failures.append("the find expression %r listed %r" % (expression, found))
        except pyvisa.errors.VisaIOError as e:
            check("find expression " + expression, e.error_code,
                  pyvisa.constants.StatusCode.error_invalid_expression)
    # Resource lists broadcast: they are checked in a namespace of their own
    # (vxi11_discovery_peers.py).
    rm.close()
    instrument.listener.close()
    return report(failures)


if __name__ == "__main__":
    sys.exit(main())
