#!/usr/bin/env python3
"""Instrument search and VXI-11 speed in network namespaces of their own
(needs root). Prints each measurement beside its goal; the machine's load
shows in the wall times, so CPU times are printed too.

1. viFindRsrc("?*") with 10 raw-socket and 2 VXI-11 simulated generators,
   each in its own namespace on one bridged link: all found, at most 0.8 s
   wall and 50 ms CPU.
2. The identity query through TCPIP INSTR with the same pyvisa code, once on
   libqevisa32.so and once on pyvisa-py: ours faster.

Usage: visa_vxi11_network.py <bin-dir>

Measured 2026-12-18 on two cores: Release build at a load of 5, the
search 504-513 ms wall and 14.6-25.8 ms CPU, the identity query 73-86 us
on ours against 128 us on pyvisa-py; the ci build (-O1) at a load of 13,
the first search 71 ms CPU (over the goal), the next two 50 and 43 ms.
"""
import ctypes
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "peer"))
from vxi11_peers import in_own_namespace  # noqa: E402
from visa_socket_peer import load_library  # noqa: E402

RAW = 10
VXI11 = 2
QUERIES = 300


def shell(command):
    subprocess.run(command, shell=True, check=True)


def start_generators(bin_dir):
    """One namespace per generator, joined by the bridge br0 (192.0.2.1)."""
    shell("mount -t tmpfs p9k-run /run && ip link set lo up && ip link add br0 type bridge"
          " && ip addr add 192.0.2.1/24 brd + dev br0 && ip link set br0 up")
    sim = os.path.join(bin_dir, "p9k-sim")
    procs = []
    addresses = []
    for i in range(RAW + VXI11):
        ns, address = "g%d" % i, "192.0.2.%d" % (10 + i)
        shell("ip netns add {ns} && ip link add h{i} type veth peer name eth0 netns {ns}"
              " && ip link set h{i} master br0 up && ip -n {ns} addr add {a}/24 brd + dev eth0"
              " && ip -n {ns} link set eth0 up && ip -n {ns} link set lo up".format(ns=ns, i=i, a=address))
        if i < RAW:
            command = ["ip", "netns", "exec", ns, sim, "--port", "0", "--discovery", address]
        else:
            # A portmapper of its own (private /run) that the simulator registers with.
            script = ("mount -t tmpfs r /run && (rpcbind -f -w &) && "
                      "until [ -S /run/rpcbind.sock ]; do sleep 0.05; done && "
                      "exec %s --port 0 --vxi11 0.0.0.0" % sim)
            command = ["ip", "netns", "exec", ns, "unshare", "--mount", "--propagation", "private", "sh", "-c",
                       script]
        procs.append(subprocess.Popen(command, stdout=subprocess.PIPE, text=True))
        addresses.append(address)
    for i, p in enumerate(procs):
        want = 1 if i < RAW else 2  # the PORT line, and the VXI11 one
        for _ in range(want):
            p.stdout.readline()
    return procs, addresses


def find_all(lib):
    rm = ctypes.c_uint32()
    lib.viOpenDefaultRM(ctypes.byref(rm))
    found, count = ctypes.c_uint32(), ctypes.c_uint32()
    desc = ctypes.create_string_buffer(256)
    names = []
    status = lib.viFindRsrc(rm, b"?*", ctypes.byref(found), ctypes.byref(count), desc)
    while status == 0:
        names.append(desc.value.decode())
        status = lib.viFindNext(found, desc)
    lib.viClose(found)
    return names


def time_queries(rm, resource):
    inst = rm.open_resource(resource)
    inst.timeout = 2000
    inst.write_termination = "\n"
    inst.read_termination = "\n"
    for _ in range(20):
        inst.query("*IDN?")
    times = []
    cpu = time.process_time()
    for _ in range(QUERIES):
        t = time.perf_counter()
        inst.query("*IDN?")
        times.append(time.perf_counter() - t)
    cpu = (time.process_time() - cpu) / QUERIES
    inst.close()
    return statistics.median(times), cpu


def main():
    in_own_namespace()
    bin_dir = sys.argv[1]
    lib = load_library(os.path.join(bin_dir, "libqevisa32.so"))
    procs, addresses = start_generators(bin_dir)
    try:
        for run in range(3):
            wall, cpu = time.perf_counter(), time.process_time()
            names = find_all(lib)
            wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
            raw = [n for n in names if n.endswith("::SOCKET") and any("::%s::" % a in n for a in addresses)]
            vxi = [n for n in names if n.endswith("::INSTR") and any("::%s::" % a in n for a in addresses)]
            # The raw-socket kind is listed before the VXI-11 kind, however the answers came in.
            ordered = all(names.index(r) < names.index(v) for r in raw for v in vxi)
            print("viFindRsrc(\"?*\") run %d: %d raw + %d VXI-11 of %d + %d found%s, %.0f ms wall (goal <= 800),"
                  " %.1f ms CPU (goal <= 50)" % (run, len(raw), len(vxi), RAW, VXI11,
                                                 "" if ordered else " OUT OF ORDER", wall * 1e3, cpu * 1e3))
        import pyvisa
        resource = "TCPIP::%s::INSTR" % addresses[RAW]
        ours = pyvisa.ResourceManager(os.path.join(bin_dir, "libqevisa32.so"))
        theirs = pyvisa.ResourceManager("@py")
        for name, rm in (("libqevisa32.so", ours), ("pyvisa-py", theirs), ("libqevisa32.so", ours)):
            median, cpu = time_queries(rm, resource)
            print("identity query via pyvisa on %-15s median %6.0f us wall, %6.0f us CPU" %
                  (name, median * 1e6, cpu * 1e6))
    finally:
        for p in procs:
            p.terminate()
        for i in range(RAW + VXI11):
            subprocess.run("ip netns pids g%d | xargs -r kill" % i, shell=True)
        for p in procs:
            p.wait()
    return 0


if __name__ == "__main__":
    sys.exit(main())
