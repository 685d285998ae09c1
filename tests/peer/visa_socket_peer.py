#!/usr/bin/env python3
"""The raw socket session of libqevisa32.so beside an independent VISA
implementation (pyvisa-py), both talking to the same scripted instrument:
replies, termination, pieces and time-outs must come out the same, and the
resource names both accept must parse to the same interface and class.

Usage: visa_socket_peer.py <bin-dir>
"""
import ctypes
import os
import socket
import subprocess
import sys
import threading

import pyvisa

VI_SUCCESS = 0
VI_SUCCESS_TERM_CHAR = 0x3FFF0005
VI_SUCCESS_MAX_CNT = 0x3FFF0006
VI_ERROR_TMO = -(0x100000000 - 0xBFFF0015)
VI_ATTR_TMO_VALUE = 0x3FFF001A
VI_ATTR_TERMCHAR_EN = 0x3FFF0038

REPLIES = {
    b"Q1?\n": b"+1.5\n",
    b"BIG?\n": b"y" * 3000 + b"\n",
    b"NOTERM?\n": b"ABCDE",
}


def serve(listener, handler=None):
    """Hands every connection to handler (default: the scripted replies) on a
    thread of its own, until the listener is closed."""
    while True:
        try:
            conn, _ = listener.accept()
        except OSError:
            return
        threading.Thread(target=handler or answer, args=(conn,), daemon=True).start()


def answer(conn):
    line = b""
    with conn:
        while True:
            data = conn.recv(1)
            if not data:
                return
            line += data
            if data == b"\n":
                conn.sendall(REPLIES.get(line, b"?\n"))
                line = b""


def receive_exactly(conn, n):
    """n bytes from the stream, or None when it ended before them."""
    data = b""
    while len(data) < n:
        piece = conn.recv(n - len(data))
        if not piece:
            return None
        data += piece
    return data


def report(failures, word="FAIL", plural="failures"):
    """Prints the failures and "ok" or their count; the script's exit code."""
    for f in failures:
        print(word, f)
    print("ok" if not failures else "%d %s" % (len(failures), plural))
    return 1 if failures else 0


def load_library(path):
    """Loads the library; a sanitizer build needs its runtime loaded first,
    so the script starts itself again with the runtime preloaded."""
    try:
        lib = ctypes.CDLL(path)
        # The runtime is in this process now; the programs it starts (the
        # simulator carries its own runtime) must not have it preloaded.
        os.environ.pop("LD_PRELOAD", None)
        return lib
    except OSError as e:
        if "san_" not in str(e) or os.environ.get("QEVISA_PEER_PRELOADED"):
            raise
    runtime = subprocess.run(["clang++", "-print-file-name=libclang_rt.asan-x86_64.so"],
                             capture_output=True, text=True, check=True).stdout.strip()
    # The runtime must come first; a preload already in place (umockdev's
    # test bed) stays behind it.
    preload = ":".join(p for p in (runtime, os.environ.get("LD_PRELOAD", "")) if p)
    env = dict(os.environ, LD_PRELOAD=preload, QEVISA_PEER_PRELOADED="1")
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
    sys.stdout.flush()
    os.execve(sys.executable, [sys.executable] + sys.argv, env)


class OurLibrary:
    def __init__(self, bin_dir):
        self.lib = load_library(os.path.join(bin_dir, "libqevisa32.so"))
        self.rm = ctypes.c_uint32()
        assert self.lib.viOpenDefaultRM(ctypes.byref(self.rm)) == VI_SUCCESS

    def open(self, rsrc, timeout_ms):
        vi = ctypes.c_uint32()
        st = self.lib.viOpen(self.rm, rsrc.encode(), 1, 2000, ctypes.byref(vi))
        assert st == VI_SUCCESS, hex(st & 0xFFFFFFFF)
        self.lib.viSetAttribute(vi, VI_ATTR_TMO_VALUE, timeout_ms)
        self.lib.viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, 1)
        return vi

    def query(self, vi, command):
        """Writes the command, reads in pieces of 1024 as VISA callers do:
        on while a piece fills the count (VI_SUCCESS_MAX_CNT), else the read
        ended; returns (bytes, last status)."""
        n = ctypes.c_uint32()
        assert self.lib.viWrite(vi, command, len(command), ctypes.byref(n)) == VI_SUCCESS
        reply = b""
        while True:
            buf = ctypes.create_string_buffer(1024)
            st = self.lib.viRead(vi, buf, 1024, ctypes.byref(n))
            reply += buf.raw[: n.value]
            if st != VI_SUCCESS_MAX_CNT:
                return reply, st

    def parse(self, rsrc):
        t, b = ctypes.c_uint16(), ctypes.c_uint16()
        cls, una, alias = (ctypes.create_string_buffer(256) for _ in range(3))
        st = self.lib.viParseRsrcEx(self.rm, rsrc.encode(), ctypes.byref(t), ctypes.byref(b), cls, una, alias)
        return st, t.value, cls.value.decode()

    def close(self, vi):
        assert self.lib.viClose(vi) == VI_SUCCESS


def peer_query(inst, command):
    inst.write_raw(command)
    try:
        return inst.read_raw(), VI_SUCCESS_TERM_CHAR
    except pyvisa.errors.VisaIOError as e:
        return b"", e.error_code


def main():
    ours = OurLibrary(sys.argv[1])
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    threading.Thread(target=serve, args=(listener,), daemon=True).start()
    rsrc = "TCPIP::127.0.0.1::%d::SOCKET" % listener.getsockname()[1]

    prm = pyvisa.ResourceManager("@py")
    inst = prm.open_resource(rsrc)
    inst.read_termination = "\n"
    inst.timeout = 400
    vi = ours.open(rsrc, 400)
    failures = []
    for command in (b"Q1?\n", b"BIG?\n", b"NOTERM?\n"):
        mine, status = ours.query(vi, command)
        theirs, peer_status = peer_query(inst, command)
        if peer_status == VI_SUCCESS_TERM_CHAR and (mine != theirs or status != VI_SUCCESS_TERM_CHAR):
            failures.append("%r: ours %r/%x, peer %r" % (command, mine[:40], status & 0xFFFFFFFF, theirs[:40]))
        if peer_status != VI_SUCCESS_TERM_CHAR and status != peer_status:
            failures.append("%r: ours %x, peer %x" % (command, status & 0xFFFFFFFF, peer_status & 0xFFFFFFFF))
    ours.close(vi)
    inst.close()

    for name in ("TCPIP0::192.168.1.10::5025::SOCKET", "GPIB2::5::INSTR",
                 "ASRL3::INSTR", "USB0::0x1234::0x5678::SN1::INSTR", "TCPIP::10.0.0.5::inst0::INSTR"):
        parsed = pyvisa.rname.parse_resource_name(name)
        st, intf, cls = ours.parse(name)
        if st != VI_SUCCESS or intf != int(parsed.interface_type_const) or cls != parsed.resource_class.upper():
            failures.append("%s: ours %x %d %s, peer %d %s" % (name, st & 0xFFFFFFFF, intf, cls,
                                                               int(parsed.interface_type_const),
                                                               parsed.resource_class))
    listener.close()
    return report(failures, "MISMATCH", "mismatches")


if __name__ == "__main__":
    sys.exit(main())
