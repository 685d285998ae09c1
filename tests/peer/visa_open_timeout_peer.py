#!/usr/bin/env python3
"""Opening a raw socket resource with pyvisa's default open time-out (0) on
libqevisa32.so, in a network namespace of its own, through a listener whose
full accept queue drops the first SYN: the connection is made when the
client sends the SYN again (after about a second), and the open succeeds.

Usage: visa_open_timeout_peer.py <bin-dir>   (needs root: CI runs as root)
"""
import os
import socket
import subprocess
import sys
import threading
import time

from vxi11_peers import in_own_namespace, wait_for
from visa_socket_peer import load_library


def listen_overflows():
    """SYNs the namespace's listeners dropped because their queue was full."""
    with open("/proc/net/netstat") as f:
        lines = f.read().splitlines()
    for head, values in zip(lines[0::2], lines[1::2]):
        if head.startswith("TcpExt:"):
            return int(dict(zip(head.split()[1:], values.split()[1:]))["ListenOverflows"])
    return 0


class FullQueueListener:
    """A listener whose accept queue a first connection fills; once a SYN has
    been dropped for it, it accepts that connection, making room."""

    def __init__(self):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(0)
        self.filler = socket.create_connection(self.listener.getsockname())
        self.dropped_before = listen_overflows()
        self.accepted = []
        threading.Thread(target=self.serve, daemon=True).start()

    def port(self):
        return self.listener.getsockname()[1]

    def serve(self):
        wait_for(lambda: listen_overflows() > self.dropped_before, 10, "a dropped SYN")
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            self.accepted.append(conn)

    def close(self):
        self.listener.close()
        self.filler.close()
        for conn in self.accepted:
            conn.close()


def main():
    in_own_namespace()
    bin_dir = sys.argv[1]
    library = os.path.join(bin_dir, "libqevisa32.so")
    load_library(library)  # starts the script anew under a sanitizer runtime when needed
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    import pyvisa
    failures = []
    for name, manager in (("pyvisa-py", "@py"), ("ours", library)):
        listener = FullQueueListener()
        rm = pyvisa.ResourceManager(manager)
        start = time.monotonic()
        try:
            inst = rm.open_resource("TCPIP::127.0.0.1::%d::SOCKET" % listener.port())
            took = time.monotonic() - start
            # The first SYN was dropped: the open waited for the second.
            if took < 0.5:
                failures.append("%s: opened in %.2f s, before the SYN was sent again" % (name, took))
            inst.close()
        except pyvisa.errors.VisaIOError as e:
            failures.append("%s: open failed after %.2f s: %s" % (name, time.monotonic() - start, e))
        rm.close()
        listener.close()
    if failures:
        print("\n".join(failures))
        return 1
    print("open time-out peers: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
