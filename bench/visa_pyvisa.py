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
- call by call: each of the two calls timed alone, by plain ctypes and
  through pyvisa's signatures, beside the bare socket's send and receive;
- pyvisa's functions: its read makes a 20480-byte buffer and copies it into
  a bytes object.
What the library adds over the bare socket is what our code can change;
the rest is pyvisa's wrapper, which pyvisa-py does not have.

Usage: visa_pyvisa.py <bin-dir> [rounds]   (run as /usr/bin/python3; taskset
on one or two cores on a shared machine)

Measured 2026-12-18 on the shared build machine at a load average of 8 to
14 (other builds), five runs of five rounds: on one core (taskset 5, the
generator shares it) 0.99x and 1.04x, on two (4,5) 1.01x and 0.68x (a run
where pyvisa-py took 55 us), untied 1.07x; pyvisa on our library
37.6-60.5 us a raw-socket query against pyvisa-py's 37.6-61.2 us. Goal 1
is level, not ahead. Goals 2 and 3 are met: VXI-11 0.63-0.66x, the 4 MB
block 0.54x. Two runs more at a load average of 31, once the simulator's
core channel made four system calls a call instead of seven: raw socket
0.96x (one core, 41.6 against 43.5 us) and 1.02x (two, 37.8 against 37.2
us), VXI-11 0.53-0.60x, the 4 MB block 0.55-0.61x.
Call by call (two cores): viWrite 19.6-19.7 us against the socket's send
18.6-18.9 us, viRead 3.3-3.4 us against its receive 2.7 us, each call with
its ctypes conversions 0.6-1.0 us over the socket method; the same calls
through pyvisa's signatures 24.1-24.5 and 7.7 us. pyvisa's wrapper adds
5-10 us to each call, five to ten times what the library adds. pyvisa makes
one viWrite and one viRead a query (its log; ltrace: nothing else between
opening and closing but viSetAttribute twice, viDisableEvent and
viDiscardEvents; strace: one sendto and one recvmsg a query, where
pyvisa-py makes two selects, a send and a recv). In instructions
(callgrind, user space, a query): pyvisa on our library 162,000, of which
the library's own code about 1,000 and pyvisa's 20480-byte buffer, zeroed
and copied back, about 51,000; pyvisa-py's whole query 87,000. The
library's part was about 1,400 before a transfer nobody watches stopped
taking the traffic block's process-shared mutex; what is left of it is the
session look-up, the call's clock reading and the receive's bookkeeping.
Goal 1 is therefore out of the library's reach on a loaded machine:
pyvisa's ctypes wrapper costs 10-17 us a query where the library's own
code costs about 1,000 instructions, and pyvisa-py, which has no such
wrapper, spends about as much in its own Python; our
query wins where the reply comes back while pyvisa-py sleeps in select.
Measured again 2026-12-18 (later), two cores: at a load of 13 (the ci
build, -O1) raw socket 1.01x (37.4 against 37.0 us), VXI-11 0.61x, the
4 MB block 0.51x; at a load of 5 (Release) raw socket 1.02-1.03x (37.3-37.6
against 36.5-36.6 us), VXI-11 0.58-0.68x. The 4 MB block is bimodal on
this machine: 3.5-7 ms through our library (0.34-0.55x), or 35-77 ms for
both backends alike (0.96-1.19x), the generator's side being slow then.
Again 2026-12-18, later (Release, taskset -c 6,7, load 10-12), three runs:
raw socket 1.02x, 1.02x and 1.15x (36.1-41.3 against 35.3-35.9 us), VXI-11
0.60-0.68x, the 4 MB block 0.54-0.62x. Per query the library adds 1.4 us
over the bare socket through plain ctypes (viWrite 18.5 against send 17.6,
viRead 3.2 against receive 2.5-2.6, each with a foreign call's own cost);
pyvisa's signatures add 9 us to the two calls and its resource layer 4 us
more, which pyvisa-py shares. Still one viWrite and one viRead a query,
nothing between them; goal 1 stays level, out of the library's reach.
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


def split_us(first, second, count):
    """Medians of a query's two calls, each timed alone: its write, its read."""
    for _ in range(20):
        first()
        second()
    firsts, seconds = [], []
    for _ in range(count):
        start = time.perf_counter()
        first()
        middle = time.perf_counter()
        second()
        firsts.append(middle - start)
        seconds.append(time.perf_counter() - middle)
    return statistics.median(firsts) * 1e6, statistics.median(seconds) * 1e6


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

        def library_write():
            lib.viWrite(vi, b"*IDN?\n", 6, ctypes.byref(n))

        def library_read():
            lib.viRead(vi, buf, 20480, ctypes.byref(n))

        def library_query():
            library_write()
            library_read()

        bare = socket.create_connection(("127.0.0.1", ports["PORT"]))
        bare.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

        def bare_send():
            bare.sendall(b"*IDN?\n")

        def bare_receive():
            reply = bare.recv(4096)
            while not reply.endswith(b"\n"):
                reply += bare.recv(4096)

        def bare_query():
            bare_send()
            bare_receive()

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

                def signatures_write():
                    wrapped.viWrite(session, b"*IDN?\n", 6, ctypes.byref(count_out))

                def signatures_read():
                    wrapped.viRead(session, buf, 20480, ctypes.byref(count_out))

                def signatures_query():
                    signatures_write()
                    signatures_read()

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
                    for key, first, second in (("library", library_write, library_read),
                                               ("bare", bare_send, bare_receive),
                                               ("signed", signatures_write, signatures_read)):
                        write_us, read_us = split_us(first, second, count)
                        times[key + " write"].append(write_us)
                        times[key + " read"].append(read_us)
            ours_us, peer_us = statistics.median(times["ours"]), statistics.median(times["pyvisa-py"])
            print("%-32s pyvisa on ours %9.1f us, on pyvisa-py %9.1f us: %.2fx (goal <= 1.00)" %
                  (name, ours_us, peer_us, ours_us / peer_us))
            if layers:
                print("  the library's calls a query: %s" % calls_per_query(action, mine, 10))
                print("  the two calls by plain ctypes %.1f us, a bare socket's query %.1f us;"
                      " through pyvisa's signatures %.1f us, its read and write functions %.1f us" %
                      tuple(statistics.median(times[k]) for k in ("ctypes", "socket", "signatures", "functions")))
                print("  call by call: viWrite %.1f us (the socket's send %.1f, through pyvisa's signature %.1f),"
                      " viRead %.1f us (the socket's receive %.1f, through pyvisa's signature %.1f)" %
                      tuple(statistics.median(times[k]) for k in
                            ("library write", "bare write", "signed write", "library read", "bare read",
                             "signed read")))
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
