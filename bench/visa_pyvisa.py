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

The raw-socket line is taken apart layer by layer in the same run, so that
each run shows where pyvisa on our library spends its query:
- the library's calls a pyvisa query makes, counted from pyvisa's own call
  log (every call of its ctypes wrapper passes its result check, which logs
  it): one viWrite and one viRead;
- the library alone: the same two calls through ctypes without pyvisa's
  signatures, beside a bare Python socket doing the same query (one send,
  one receive; the library makes one send and one receive a query too);
- pyvisa's signatures: the same two calls through the function objects
  pyvisa's ctypes wrapper has declared (its argument classes convert the
  session and the buffer in Python, and its result check runs in Python
  for every call: it formats the arguments for its debug log whether that
  log is on or not, trying an attribute of each argument, which raises and
  catches an AttributeError for three arguments of four);
- pyvisa's functions: its read makes a 20480-byte buffer and copies it into
  a bytes object.
What the library adds over the bare socket is what our code can change;
the rest is pyvisa's wrapper, which pyvisa-py does not have.

Usage: visa_pyvisa.py <bin-dir> [rounds]   (run as /usr/bin/python3; taskset
on one or two cores on a shared machine)

Measured 2026-12-18 on the shared build machine at a load average of 42
(other builds), five rounds, three runs, taskset on one core (the
generator shares it) and on two: pyvisa on our library 21.1-26.7 us a
raw-socket query against pyvisa-py's 17.3-21.5 us (1.20-1.26x: behind).
pyvisa makes one viWrite and one viRead a query (its log; strace: one
sendto and one recvmsg a query, nothing else); called by plain ctypes they
take 7.2-10.2 us against a bare Python socket's 6.5-8.7 us, and perf gives
the library's own code under 2% of the querying process's samples.
Through pyvisa's declared signatures the same two calls take 15.5-19.8 us
(its result check alone about 3 us a call), through its read and write
functions 17.3-21.7 us: pyvisa's ctypes wrapper costs 8-10 us a query
beyond the library's calls, about as much as the library's whole round
trip, so goal 1 is out of the library's reach; without that wrapper's
share the same query would take 12.8-17.1 us. On two cores of an emptier machine
(load 3, taskset 5,6 and 6,7) pyvisa-py had taken 62 us and ours 28.5-36
us. VXI-11 0.47-0.48x: met (bench/visa_vxi11_network.py the same day: 51
against 94 us). The 4 MB block 0.93-1.06x: at the edge; both spend their
time in the simulator's sending and in pyvisa's Python for each
20480-byte piece, where its ctypes wrapper also fills a new 20480-byte
buffer and copies it into a bytes object (our library's reads of the same
block in the same pieces take 1.08-1.26x a bare socket's speed,
bench_visa_bulk_read).
"""
import collections
import ctypes
import logging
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


class CallCounter(logging.Handler):
    """Counts the library's calls by pyvisa's own log of its ctypes wrapper,
    which names each function a call's result check has seen."""

    def __init__(self):
        super().__init__()
        self.calls = collections.Counter()

    def emit(self, record):
        message = record.getMessage()
        if message.startswith("vi"):
            self.calls[message.split("(")[0]] += 1


def calls_per_query(action, inst, count):
    counter = CallCounter()
    log = logging.getLogger("pyvisa")
    level = log.level
    log.addHandler(counter)
    log.setLevel(logging.DEBUG)
    try:
        for _ in range(count):
            action(inst)
    finally:
        log.setLevel(level)
        log.removeHandler(counter)
    return ", ".join("%s %g" % (name, n / count) for name, n in sorted(counter.calls.items()))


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
            layers = name == "raw-socket query"
            if layers:
                # The same two calls through what pyvisa's ctypes wrapper
                # declared for them, and through its read and write functions.
                wrapped, session, count_out = mine.visalib.lib, mine.session, ctypes.c_uint32()

                def signatures_query():
                    wrapped.viWrite(session, b"*IDN?\n", 6, ctypes.byref(count_out))
                    wrapped.viRead(session, buf, 20480, ctypes.byref(count_out))

                def functions_query():
                    mine.visalib.write(session, b"*IDN?\n")
                    mine.visalib.read(session, 20480)

            times = collections.defaultdict(list)
            for _ in range(rounds):
                times["ours"].append(median_us(lambda: action(mine), count))
                times["pyvisa-py"].append(median_us(lambda: action(peer), count))
                if layers:
                    times["ctypes"].append(median_us(library_query, count))
                    times["socket"].append(median_us(bare_query, count))
                    times["signatures"].append(median_us(signatures_query, count))
                    times["functions"].append(median_us(functions_query, count))
            ours_us, peer_us = statistics.median(times["ours"]), statistics.median(times["pyvisa-py"])
            print("%-32s pyvisa on ours %9.1f us, on pyvisa-py %9.1f us: %.2fx (goal <= 1.00)" %
                  (name, ours_us, peer_us, ours_us / peer_us))
            if layers:
                print("  the library's calls a query: %s" % calls_per_query(action, mine, 10))
                print("  the two calls by plain ctypes %.1f us, a bare socket's query %.1f us;"
                      " through pyvisa's signatures %.1f us, its read and write functions %.1f us" %
                      tuple(statistics.median(times[k]) for k in ("ctypes", "socket", "signatures", "functions")))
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
