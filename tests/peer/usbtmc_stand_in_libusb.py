#!/usr/bin/env python3
"""USBTMC sessions of libqevisa32.so over a stand-in libusb (fakes/usb) that
plays one USB488 instrument and logs every transfer with its time-out, driven
through the C interface (ctypes) and through pyvisa with our library:

- a time-out of 0 returns at once from a silent instrument: libusb never gets
  a transfer time-out of 0, which it reads as "no limit";
- every USB resource the search lists opens, also one whose USB488 interface
  is interface 1, and a device whose serial number holds "::" is not listed
  by a name that does not open;
- a read with a huge count asks the instrument for no more than one transfer
  through the library moves, and gets the short reply whole;
- zero-length writes and reads send no message (the class requires a
  TransferSize above 0);
- a read or write whose bulk transfer times out while the default pipe is
  silent too ends near its time-out: the abort's control transfers get what
  is left of it (or a short bound), not a whole time-out each.

Usage: usbtmc_stand_in_libusb.py <bin-dir>
"""
import ctypes
import mmap
import os
import sys
import time

from visa_socket_peer import load_library, report

VI_SUCCESS = 0
VI_ERROR_TMO = -(0x100000000 - 0xBFFF0015)
VI_ATTR_TMO_VALUE = 0x3FFF001A
VI_FIND_BUFLEN = 256
ONE_TRANSFER = 1048576
VENDOR, PRODUCT, SERIAL = 0x1AB1, 0x04CE, b"MY123"
IDN = b"Torvel,SCOPE2000,MY123,1.0\n"


def stand_in_folder(bin_dir):
    return os.path.abspath(os.path.join(bin_dir, "..", "fakes", "usb"))


def restart_with_stand_in(bin_dir):
    """The loader reads LD_LIBRARY_PATH only when a program starts."""
    folder = stand_in_folder(bin_dir)
    path = os.environ.get("LD_LIBRARY_PATH", "")
    if path.split(":")[0] == folder:
        return
    env = dict(os.environ, LD_LIBRARY_PATH=folder + (":" + path if path else ""))
    sys.stdout.flush()
    os.execve(sys.executable, [sys.executable] + sys.argv, env)


class Bed:
    def __init__(self, bin_dir):
        self.library = os.path.join(bin_dir, "libqevisa32.so")
        self.lib = load_library(self.library)
        # The same library the VISA library was linked against, already loaded.
        self.usb = ctypes.CDLL(os.path.join(stand_in_folder(bin_dir), "libusb-1.0.so.0"))
        self.usb.fakeusb_log.restype = ctypes.c_char_p
        self.usb.fakeusb_received.restype = ctypes.c_char_p
        self.usb.fakeusb_largest_in.restype = ctypes.c_size_t
        self.rm = ctypes.c_uint32()
        assert self.lib.viOpenDefaultRM(ctypes.byref(self.rm)) == VI_SUCCESS

    def instrument(self, interface_number):
        self.usb.fakeusb_reset()
        self.usb.fakeusb_add(VENDOR, PRODUCT, SERIAL, interface_number)

    def log(self):
        return self.usb.fakeusb_log().decode()

    def listed(self):
        found, count = ctypes.c_uint32(), ctypes.c_uint32()
        desc = ctypes.create_string_buffer(VI_FIND_BUFLEN)
        names = []
        if self.lib.viFindRsrc(self.rm, b"USB?*", ctypes.byref(found), ctypes.byref(count), desc) >= 0:
            names.append(desc.value.decode())
            for _ in range(1, count.value):
                self.lib.viFindNext(found, desc)
                names.append(desc.value.decode())
            self.lib.viClose(found)
        return names

    def open(self, rsrc):
        vi = ctypes.c_uint32()
        st = self.lib.viOpen(self.rm, rsrc.encode(), 0, 2000, ctypes.byref(vi))
        return st, vi


