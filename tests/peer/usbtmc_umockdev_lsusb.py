#!/usr/bin/env python3
"""Peer test: the USB instrument search of libqevisa32.so over libusb agrees
with lsusb on a mocked USB bus. umockdev puts two devices into a test bed: a
USB488 instrument and a keyboard. lsusb reads them from the bed's sysfs; the
library asks the devices for their descriptors with control transfers, which
umockdev answers from a capture in usbmon's format written here, as the
kernel would have recorded them. Both must name the same instrument (ids,
serial, USB488 interface, manufacturer and product) and the library nothing
else.

Usage: usbtmc_umockdev_lsusb.py <bin-dir>
       usbtmc_umockdev_lsusb.py --list <library>   (run inside the test bed)
"""
import ctypes
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

from visa_socket_peer import load_library

VI_ATTR_MANF_NAME = 0xBFFF0072
VI_ATTR_MODEL_NAME = 0xBFFF0077
VI_ATTR_USB_SERIAL_NUM = 0xBFFF01A0
VI_FIND_BUFLEN = 256

INSTRUMENT = {
    "sysfs": "/devices/pci0000:00/0000:00:14.0/usb1/1-3",
    "bus": 1,
    "address": 5,
    "vendor": 0x1AB1,
    "product": 0x04CE,
    "strings": ["Test Instruments", "SCOPE2000", "MY123"],
    # A vendor interface first, then USB488 (class FE, subclass 3, protocol 1)
    # as interface 1 with bulk OUT, bulk IN and interrupt IN endpoints.
    "interfaces": [
        (0, 0xFF, 0, 0, [(0x04, 2, 64)]),
        (1, 0xFE, 3, 1, [(0x01, 2, 512), (0x82, 2, 512), (0x83, 3, 8)]),
    ],
}
KEYBOARD = {
    "sysfs": "/devices/pci0000:00/0000:00:14.0/usb1/1-4",
    "bus": 1,
    "address": 6,
    "vendor": 0x046D,
    "product": 0xC31C,
    "strings": ["Keys Inc", "Keyboard", ""],
    "interfaces": [(0, 3, 1, 1, [(0x81, 3, 8)])],
}


def device_descriptor(dev):
    serial_index = 3 if dev["strings"][2] else 0
    return struct.pack("<BBHBBBBHHHBBBB", 18, 1, 0x0200, 0, 0, 0, 64, dev["vendor"], dev["product"], 0x0100,
                       1, 2, serial_index, 1)


def config_descriptor(dev):
    body = b""
    for number, cls, sub, proto, endpoints in dev["interfaces"]:
        body += struct.pack("<BBBBBBBBB", 9, 4, number, 0, len(endpoints), cls, sub, proto, 0)
        for address, kind, packet in endpoints:
            body += struct.pack("<BBBBHB", 7, 5, address, kind, packet, 1 if kind == 3 else 0)
    return struct.pack("<BBHBBBBB", 9, 2, 9 + len(body), len(dev["interfaces"]), 1, 0, 0x80, 50) + body


def string_descriptor(text):
    data = text.encode("utf-16-le")
    return bytes([2 + len(data), 3]) + data


def description(dev):
    """The device as umockdev-record writes it: sysfs attributes and udev properties."""
    blob = (device_descriptor(dev) + config_descriptor(dev)).hex().upper()
    node = "bus/usb/%03d/%03d" % (dev["bus"], dev["address"])
    lines = [
        "P: " + dev["sysfs"],
        "N: %s=%s" % (node, blob),
        "E: BUSNUM=%03d" % dev["bus"],
        "E: DEVNAME=/dev/" + node,
        "E: DEVNUM=%03d" % dev["address"],
        "E: DEVTYPE=usb_device",
        "E: DRIVER=usb",
        "E: PRODUCT=%x/%x/100" % (dev["vendor"], dev["product"]),
        "E: SUBSYSTEM=usb",
        "A: bConfigurationValue=1\\n",
        "A: bDeviceClass=00\\n",
        "A: bNumConfigurations=1\\n",
        "A: bNumInterfaces=%2d\\n" % len(dev["interfaces"]),
        "A: busnum=%d\\n" % dev["bus"],
        "H: descriptors=" + blob,
        "A: devnum=%d\\n" % dev["address"],
        "A: idProduct=%04x\\n" % dev["product"],
        "A: idVendor=%04x\\n" % dev["vendor"],
        "A: manufacturer=%s\\n" % dev["strings"][0],
        "A: product=%s\\n" % dev["strings"][1],
        "A: speed=480\\n",
    ]
    if dev["strings"][2]:
        lines.append("A: serial=%s\\n" % dev["strings"][2])
    return "\n".join(lines) + "\n\n"


def capture(dev, transfers):
    """A pcap file of usbmon records (link type 220): for every control-IN
    transfer its submission (setup packet) and its completion (data)."""
    out = bytearray(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 65535, 220))
    stamp = 0
    for urb, (value, index, length, answer) in enumerate(transfers, start=1):
        setup = struct.pack("<BBHHH", 0x80, 6, value, index, length)
        answer = answer[:length]
        for event, data in ((b"S", b""), (b"C", answer)):
            stamp += 100
            head = struct.pack("<QcBBBHbbqiiII8siiII", urb, event, 2, 0x80, dev["address"], dev["bus"],
                               0 if event == b"S" else ord("-"), 0 if data else ord("<"), 0, stamp, 0,
                               length if event == b"S" else len(data), len(data),
                               setup if event == b"S" else bytes(8), 0, 0, 0, 0)
            out += struct.pack("<IIII", 0, stamp, len(head) + len(data), len(head) + len(data)) + head + data
    return bytes(out)


