#!/usr/bin/env python3
"""pyvisa on libqevisa32.so beside pyvisa-py, the same pyvisa code talking to
the same simulated generator in a network namespace of its own (needs root;
the generator's VXI-11 core channel registers with an rpcbind of its own).

Goals, each a ratio of medians measured in the same run, the two backends'
rounds interleaved:
1. the identity query over a raw socket (TCPIP::...::SOCKET): ours at least
   as fast as pyvisa-py (ratio <= 1.0);
2. the identity query over VXI-11 (TCPIP::...::INSTR): ours at least as fast;
3. a 4 MB waveform block read back over the raw socket in pyvisa's
   20480-byte pieces (read_raw): ours at least as fast.
Each line also shows the same query through the library called directly by
ctypes and through a bare Python socket: what pyvisa itself adds per query
(its ctypes wrapper makes a 20480-byte buffer, copies it into a bytes object
and formats the arguments of every call for its log, debug off or not)
is the difference, and no library can take it away.

Usage: visa_pyvisa.py <bin-dir> [rounds]   (run as /usr/bin/python3; taskset
on one or two cores on a shared machine)

Measured 2026-12-17 on the shared build machine (load average 33 to 36),
taskset on two cores, three runs of 3 to 7 rounds: pyvisa on our library
21.2-21.6 us a raw-socket query against pyvisa-py's 17.1-17.4 us (1.24-1.26x:
behind), the library by ctypes 7.1 us against a bare Python socket's
6.3-6.4 us (the library's own share under 1 us: one send and one receive a
query). pyvisa's calls per query are viWrite and viRead alone (ltrace): no
attribute calls; in the library each takes the session list's, the
traffic block's and (a write) the session's lock, uncontended, and
allocates nothing. pyvisa's ctypes wrapper
around the two costs 14-15 us against pyvisa-py's 11 us for its whole Python
path, so goal 1 is out of the library's reach. VXI-11 0.50-0.52x: met. The
4 MB block 0.95-1.08x: at the edge; both spend their time in the
simulator's sending and in pyvisa's Python for each 20480-byte piece (our
library's reads of the same block take 0.95x a bare socket or better,
bench_visa_bulk_read).
"""
import ctypes
import os
import socket
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "peer"))
from vxi11_peers import in_own_namespace, start_vxi11_generator  # noqa: E402

QUERIES = 300
BLOCK = 4 << 20
VI_ATTR_TERMCHAR_EN = 0x3FFF0038


def median_us(action, count):
    for _ in range(20):
        action()
    times = []
    for _ in range(count):
        start = time.perf_counter()
        action()
        times.append(time.perf_counter() - start)
    return statistics.median(times) * 1e6


def open_pyvisa(rm, resource):
    inst = rm.open_resource(resource)
    inst.timeout = 5000
    inst.write_termination = "\n"
    inst.read_termination = "\n"
    return inst


def main():
    in_own_namespace()
    bin_dir = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 7
    library = os.path.join(bin_dir, "libqevisa32.so")
    rpcbind, sim, ports = start_vxi11_generator(bin_dir)
    try:
        import pyvisa
        socket_resource = "TCPIP::127.0.0.1::%d::SOCKET" % ports["PORT"]
        ours = pyvisa.ResourceManager(library)
        theirs = pyvisa.ResourceManager("@py")

        # The same query without pyvisa: the library by ctypes, a bare socket.
        lib = ctypes.CDLL(library)
        rm, vi = ctypes.c_uint32(), ctypes.c_uint32()
        lib.viOpenDefaultRM(ctypes.byref(rm))
        if lib.viOpen(rm, socket_resource.encode(), 0, 2000, ctypes.byref(vi)) != 0:
            sys.exit("the library cannot open " + socket_resource)
        lib.viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, 1)
        buf, n = ctypes.create_string_buffer(20480), ctypes.c_uint32()

        def library_query():
            lib.viWrite(vi, b"*IDN?\n", 6, ctypes.byref(n))
            lib.viRead(vi, buf, 20480, ctypes.byref(n))

        bare = socket.create_connection(("127.0.0.1", ports["PORT"]))
        bare.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

        def bare_query():
            bare.sendall(b"*IDN?\n")
            reply = bare.recv(4096)
            while not reply.endswith(b"\n"):
                reply += bare.recv(4096)

        # A block without line feeds, so that the read ends at the reply's own.
        writer = open_pyvisa(theirs, socket_resource)
        data = bytes(65 + i % 26 for i in range(256)) * (BLOCK // 256)
        length = str(len(data)).encode()
        writer.write_raw(b'MEMory:DATA "WFM1:bench.wv", #' + str(len(length)).encode() + length + data + b"\n")
        if writer.query("*OPC?") != "+1":
            sys.exit("the block was not stored")
        writer.close()

        cases = [("raw-socket query", socket_resource, lambda i: i.query("*IDN?"), QUERIES),
                 ("VXI-11 query", "TCPIP::127.0.0.1::INSTR", lambda i: i.query("*IDN?"), QUERIES),
                 ("4 MB block in 20480-byte pieces", socket_resource,
                  lambda i: (i.write('MEMory:DATA? "WFM1:bench.wv"'), i.read_raw()), 5)]
        print("load average %s" % open("/proc/loadavg").read().split()[0])
        for name, resource, action, count in cases:
            mine, peer = open_pyvisa(ours, resource), open_pyvisa(theirs, resource)
            times = {"ours": [], "pyvisa-py": [], "ctypes": [], "socket": []}
            for _ in range(rounds):
                times["ours"].append(median_us(lambda: action(mine), count))
                times["pyvisa-py"].append(median_us(lambda: action(peer), count))
                if name == "raw-socket query":
                    times["ctypes"].append(median_us(library_query, count))
                    times["socket"].append(median_us(bare_query, count))
            ours_us, peer_us = statistics.median(times["ours"]), statistics.median(times["pyvisa-py"])
            extra = ""
            if times["ctypes"]:
                extra = "; the library by ctypes %.1f us, a bare socket %.1f us" % (
                    statistics.median(times["ctypes"]), statistics.median(times["socket"]))
            print("%-32s pyvisa on ours %9.1f us, on pyvisa-py %9.1f us: %.2fx (goal <= 1.00)%s" %
                  (name, ours_us, peer_us, ours_us / peer_us, extra))
            mine.close()
            peer.close()
        lib.viClose(vi)
    finally:
        sim.terminate()
        rpcbind.terminate()
        sim.wait()
        rpcbind.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
