#!/usr/bin/env python3
"""VXI-11 against independent peers, in a network namespace of its own with a
real rpcbind: pyvisa-py's TCPIP INSTR and lxi-tools read the identity from
the simulated generator's core channel (checking the test server first), then
libqevisa32.so does the same under pyvisa while tshark captures the loopback;
tshark must decode our calls as Portmap and VXI-11 Core with the values the
library sends, and nothing malformed. Both then write blocks of 100 kB and
3 MB, longer than one call carries, read them back, and query with the read
termination off. Last, a relay in front of the core channel spoils one reply
(none, of another transaction, or denied): pyvisa over our library gets the
error for that read, and the next query is answered over a new link.

Usage: vxi11_peers.py <bin-dir>   (needs root: CI runs as root)
"""
import ctypes
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

from visa_socket_peer import load_library, receive_exactly

IDN = "Torvel,P9K,100234,1.0.3\n"


def in_own_namespace():
    if os.environ.get("P9K_VXI11_NS") == "1":
        return
    env = dict(os.environ, P9K_VXI11_NS="1")
    result = subprocess.run(["unshare", "--net", "--mount", "--propagation", "private", sys.executable] + sys.argv,
                            env=env)
    sys.exit(result.returncode)


def wait_for(condition, seconds, what):
    end = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > end:
            sys.exit("timed out waiting for " + what)
        time.sleep(0.02)  # polls the condition


def port_accepts(port):
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", port)) == 0


def read_record(conn):
    """One RPC record (all its fragments), or None when the stream ended."""
    record = b""
    while True:
        mark = receive_exactly(conn, 4)
        if mark is None:
            return None
        (word,) = struct.unpack(">I", mark)
        body = receive_exactly(conn, word & 0x7FFFFFFF)
        if body is None:
            return None
        record += body
        if word & 0x80000000:
            return record


def send_record(conn, record):
    conn.sendall(struct.pack(">I", 0x80000000 | len(record)) + record)


class SpoilingRelay:
    """Passes the core channel's calls and replies, but for the first
    device_read of its first connection the reply is held back ("silent"),
    given another transaction id ("other xid"), or replaced by a denial
    ("denied"); that connection then carries nothing more."""

    DEVICE_READ = 12

    def __init__(self, core_port, fault):
        self.core_port, self.fault = core_port, fault
        self.connections = 0
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            index, self.connections = self.connections, self.connections + 1
            threading.Thread(target=self.relay, args=(client, index), daemon=True).start()

    def relay(self, client, index):
        with client, socket.create_connection(("127.0.0.1", self.core_port)) as core:
            while True:
                call = read_record(client)
                if call is None:
                    return
                core.sendall(struct.pack(">I", 0x80000000 | len(call)) + call)
                reply = read_record(core)
                if reply is None:
                    return
                xid, procedure = struct.unpack(">I", call[:4])[0], struct.unpack(">I", call[20:24])[0]
                if index == 0 and procedure == self.DEVICE_READ:
                    if self.fault == "other xid":
                        send_record(client, struct.pack(">I", xid + 1) + reply[4:])
                    elif self.fault == "denied":
                        send_record(client, struct.pack(">6I", xid, 1, 1, 0, 2, 2))
                    client.recv(1)  # until our library gives the link up
                    return
                send_record(client, reply)

    def close(self):
        self.listener.close()


REGISTER_CORE_PORT = """
import ctypes, socket, sys
tirpc = ctypes.CDLL("libtirpc.so.3")
tirpc.pmap_unset.argtypes = [ctypes.c_ulong, ctypes.c_ulong]
tirpc.pmap_set.argtypes = [ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_ushort]
tirpc.pmap_unset(395183, 1)
sys.exit(0 if tirpc.pmap_set(395183, 1, socket.IPPROTO_TCP, int(sys.argv[1])) != 0 else 1)
"""


def register_core_port(port):
    """Tells the portmapper the core channel is at port from now on. A
    process of its own does it: in a sanitizer build this one carries the
    sanitizer's runtime, under which the RPC library's client crashes."""
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)
    return subprocess.run([sys.executable, "-c", REGISTER_CORE_PORT, str(port)], env=env).returncode == 0


