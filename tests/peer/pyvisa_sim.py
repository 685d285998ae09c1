#!/usr/bin/env python3
"""Peer test: an independent VISA (pyvisa with its pure-Python backend) talks
to the simulated generator over a raw socket. Usage: pyvisa_sim.py <bin-dir>"""
import os
import subprocess
import sys


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def main():
    if len(sys.argv) != 2:
        fail("usage: pyvisa_sim.py <bin-dir>")
    try:
        import pyvisa
    except ImportError as e:
        fail("pyvisa is missing: %s" % e)

    sim = subprocess.Popen([os.path.join(sys.argv[1], "p9k-sim"), "--port", "0"],
                           stdout=subprocess.PIPE, text=True)
    try:
        first = sim.stdout.readline().split()
        if not first:
            fail("the simulator printed no port")
        port = int(first[-1])

        rm = pyvisa.ResourceManager("@py")
        inst = rm.open_resource("TCPIP::127.0.0.1::%d::SOCKET" % port,
                                read_termination="\n", write_termination="\n", timeout=5000)

        idn = inst.query("*IDN?")
        fields = idn.split(",")
        if len(fields) != 4 or fields[1] != "P9K":
            fail("unexpected identity %r" % idn)

        inst.write("SOURce:FREQuency:CW 1234567890")
        freq = inst.query("SOURce:FREQuency:CW?")
        if float(freq) != 1234567890.0:
            fail("frequency read back as %r" % freq)

        data = bytes((i * 37 + 11) % 256 for i in range(200000))  # holds line feeds
        length = str(len(data)).encode()
        header = b'MEMory:DATA "WFM1:peer.wv", #' + str(len(length)).encode() + length
        inst.write_raw(header + data + b"\n")
        if inst.query("*OPC?") != "+1":
            fail("no completion after the block")

        catalogue = inst.query("MEMory:CATalog:WFM?")
        parts = catalogue.split(",")
        if parts[0] != "200000" or '"peer.wv' not in catalogue or "WFM,200000" not in catalogue:
            fail("catalogue %r" % catalogue)
        errors = inst.query("SYSTem:ERRor?")
        if errors != '+0,"No error"':
            fail("error queue holds %r" % errors)
        inst.close()
        rm.close()
        print("pyvisa peer: identity, frequency, 200000-byte block and catalogue OK")
    finally:
        sim.terminate()
        try:
            sim.wait(timeout=10)
        except subprocess.TimeoutExpired:
            sim.kill()
            sim.wait()


if __name__ == "__main__":
    main()
