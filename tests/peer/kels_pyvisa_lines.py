#!/usr/bin/env python3
"""The binary command protocol session of libqevisa32.so (with the fake
protocol dictionary beside the library in fakes/home) under pyvisa: lines
written become packets, and each packet the instrument answers comes back as
one whole line from read_raw, which reads on only while a read answers
VI_SUCCESS_MAX_CNT. The instrument here answers every packet with itself,
its status cleared.

Usage: kels_pyvisa_lines.py <bin-dir>
"""
import os
import socket
import struct
import sys
import threading

import pyvisa

from visa_socket_peer import load_library, receive_exactly, report, serve


def answer(conn):
    with conn:
        while True:
            header = receive_exactly(conn, 16)
            if header is None:
                return
            body = receive_exactly(conn, struct.unpack_from("<H", header, 6)[0])
            if body is None:
                return
            conn.sendall(header[:4] + b"\0\0" + header[6:] + body)


def main():
    library = os.path.abspath(os.path.join(sys.argv[1], "..", "fakes", "home", "libqevisa32.so"))
    load_library(library)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    threading.Thread(target=serve, args=(listener, answer), daemon=True).start()
    rm = pyvisa.ResourceManager(library)
    # pyvisa knows no class KELS by name: the session is a message-based one.
    inst = rm.open_resource("TCPIP::127.0.0.1::%d::SOCKET::KELS" % listener.getsockname()[1],
                            resource_pyclass=pyvisa.resources.MessageBasedResource)
    inst.timeout = 1500
    failures = []
    for value in ("1.5", "2.5", "0.5"):
        line = "FREQ = %s\n" % value
        try:
            inst.write_raw(line.encode())
            got = bytes(inst.read_raw())
            if got != line.encode():
                failures.append("%r came back as %r" % (line, got))
        except pyvisa.errors.VisaIOError as e:
            failures.append("%r: %s" % (line, e))
    inst.close()
    rm.close()
    listener.close()
    return report(failures)


if __name__ == "__main__":
    sys.exit(main())