def check_link_recovery(pyvisa, library, core_port, check, failures):
    """After a failed call the session makes a new link at the next one."""
    codes = {"silent": pyvisa.constants.StatusCode.error_timeout,
             "other xid": pyvisa.constants.StatusCode.error_io,
             "denied": pyvisa.constants.StatusCode.error_io}
    rm = pyvisa.ResourceManager(library)
    for fault, code in codes.items():
        relay = SpoilingRelay(core_port, fault)
        try:
            if not register_core_port(relay.port):
                failures.append("%s: the portmapper took no registration" % fault)
                continue
            inst = rm.open_resource("TCPIP::127.0.0.1::INSTR")
            inst.timeout = 500
            inst.write_termination = "\n"
            inst.read_termination = "\n"
            inst.write("*IDN?")
            try:
                failures.append("%s: the spoiled read returned %r" % (fault, inst.read()))
            except pyvisa.errors.VisaIOError as e:
                check("%s: the spoiled read's error" % fault, e.error_code, code)
            try:
                check("%s: identity after the failure" % fault, inst.query("*IDN?"), IDN.strip())
            except pyvisa.errors.VisaIOError as e:
                failures.append("%s: the query after the failure: %s" % (fault, e))
            check("%s: links made" % fault, relay.connections, 2)
            inst.close()
        finally:
            relay.close()
    rm.close()


def start_vxi11_generator(bin_dir):
    """In the namespace: the loopback up, an rpcbind of its own (a private
    /run) and the simulated generator with its VXI-11 core channel on
    127.0.0.1. Returns both processes and the generator's ports ("PORT",
    "VXI11")."""
    subprocess.run(["mount", "-t", "tmpfs", "p9k-run", "/run"], check=True)
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    rpcbind = subprocess.Popen(["rpcbind", "-f", "-w"])
    wait_for(lambda: port_accepts(111), 10, "rpcbind")
    sim = subprocess.Popen([os.path.join(bin_dir, "p9k-sim"), "--port", "0", "--vxi11", "127.0.0.1"],
                           stdout=subprocess.PIPE, text=True)
    ports = {}
    while len(ports) < 2:
        key, value = sim.stdout.readline().split()
        ports[key] = int(value)
    return rpcbind, sim, ports


