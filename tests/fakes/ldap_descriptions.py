"""A loopback LDAP server that sends one attribute as several descriptions of the same name in
one entry, as some servers do ("mail" and "MAIL"), which slapd merges before it answers. It takes
any bind, answers a base search of its base entry with that entry and every other search with no
entry. With "pages", its root DSE lists the paged results control, and it answers every other
search as one ended at its size limit, or, asked in pages, as a page that holds no entry but
names a next one, without end. Run as a program it
prints its port on the first line of standard output and serves, one forked child per
connection, until killed:

    ldap_descriptions.py BASE_DN [pages]
"""
import os
import signal
import socket
import sys


def length(n):
    if n < 0x80:
        return bytes([n])
    body = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(body)]) + body


def tlv(tag, body):
    return bytes([tag]) + length(len(body)) + body


def octets(text):
    return tlv(0x04, text.encode())


def result(tag, code=0):
    return tlv(tag, tlv(0x0A, bytes([code])) + octets("") + octets(""))


def message(ident, op, controls=b""):
    return tlv(0x30, tlv(0x02, ident) + op + controls)


PAGED_RESULTS = "1.2.840.113556.1.4.319"


def root_dse():
    return tlv(0x64, octets("") + tlv(0x30, tlv(0x30, octets("supportedControl") + tlv(0x31, octets(PAGED_RESULTS)))))


def next_page():
    """The paged results control of a page after which another comes."""
    value = tlv(0x30, tlv(0x02, b"\x00") + octets("more"))
    return tlv(0xA0, tlv(0x30, octets(PAGED_RESULTS) + tlv(0x04, value)))


def read_element(conn, buffer):
    """One whole BER element from the connection: (tag, body), or None at the end."""
    while True:
        if len(buffer) >= 2:
            first = buffer[1]
            if first < 0x80:
                size, head = first, 2
            else:
                count = first & 0x7F
                if len(buffer) < 2 + count:
                    size = None
                else:
                    size, head = int.from_bytes(buffer[2:2 + count], "big"), 2 + count
            if size is not None and len(buffer) >= head + size:
                element = bytes(buffer[head:head + size])
                del buffer[:head + size]
                return element
        chunk = conn.recv(65536)
        if not chunk:
            return None
        buffer.extend(chunk)


def parts(body):
    """The (tag, body) elements inside a constructed body."""
    out, at = [], 0
    while at < len(body):
        tag, first = body[at], body[at + 1]
        if first < 0x80:
            size, head = first, 2
        else:
            count = first & 0x7F
            size, head = int.from_bytes(body[at + 2:at + 2 + count], "big"), 2 + count
        out.append((tag, body[at + head:at + head + size]))
        at += head + size
    return out


def entry(base):
    attributes = [("objectClass", ["top", "organization"]), ("o", ["Example"]),
                  ("mail", ["a@example.org"]), ("MAIL", ["b@example.org", "a@example.org"]),
                  ("mail", ["c@example.org"])]
    listed = b"".join(tlv(0x30, octets(name) + tlv(0x31, b"".join(octets(v) for v in values)))
                      for name, values in attributes)
    return tlv(0x64, octets(base) + tlv(0x30, listed))


def serve(conn, base, pages):
    buffer = bytearray()
    while True:
        element = read_element(conn, buffer)
        if element is None:
            return
        fields = parts(element)
        (_, ident), (op, body) = fields[:2]
        controls = len(fields) > 2 and fields[2][0] == 0xA0
        if op == 0x60:  # bind
            conn.sendall(message(ident, result(0x61)))
        elif op == 0x63:  # search: base, then scope
            fields = parts(body)
            scope = fields[1][1]
            if fields[0][1].decode().lower() == base.lower() and scope == b"\x00":
                conn.sendall(message(ident, entry(base)))
            elif pages and fields[0][1] == b"" and scope == b"\x00":
                conn.sendall(message(ident, root_dse()))
            elif pages and controls:
                conn.sendall(message(ident, result(0x65), next_page()))
                continue
            elif pages:
                conn.sendall(message(ident, result(0x65, 4)))
                continue
            conn.sendall(message(ident, result(0x65)))
        elif op == 0x42:  # unbind
            return


def main(base, pages=False):
    signal.signal(signal.SIGCHLD, signal.SIG_IGN)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print(listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        if os.fork() == 0:
            listener.close()
            try:
                serve(conn, base, pages)
            finally:
                os._exit(0)
        conn.close()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:] == ["pages"])