def check_timeout_zero(bed, pyvisa, failures):
    """A silent instrument and a time-out of 0."""
    for front in ("C", "pyvisa"):
        bed.instrument(0)
        bed.usb.fakeusb_silent(1)
        rsrc = "USB0::0x%04x::0x%04x::%s::INSTR" % (VENDOR, PRODUCT, SERIAL.decode())
        if front == "C":
            st, vi = bed.open(rsrc)
            bed.lib.viSetAttribute(vi, VI_ATTR_TMO_VALUE, 0)
            buf = ctypes.create_string_buffer(64)
            n = ctypes.c_uint32()
            st = bed.lib.viRead(vi, buf, 64, ctypes.byref(n))
            bed.lib.viClose(vi)
        else:
            rm = pyvisa.ResourceManager(bed.library)
            inst = rm.open_resource(rsrc)
            inst.timeout = 0
            try:
                inst.read_raw()
                st = VI_SUCCESS
            except pyvisa.errors.VisaIOError as e:
                st = e.error_code
            inst.close()
        log = bed.log()
        if st != VI_ERROR_TMO:
            failures.append("%s: read with time-out 0 returned %#x, not VI_ERROR_TMO" % (front, st & 0xFFFFFFFF))
        zero = [line for line in log.splitlines() if line.startswith(("bulk", "control")) and
                line.endswith(" timeout 0")]
        if zero or "unlimited wait" in log:
            failures.append("%s: libusb got transfers without a time limit: %r" % (front, zero))
        bed.usb.fakeusb_release()


def check_listed_resources_open(bed, pyvisa, failures):
    for number in (0, 1):
        bed.instrument(number)
        names = bed.listed()
        want = "USB0::0x%04x::0x%04x::%s::%d::INSTR" % (VENDOR, PRODUCT, SERIAL.decode(), number)
        if names != [want]:
            failures.append("interface %d: listed %r, want [%r]" % (number, names, want))
        for name in names:
            st, vi = bed.open(name)
            if st != VI_SUCCESS:
                failures.append("C: viOpen(%r) returned %#x" % (name, st & 0xFFFFFFFF))
            else:
                bed.lib.viClose(vi)
        rm = pyvisa.ResourceManager(bed.library)
        for name in rm.list_resources("USB?*"):
            bed.usb.fakeusb_reply(IDN, len(IDN))
            try:
                inst = rm.open_resource(name)
                got = inst.query("*IDN?")
                inst.close()
                if got != IDN.decode():
                    failures.append("pyvisa: %r answered %r" % (name, got))
            except pyvisa.errors.VisaIOError as e:
                failures.append("pyvisa: %r: %s" % (name, e))


def check_serial_with_separator(bed, failures):
    """A serial number holding "::" cannot be named by a resource string
    that opens: the search hands out no name for it."""
    for number in (0, 1):
        bed.usb.fakeusb_reset()
        bed.usb.fakeusb_add(VENDOR, PRODUCT, b"a::b", number)
        for name in bed.listed():
            st, vi = bed.open(name)
            if st != VI_SUCCESS:
                failures.append("serial a::b: listed %r, which does not open (%#x)" % (name, st & 0xFFFFFFFF))
            else:
                bed.lib.viClose(vi)


def check_large_count(bed, failures):
    """A count of 2**28 with a 37-byte reply: the buffer is the caller's (an
    untouched mapping), the instrument is asked for one transfer's worth."""
    reply = b"x" * 36 + b"\n"
    bed.instrument(0)
    bed.usb.fakeusb_reply(reply, len(reply))
    st, vi = bed.open("USB0::0x%04x::0x%04x::%s::0::INSTR" % (VENDOR, PRODUCT, SERIAL.decode()))
    count = 1 << 28
    area = mmap.mmap(-1, count)
    buf = (ctypes.c_char * count).from_buffer(area)
    n = ctypes.c_uint32()
    st = bed.lib.viRead(vi, buf, count, ctypes.byref(n))
    got = bytes(buf[: n.value])
    del buf
    area.close()
    bed.lib.viClose(vi)
    if st != VI_SUCCESS or got != reply:
        failures.append("read of 2**28: %#x, %r" % (st & 0xFFFFFFFF, got[:40]))
    largest = bed.usb.fakeusb_largest_in()
    if largest > ONE_TRANSFER + 12 + 512:
        failures.append("read of 2**28 asked libusb for a bulk-IN transfer of %d bytes" % largest)


