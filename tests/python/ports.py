"""Ports for the servers the tests start on 127.0.0.1.

A port the kernel hands out for a bind to port 0 comes from the ephemeral range, the one every
outgoing connection of every test also takes its local port from: in the seconds between asking
for a free port and a server binding it (a JVM emulator takes several), another test's client or
server may take it, and the server then ends at start. The ports here lie below that range, and
each pytest worker has a block of them of its own, so neither can happen; a port still in use
(a server of an earlier test that has not let go, a service of the machine) is passed over.
"""

import os
import re
import socket

_LOWEST = 10000
_WORKERS = 64


def _ephemeral_start():
    try:
        with open("/proc/sys/net/ipv4/ip_local_port_range", encoding="ascii") as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 32768


def _block():
    top = max(_ephemeral_start(), _LOWEST + 2 * _WORKERS)
    size = (top - _LOWEST) // _WORKERS
    match = re.fullmatch(r"gw(\d+)", os.environ.get("PYTEST_XDIST_WORKER", ""))
    worker = int(match.group(1)) % _WORKERS if match else _WORKERS - 1
    return _LOWEST + worker * size, size


_FIRST, _SIZE = _block()
# A process the worker starts (a script run as a child) may ask for ports of its own while the
# worker's server is starting: it begins elsewhere in the block.
_next = (os.getpid() * 37) % _SIZE


def free_port():
    """A port of 127.0.0.1 that nothing holds now and that no other worker is handed."""
    global _next
    for _ in range(_SIZE):
        port = _FIRST + _next
        _next = (_next + 1) % _SIZE
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
        return port
    raise RuntimeError("no free port in %d-%d" % (_FIRST, _FIRST + _SIZE - 1))