def main():
    in_own_namespace()
    bin_dir = sys.argv[1]
    # First of all: a sanitizer build starts this script again with its
    # runtime preloaded, before anything is set up.
    load_library(os.path.join(bin_dir, "libqevisa32.so"))
    rpcbind, sim, ports = start_vxi11_generator(bin_dir)
    failures = []

    def check(name, got, want):
        if got != want:
            failures.append("%s: got %r, want %r" % (name, got, want))

    try:
        import pyvisa
        # The test server first, judged by independent clients.
        rm = pyvisa.ResourceManager("@py")
        inst = rm.open_resource("TCPIP::127.0.0.1::INSTR")
        reference_timeout = inst.timeout
        check("pyvisa-py I/O time-out after the open", reference_timeout, 2000)
        check("pyvisa-py identity", inst.query("*IDN?"), IDN)
        inst.close()
        rm.close()
        lxi = subprocess.run(["lxi", "scpi", "-a", "127.0.0.1", "*IDN?"], capture_output=True, text=True, timeout=30)
        check("lxi identity", lxi.stdout.strip(), IDN.strip())

        # Then our library, captured.
        capture = os.path.join(tempfile.mkdtemp(), "vxi11.pcap")
        tshark = subprocess.Popen(["tshark", "-i", "lo", "-w", capture, "-f", "tcp"], stderr=subprocess.PIPE,
                                  text=True)
        line = ""
        while "Capture started" not in line:
            line = tshark.stderr.readline()
            if not line:
                sys.exit("tshark did not start capturing")
        ours = pyvisa.ResourceManager(os.path.join(bin_dir, "libqevisa32.so"))
        inst = ours.open_resource("TCPIP::127.0.0.1::INSTR")
        # Opened with pyvisa's open time-out of 0: the I/O time-out starts at
        # the default, as pyvisa-py's does.
        check("I/O time-out after the open", inst.timeout, reference_timeout)
        inst.timeout = 1500
        inst.write_termination = "\n"
        inst.read_termination = "\n"
        check("our identity", inst.query("*IDN?"), IDN.strip())
        inst.close()
        ours.close()
        with socket.socket() as s:  # a marker the capture must hold before it ends
            s.connect(("127.0.0.1", ports["PORT"]))
            s.sendall(b"*OPC?\n")
            s.recv(16)
        time.sleep(0.5)  # lets the capture write out its last packets
        tshark.terminate()
        tshark.communicate()
        fields = ["rpc.xid", "rpc.msgtyp", "portmap.prog", "portmap.version", "portmap.proto", "portmap.port",
                  "vxi11_core.device", "vxi11_core.flags", "vxi11_core.io_timeout", "vxi11_core.lock_timeout",
                  "vxi11_core.size", "_ws.malformed"]
        # The core channel's port is told by the portmapper, which the capture
        # cannot follow: it is named to tshark as RPC.
        decoded = subprocess.run(["tshark", "-r", capture, "-d", "tcp.port==%d,rpc" % ports["VXI11"], "-Y", "rpc",
                                  "-T", "fields"] +
                                 sum((["-e", f] for f in fields), []), capture_output=True, text=True, check=True)
        calls = [dict(zip(fields, row.split("\t"))) for row in decoded.stdout.splitlines()]
        calls = [c for c in calls if c["rpc.msgtyp"] == "0"]
        check("malformed", [c for c in calls if c["_ws.malformed"]], [])
        check("xids", [int(c["rpc.xid"], 16) for c in calls], [1000, 1001, 1002, 1003, 1006])
        check("getport", (calls[0]["portmap.prog"], calls[0]["portmap.version"], calls[0]["portmap.proto"]),
              ("395183", "1", "6"))
        # pyvisa names the default device in the resource it opens, and a
        # named device travels in capitals.
        check("create_link", (calls[1]["vxi11_core.device"], calls[1]["vxi11_core.lock_timeout"]), ("INST0", "2000"))
        check("device_write", (calls[2]["vxi11_core.flags"], calls[2]["vxi11_core.io_timeout"],
                               calls[2]["vxi11_core.lock_timeout"]), ("0x00000008", "3000", "3000"))
        check("device_read", (calls[3]["vxi11_core.size"], calls[3]["vxi11_core.io_timeout"]), ("20480", "1500"))

        # Blocks longer than one device_write carries go whole, pyvisa-py's
        # first as the reference, then ours: the instrument reads each back
        # byte for byte and has no error to report.
        for name, manager in (("pyvisa-py", "@py"), ("ours", os.path.join(bin_dir, "libqevisa32.so"))):
            rm = pyvisa.ResourceManager(manager)
            inst = rm.open_resource("TCPIP::127.0.0.1::INSTR")
            inst.timeout = 20000
            inst.write_termination = "\n"
            inst.read_termination = "\n"
            for size in (100000, 3000000):
                block = os.urandom(size)
                command = 'MEM:DATA "B%d",' % size
                length = "%d" % size
                try:
                    written = inst.write_binary_values(command, block, datatype="B")
                    check("%s: count of the %d-byte block's write" % (name, size), written,
                          len(command) + 2 + len(length) + size + 1)
                    back = inst.query_binary_values('MEM:DATA? "B%d"' % size, datatype="B", container=bytes)
                    check("%s: the %d-byte block read back whole" % (name, size), back == block, True)
                    check("%s: errors after the %d-byte block" % (name, size), inst.query("SYST:ERR?"),
                          '+0,"No error"')
                except pyvisa.errors.VisaIOError as e:
                    failures.append("%s: the %d-byte block: %s" % (name, size, e))
                    break
            # With the read termination off, a reply ends at the
            # instrument's END and keeps its line feed.
            try:
                inst.read_termination = None
                check("%s: termination read back off" % name,
                      inst.get_visa_attribute(pyvisa.constants.VI_ATTR_TERMCHAR_EN), False)
                check("%s: identity without a read termination" % name, inst.query("*IDN?"), IDN)
            except pyvisa.errors.VisaIOError as e:
                failures.append("%s: without a read termination: %s" % (name, e))
            inst.close()
            rm.close()

        check_link_recovery(pyvisa, os.path.join(bin_dir, "libqevisa32.so"), ports["VXI11"], check, failures)
    finally:
        sim.terminate()
        sim.wait()
        rpcbind.terminate()
        rpcbind.wait()
    if failures:
        print("\n".join(failures))
        return 1
    print("VXI-11 peers: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
