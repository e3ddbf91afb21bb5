#!/usr/bin/env python3
"""Runs a command where every name lookup goes to a name server that never
answers: the lookups of the system's resolver wait their full time, as they
do on a machine whose DNS server has gone silent.

  with_silent_name_server.py <command> [arguments...]

The command runs in a user, network and mount namespace of its own: its
network has only the loopback interface, and /etc/resolv.conf is replaced,
for it alone, by one that names 127.0.0.1. A silent server on 127.0.0.1:53
(UDP and TCP) takes the queries and writes each queried name, one a line, to
the file named by VELUTRIN_TEST_NAME_QUERIES (set for the command). Nothing
outside the namespaces is touched: no port on the machine's own loopback,
no file of the machine's.

VELUTRIN_TEST_SILENT_NAME_SERVER=1 tells the command where it runs.
"""

import fcntl
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading

INSIDE = "VELUTRIN_TEST_SILENT_NAME_SERVER"
SIOCGIFFLAGS = 0x8913
SIOCSIFFLAGS = 0x8914
IFF_UP = 0x1


def loopback_up():
    probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    request = struct.pack("16sH14s", b"lo", 0, b"")
    flags = struct.unpack("16sH14s", fcntl.ioctl(probe, SIOCGIFFLAGS, request))[1]
    fcntl.ioctl(probe, SIOCSIFFLAGS, struct.pack("16sH14s", b"lo", flags | IFF_UP, b""))
    probe.close()


def queried_name(message):
    """The first question's name of a DNS query, or "" when it is malformed."""
    labels = []
    at = 12
    while at < len(message):
        length = message[at]
        if length == 0:
            return ".".join(labels)
        labels.append(message[at + 1:at + 1 + length].decode("ascii", "replace"))
        at += 1 + length
    return ""


class SilentNameServer:
    def __init__(self, log_path):
        self.log_path = log_path
        self.lock = threading.Lock()
        self.udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.udp.bind(("127.0.0.1", 53))
        self.tcp = socket.create_server(("127.0.0.1", 53))
        self.held = []
        threading.Thread(target=self._serve_udp, daemon=True).start()
        threading.Thread(target=self._serve_tcp, daemon=True).start()

    def _note(self, message):
        name = queried_name(message)
        with self.lock, open(self.log_path, "a", encoding="utf-8") as out:
            out.write(name + "\n")

    def _serve_udp(self):
        while True:
            message, _ = self.udp.recvfrom(4096)
            self._note(message)

    def _serve_tcp(self):
        while True:
            connection, _ = self.tcp.accept()
            self.held.append(connection)  # open and silent
            try:
                message = connection.recv(4096)
                self._note(message[2:])
            except OSError:
                pass


def inside(command):
    loopback_up()
    work = tempfile.mkdtemp(prefix="velutrin-names-")
    resolv = os.path.join(work, "resolv.conf")
    with open(resolv, "w", encoding="utf-8") as out:
        out.write("nameserver 127.0.0.1\n")
    subprocess.run(["mount", "--bind", resolv, "/etc/resolv.conf"], check=True)
    log_path = os.path.join(work, "queries")
    open(log_path, "w", encoding="utf-8").close()
    SilentNameServer(log_path)
    environment = dict(os.environ)
    environment["VELUTRIN_TEST_NAME_QUERIES"] = log_path
    return subprocess.run(command, env=environment, check=False).returncode


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    if os.environ.get(INSIDE) == "1":
        return inside(sys.argv[1:])
    environment = dict(os.environ)
    environment[INSIDE] = "1"
    # --map-root-user: root of the namespaces, so the loopback can be brought
    # up, port 53 bound and the mount made, without any right outside them.
    return subprocess.run(["unshare", "--user", "--map-root-user", "--net", "--mount", "--fork",
                           sys.executable, os.path.abspath(__file__)] + sys.argv[1:],
                          env=environment, check=False).returncode


if __name__ == "__main__":
    sys.exit(main())
