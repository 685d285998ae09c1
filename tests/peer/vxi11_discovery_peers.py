#!/usr/bin/env python3
"""Instrument search with independent peers, in network namespaces of its
own: the simulated generator answers the raw discovery datagram and serves
VXI-11 behind a real rpcbind (whose answer to the GETPORT broadcast finds it)
on 192.0.2.9; our library (viFindRsrc/viFindNext through ctypes) lists both
by the host name, pyvisa on libqevisa32.so lists what viFindRsrc("?*")
lists and selects by its patterns ("?*::INSTR", "TCPIP?*::INSTR"), and
`lxi discover` finds the VXI-11 instruments we list.

Usage: vxi11_discovery_peers.py <bin-dir>   (needs root: CI runs as root)
"""
import ctypes
import os
import re
import socket
import subprocess
import sys

from vxi11_peers import in_own_namespace, wait_for
from visa_socket_peer import load_library

VI_SUCCESS = 0


def shell(command):
    subprocess.run(command, shell=True, check=True)


def port_accepts(address, port):
    with socket.socket() as s:
        s.settimeout(1)
        return s.connect_ex((address, port)) == 0


def our_list(lib, expression):
    rm = ctypes.c_uint32()
    assert lib.viOpenDefaultRM(ctypes.byref(rm)) == VI_SUCCESS
    found = ctypes.c_uint32()
    count = ctypes.c_uint32()
    desc = ctypes.create_string_buffer(256)
    names = []
    status = lib.viFindRsrc(rm, expression.encode(), ctypes.byref(found), ctypes.byref(count), desc)
    while status == VI_SUCCESS:
        names.append(desc.value.decode())
        status = lib.viFindNext(found, desc)
    return names


LEAVE_FIND_LIST_OPEN = """
import ctypes, sys
lib = ctypes.CDLL(sys.argv[1])
rm = ctypes.c_uint32()
found = ctypes.c_uint32()
count = ctypes.c_uint32()
desc = ctypes.create_string_buffer(256)
lib.viOpenDefaultRM(ctypes.byref(rm))
if lib.viFindRsrc(rm, b"?*", ctypes.byref(found), ctypes.byref(count), desc) == 0 and count.value > 0:
    print("listed")
lib.viClose(rm)
"""


def lxi_addresses():
    """The addresses `lxi discover` finds; it broadcasts to each interface's
    own broadcast address, so the test links carry one (brd +), as real
    networks do."""
    result = subprocess.run(["lxi", "discover", "-t", "2"], capture_output=True, text=True, check=True)
    return sorted(set(re.findall(r'Found ".*" on address (\S+)', result.stdout))), result.stdout


def main():
    in_own_namespace()
    bin_dir = sys.argv[1]
    # First of all: a sanitizer build starts this script again with its
    # runtime preloaded, before anything is set up.
    lib = load_library(os.path.join(bin_dir, "libqevisa32.so"))
    shell("mount -t tmpfs p9k-run /run && ip link set lo up")
    shell("ip netns add inst && ip link add v0 type veth peer name v1 netns inst"
          " && ip addr add 192.0.2.1/24 brd + dev v0 && ip link set v0 up"
          " && ip -n inst addr add 192.0.2.9/24 brd + dev v1 && ip -n inst link set v1 up && ip -n inst link set lo up")
    with open("/run/hosts", "w") as hosts:
        hosts.write("127.0.0.1 localhost\n192.0.2.9 gen9.test\n")
    shell("mount --bind /run/hosts /etc/hosts")
    rpcbind = subprocess.Popen(["ip", "netns", "exec", "inst", "rpcbind", "-f", "-w"])
    wait_for(lambda: port_accepts("192.0.2.9", 111), 10, "rpcbind")
    sim = subprocess.Popen(["ip", "netns", "exec", "inst", os.path.join(bin_dir, "p9k-sim"), "--port", "0",
                            "--vxi11", "0.0.0.0", "--discovery", "192.0.2.9"], stdout=subprocess.PIPE, text=True)
    ports = {}
    while len(ports) < 2:
        key, value = sim.stdout.readline().split()
        ports[key] = int(value)
    failures = []
    try:
        listed = our_list(lib, "?*")
        want = ["TCPIP0::gen9.test::%d::SOCKET" % ports["PORT"], "TCPIP0::gen9.test::inst0::INSTR"]
        for name in want:
            if name not in listed:
                failures.append("viFindRsrc did not list %s: %r" % (name, listed))
        import pyvisa
        rm = pyvisa.ResourceManager(os.path.join(bin_dir, "libqevisa32.so"))
        through_pyvisa = sorted(rm.list_resources("?*"))
        if through_pyvisa != sorted(listed):
            failures.append("pyvisa lists %r, viFindRsrc %r" % (through_pyvisa, sorted(listed)))
        # pyvisa's own default pattern, and one narrowed to VXI-11, by the
        # VISA grammar; serial ports of the machine may be listed besides.
        instruments = rm.list_resources()
        if "TCPIP0::gen9.test::inst0::INSTR" not in instruments or \
                any(not name.endswith("::INSTR") for name in instruments):
            failures.append("list_resources() gives %r" % (instruments,))
        narrowed = rm.list_resources("TCPIP?*::INSTR")
        if narrowed != ("TCPIP0::gen9.test::inst0::INSTR",):
            failures.append("list_resources('TCPIP?*::INSTR') gives %r" % (narrowed,))
        rm.close()
        # A program that closes only the resource manager leaves its find
        # list to the library, which must end it cleanly when the program ends.
        # In a sanitizer build the library needs the sanitizer's runtime first.
        child_env = dict(os.environ)
        if os.environ.get("QEVISA_PEER_PRELOADED"):
            child_env["LD_PRELOAD"] = subprocess.run(
                ["clang++", "-print-file-name=libclang_rt.asan-x86_64.so"],
                capture_output=True, text=True, check=True).stdout.strip()
        left_open = subprocess.run([sys.executable, "-c", LEAVE_FIND_LIST_OPEN,
                                    os.path.join(bin_dir, "libqevisa32.so")],
                                   capture_output=True, text=True, env=child_env)
        if left_open.returncode != 0 or left_open.stdout.strip() != "listed":
            failures.append("a program leaving its find list open ended with %d: %s%s"
                            % (left_open.returncode, left_open.stdout, left_open.stderr))
        # Our records name the host as /etc/hosts does; lxi gives the address.
        ours = sorted(set(name.split("::")[1].replace("gen9.test", "192.0.2.9")
                          for name in listed if name.startswith("TCPIP") and name.endswith("::INSTR")))
        theirs, report = lxi_addresses()
        if theirs != ours or not ours:
            failures.append("lxi discover finds %r, we list VXI-11 instruments at %r:\n%s" % (theirs, ours, report))
    finally:
        sim.terminate()
        sim.wait()
        rpcbind.terminate()
        rpcbind.wait()
    if failures:
        print("\n".join(failures))
        return 1
    print("discovery peers: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