def check_zero_length(bed, pyvisa, failures):
    bed.instrument(0)
    rsrc = "USB0::0x%04x::0x%04x::%s::INSTR" % (VENDOR, PRODUCT, SERIAL.decode())
    st, vi = bed.open(rsrc)
    before = bed.log()
    n = ctypes.c_uint32(7)
    w = bed.lib.viWrite(vi, b"", 0, ctypes.byref(n))
    wn = n.value
    n.value = 7
    r = bed.lib.viRead(vi, ctypes.create_string_buffer(4), 0, ctypes.byref(n))
    bed.lib.viClose(vi)
    rm = pyvisa.ResourceManager(bed.library)
    inst = rm.open_resource(rsrc)
    written = inst.write_raw(b"")
    inst.close()
    sent = [line for line in bed.log()[len(before):].splitlines() if line.startswith("bulk")]
    if (w, wn, r, n.value, written) != (VI_SUCCESS, 0, VI_SUCCESS, 0, 0) or sent:
        failures.append("zero-length write %#x (%d), read %#x (%d), pyvisa write %d; transfers %r" %
                        (w & 0xFFFFFFFF, wn, r & 0xFFFFFFFF, n.value, written, sent))


def check_abort_within_timeout(bed, failures):
    """Bulk pipe and default pipe silent: the call and its abort together end
    at the time-out, for reads and writes, at 200 ms and at 1000 ms."""
    rsrc = "USB0::0x%04x::0x%04x::%s::0::INSTR" % (VENDOR, PRODUCT, SERIAL.decode())
    for timeout in (200, 1000):
        for what in ("read", "write"):
            bed.instrument(0)
            st, vi = bed.open(rsrc)
            if st != VI_SUCCESS:
                failures.append("viOpen(%r) returned %#x" % (rsrc, st & 0xFFFFFFFF))
                continue
            bed.lib.viSetAttribute(vi, VI_ATTR_TMO_VALUE, timeout)
            if what == "read":
                bed.usb.fakeusb_silent(1)
            else:
                bed.usb.fakeusb_silent_out(1)
            bed.usb.fakeusb_silent_control(1)
            before = len(bed.log())
            n = ctypes.c_uint32()
            begun = time.monotonic()
            if what == "read":
                st = bed.lib.viRead(vi, ctypes.create_string_buffer(64), 64, ctypes.byref(n))
            else:
                st = bed.lib.viWrite(vi, b"*IDN?\n", 6, ctypes.byref(n))
            spent = (time.monotonic() - begun) * 1000
            bed.lib.viClose(vi)
            log = bed.log()[before:].splitlines()
            aborts = [int(line.split()[-1]) for line in log if line.startswith("control a2")]
            if st != VI_ERROR_TMO:
                failures.append("%s at %d ms returned %#x, not VI_ERROR_TMO" % (what, timeout, st & 0xFFFFFFFF))
            if not aborts:
                failures.append("%s at %d ms sent no abort: %r" % (what, timeout, log))
            if sum(aborts) * 2 > timeout or spent > timeout * 1.5:
                failures.append("%s at %d ms lasted %d ms; the abort's transfers were given %r ms" %
                                (what, timeout, spent, aborts))


def main():
    restart_with_stand_in(sys.argv[1])
    import pyvisa
    bed = Bed(sys.argv[1])
    failures = []
    check_timeout_zero(bed, pyvisa, failures)
    check_listed_resources_open(bed, pyvisa, failures)
    check_serial_with_separator(bed, failures)
    check_large_count(bed, failures)
    check_zero_length(bed, pyvisa, failures)
    check_abort_within_timeout(bed, failures)
    return report(failures)


if __name__ == "__main__":
    sys.exit(main())
