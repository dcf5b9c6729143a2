"""Writers of small archives the standard library cannot make: zip entries with any method,
name bytes and declared sizes, stored RAR 4 and RAR 5 files, and uncompressed compiled help files."""
import struct
import zlib


def zip_bytes(entries):
    """entries: dicts with name (bytes), data (stored bytes), method (default 0), and optional
    size, crc, flags and zip64_size overriding what the data gives."""
    local = b""
    central = b""
    for e in entries:
        data = e["data"]
        crc = e.get("crc", zlib.crc32(e.get("plain", data)))
        size = e.get("size", len(e.get("plain", data)))
        extra = b""
        size32 = size
        if "zip64_size" in e:
            size32 = 0xFFFFFFFF
            extra = struct.pack("<HHQ", 1, 8, e["zip64_size"])
        head = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, e.get("flags", 0), e.get("method", 0), 0, 0x21,
                           crc, len(data), size32, len(e["name"]), len(extra))
        offset = len(local)
        local += head + e["name"] + extra + data
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, e.get("flags", 0), e.get("method", 0), 0,
                               0x21, crc, len(data), size32, len(e["name"]), len(extra), 0, 0, 0, 0,
                               offset) + e["name"] + extra
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), len(local), 0)
    return local + central + end


def _rar_block(kind, flags, body):
    head = struct.pack("<BHH", kind, flags, 7 + len(body)) + body
    return struct.pack("<H", zlib.crc32(head) & 0xFFFF) + head


def rar4_stored(entries, encrypted=()):
    """entries: (name bytes, data bytes or None for a directory); the names in `encrypted` are
    flagged as encrypted with a password."""
    out = b"Rar!\x1a\x07\x00" + _rar_block(0x73, 0, b"\x00" * 6)
    for name, data in entries:
        is_dir = data is None
        data = data or b""
        flags = 0x8000 | (0xE0 if is_dir else 0) | (0x04 if name in encrypted else 0)
        body = struct.pack("<IIBIIBBHI", len(data), len(data), 2, zlib.crc32(data), 0x5A8E3C60, 20, 0x30,
                           len(name), 0x10 if is_dir else 0x20) + name
        out += _rar_block(0x74, flags, body) + data
    return out + _rar_block(0x7B, 0x4000, b"")


def _vint(n):
    out = b""
    while True:
        low = n & 0x7F
        n >>= 7
        out += bytes([low | (0x80 if n else 0)])
        if not n:
            return out


def _rar5_header(kind, flags, fields, extra=b"", data_size=None):
    body = _vint(kind) + _vint(flags | (1 if extra else 0) | (2 if data_size is not None else 0))
    if extra:
        body += _vint(len(extra))
    if data_size is not None:
        body += _vint(data_size)
    body += fields + extra
    sized = _vint(len(body)) + body
    return struct.pack("<I", zlib.crc32(sized)) + sized


def rar5_stored(entries, encrypted=()):
    """entries: (name bytes, data bytes), stored; the names in `encrypted` carry the AES-256
    encryption record with a password (their data is kept as given)."""
    out = b"Rar!\x1a\x07\x01\x00" + _rar5_header(1, 0, _vint(0))
    for name, data in entries:
        extra = b""
        if name in encrypted:
            record = _vint(1) + _vint(0) + _vint(0) + bytes([15]) + bytes(range(16)) + bytes(range(16, 32))
            extra = _vint(len(record)) + record
        fields = (_vint(0x04) + _vint(len(data)) + _vint(0x20) + struct.pack("<I", zlib.crc32(data)) + _vint(0)
                  + _vint(0) + _vint(len(name)) + name)
        out += _rar5_header(2, 0, fields, extra, len(data)) + data
    return out + _rar5_header(5, 0, _vint(0))


def _encint(n):
    groups = [n & 0x7F]
    n >>= 7
    while n:
        groups.append(0x80 | (n & 0x7F))
        n >>= 7
    return bytes(reversed(groups))


def chm_uncompressed(files, lcid=None):
    """files: (path beginning with "/", bytes), stored in the uncompressed section. With an
    LCID, a /#SYSTEM object carries it in its record 4."""
    objects = list(files)
    if lcid is not None:
        objects.append(("/#SYSTEM", struct.pack("<I", 3) + struct.pack("<HH", 4, 4) + struct.pack("<I", lcid)))
    objects.sort(key=lambda o: o[0].lower())
    content = b""
    entries = b""
    for path, data in objects:
        name = path.encode()
        entries += _encint(len(name)) + name + _encint(0) + _encint(len(content)) + _encint(len(data))
        content += data
    chunk_size = 0x1000
    free = chunk_size - 20 - len(entries)
    chunk = b"PMGL" + struct.pack("<IIii", free, 0, -1, -1) + entries
    chunk += b"\x00" * (chunk_size - len(chunk) - 2) + struct.pack("<H", len(objects))
    guid_dir = bytes.fromhex("6a92025d2e21d0119df900a0c922e6ec")
    itsp = b"ITSP" + struct.pack("<iiiIiiiiiiiI", 1, 0x54, 10, chunk_size, 2, 1, -1, 0, 0, -1, 1, 0x409)
    itsp += guid_dir + struct.pack("<iiii", 0x54, -1, -1, -1)
    header_size = 0x60
    section0 = header_size
    directory = section0 + 0x18
    content_offset = directory + len(itsp) + len(chunk)
    total = content_offset + len(content)
    guid1 = bytes.fromhex("10fd017caa7bd0119e0c00a0c922e6ec")
    guid2 = bytes.fromhex("11fd017caa7bd0119e0c00a0c922e6ec")
    itsf = b"ITSF" + struct.pack("<iiiII", 3, header_size, 1, 0, 0x409) + guid1 + guid2
    itsf += struct.pack("<QQQQQ", section0, 0x18, directory, len(itsp) + len(chunk), content_offset)
    hs0 = struct.pack("<IIQII", 0x1FE, 0, total, 0, 0)
    return itsf + hs0 + itsp + chunk + content