def instrument_transfers(dev):
    """What a search asks of a USB488 device, in order: the configuration's
    head, the whole configuration, the device descriptor, then the
    manufacturer, product and serial strings in US English."""
    config = config_descriptor(dev)
    strings = [(0x0300 + i + 1, 0x0409, 255, string_descriptor(s)) for i, s in enumerate(dev["strings"])]
    return [(0x0200, 0, 9, config), (0x0200, 0, len(config), config), (0x0100, 0, 18, device_descriptor(dev))] + strings


def other_transfers(dev):
    """A device without a USB488 interface is left after its configuration."""
    config = config_descriptor(dev)
    return [(0x0200, 0, 9, config), (0x0200, 0, len(config), config)]


def list_inside(library):
    """Prints resource, manufacturer, model and serial of every USB resource."""
    lib = load_library(library)
    rm = ctypes.c_uint32()
    if lib.viOpenDefaultRM(ctypes.byref(rm)) != 0:
        print("no resource manager")
        return 1
    found = ctypes.c_uint32()
    count = ctypes.c_uint32()
    desc = ctypes.create_string_buffer(VI_FIND_BUFLEN)
    status = lib.viFindRsrc(rm, b"USB?*", ctypes.byref(found), ctypes.byref(count), desc)
    for i in range(count.value if status >= 0 else 0):
        if i > 0:
            lib.viFindNext(found, desc)
        fields = [desc.value.decode()]
        for attr in (VI_ATTR_MANF_NAME, VI_ATTR_MODEL_NAME, VI_ATTR_USB_SERIAL_NUM):
            text = ctypes.create_string_buffer(VI_FIND_BUFLEN)
            lib.viGetAttribute(found, ctypes.c_uint32(attr), text)
            fields.append(text.value.decode())
        print("\t".join(fields))
    lib.viClose(rm)
    return 0


def lsusb_view(folder, description_file):
    """The devices as lsusb -v shows them: ids, strings and the USB488 interface."""
    out = subprocess.run(["umockdev-run", "--device", description_file, "--", "lsusb", "-v"], cwd=folder,
                         capture_output=True, text=True, timeout=60).stdout
    devices = []
    for block in re.split(r"\n(?=Bus \d+ Device \d+:)", out):
        ids = re.search(r"idVendor\s+0x([0-9a-f]{4})", block), re.search(r"idProduct\s+0x([0-9a-f]{4})", block)
        if not all(ids):
            continue
        strings = [re.search(r"%s\s+\d+ ?(.*)" % key, block).group(1).strip()
                   for key in ("iManufacturer", "iProduct", "iSerial")]
        usb488 = [int(n) for n, cls, sub, proto in re.findall(
            r"bInterfaceNumber\s+(\d+)\s+bAlternateSetting\s+\d+\s+bNumEndpoints\s+\d+\s+"
            r"bInterfaceClass\s+(\d+)[^\n]*\s+bInterfaceSubClass\s+(\d+)[^\n]*\s+bInterfaceProtocol\s+(\d+)", block)
            if (int(cls), int(sub), int(proto)) == (254, 3, 1)]
        devices.append((int(ids[0].group(1), 16), int(ids[1].group(1), 16), strings, usb488))
    return devices


def main():
    if sys.argv[1] == "--list":
        return list_inside(sys.argv[2])
    library = os.path.abspath(os.path.join(sys.argv[1], "libqevisa32.so"))
    folder = tempfile.mkdtemp(prefix="p9k-umockdev-")
    try:
        return check_bed(library, folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def check_bed(library, folder):
    """Builds the bed in the folder and compares both views; the exit code."""
    description_file = os.path.join(folder, "bus.umockdev")
    with open(description_file, "w") as f:
        f.write(description(INSTRUMENT) + description(KEYBOARD))
    pcaps = []
    for dev, transfers in ((INSTRUMENT, instrument_transfers(INSTRUMENT)), (KEYBOARD, other_transfers(KEYBOARD))):
        name = os.path.join(folder, "%d-%d.pcap" % (dev["bus"], dev["address"]))
        with open(name, "wb") as f:
            f.write(capture(dev, transfers))
        pcaps += ["--pcap", "/sys%s=%s" % (dev["sysfs"], name)]

    failures = []
    peer = lsusb_view(folder, description_file)
    if len(peer) != 2:
        failures.append("lsusb shows %d devices, not the two of the bed" % len(peer))
    want = []
    for vendor, product, (manufacturer, model, serial), usb488 in peer:
        for number in usb488:
            want.append("\t".join(["USB0::0x%04x::0x%04x::%s::%d::INSTR" % (vendor, product, serial, number),
                                   manufacturer, model, serial]))
    if len(want) != 1:
        failures.append("lsusb shows %d USB488 interfaces, not one" % len(want))

    run = subprocess.run(["umockdev-run", "--device", description_file] + pcaps +
                         ["--", sys.executable, os.path.abspath(__file__), "--list", library],
                         cwd=folder, capture_output=True, text=True, timeout=60)
    ours = [line for line in run.stdout.splitlines() if line]
    if run.returncode != 0 or ours != want:
        failures.append("library lists %r (exit %d, %s), lsusb shows %r" %
                        (ours, run.returncode, run.stderr.strip(), want))
    for failure in failures:
        print("FAIL", failure)
    print("%d passed, %d failed" % (1 if not failures else 0, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
