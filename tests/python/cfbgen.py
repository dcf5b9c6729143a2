"""A small compound-file (OLE2 structured storage) writer for the Word 97
and HWP 5 reader tests.

`compound_file({"WordDocument": b"...", "BodyText/Section0": b"..."})` gives
the bytes of a version 3 file (`version=4` for 4096-byte sectors) whose
streams below `cutoff` bytes live in the mini stream. `difat_sector=True`
lists the FAT sectors in a DIFAT sector instead of the header. Damage for
hostile cases: `fat_patch` {sector: next} rewrites FAT links, `entry_patch`
{entry index: {byte offset: u32}} rewrites directory entries (entry 0 is the
root, then the tree depth-first in name order).
"""
import struct

FREE, END, FATSECT, DIFSECT = 0xFFFFFFFF, 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFC
SIGNATURE = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"


class _Node:
    def __init__(self, name, data=None):
        self.name, self.data, self.children, self.start, self.size = name, data, {}, END, 0
        self.index = None


def _key(name):
    return (len(name), name.upper())


def _tree(streams):
    root = _Node("Root Entry")
    for path, data in streams.items():
        parts = path.strip("/").split("/")
        node = root
        for part in parts[:-1]:
            node = node.children.setdefault(part, _Node(part))
        node.children[parts[-1]] = _Node(parts[-1], data)
    return root


def compound_file(streams, version=3, cutoff=4096, difat_sector=False, fat_patch=None, entry_patch=None):
    shift = 9 if version == 3 else 12
    size = 1 << shift
    root = _tree(streams)
    order = []

    def number(node):
        node.index = len(order)
        order.append(node)
        for child in sorted(node.children.values(), key=lambda n: _key(n.name)):
            number(child)
    number(root)

    sectors = []   # sector payloads
    fat = []       # next-sector links

    def chain(data, fill_all=False):
        if not data and not fill_all:
            return END
        first = len(sectors)
        count = max(1, (len(data) + size - 1) // size)
        for i in range(count):
            sectors.append(data[i * size:(i + 1) * size].ljust(size, b"\0"))
            fat.append(first + i + 1 if i + 1 < count else END)
        return first

    mini, mini_fat = b"", []
    for node in order[1:]:
        if node.data is None:
            continue
        node.size = len(node.data)
        if node.size < cutoff:
            if node.size == 0:
                continue
            first = len(mini) // 64
            count = (node.size + 63) // 64
            mini += node.data.ljust(count * 64, b"\0")
            mini_fat += [first + i + 1 if i + 1 < count else END for i in range(count)]
            node.start = first
        else:
            node.start = chain(node.data)
    root.start, root.size = (chain(mini), len(mini)) if mini else (END, 0)
    mini_fat_start = chain(b"".join(struct.pack("<I", v) for v in mini_fat)) if mini_fat else END
    mini_fat_count = (len(mini_fat) * 4 + size - 1) // size

    def entry(node):
        name = node.name.encode("utf-16-le") + b"\0\0"
        kind = 5 if node is root else (1 if node.data is None else 2)
        kids = sorted(node.children.values(), key=lambda n: _key(n.name))
        child = kids[0].index if kids else FREE
        return (name.ljust(64, b"\0") + struct.pack("<HBB", len(name), kind, 1)
                + struct.pack("<III", FREE, FREE, child) + b"\0" * 36
                + struct.pack("<IQ", node.start, node.size))

    entries = [bytearray(entry(n)) for n in order]
    # Siblings form a right-leaning chain in name order.
    for node in order:
        kids = sorted(node.children.values(), key=lambda n: _key(n.name))
        for a, b in zip(kids, kids[1:]):
            struct.pack_into("<I", entries[a.index], 72, b.index)
    for index, fields in (entry_patch or {}).items():
        for offset, value in fields.items():
            struct.pack_into("<I", entries[index], offset, value)
    directory = b"".join(entries)
    directory += b"\0" * ((-len(directory)) % size)
    directory_start = chain(directory)

    per = size // 4

    def difat_needed(fats):
        listed = fats if difat_sector else max(0, fats - 109)
        return (listed + per - 2) // (per - 1) if listed else (1 if difat_sector else 0)

    fat_count = 0
    while (len(sectors) + fat_count + difat_needed(fat_count) + per - 1) // per > fat_count:
        fat_count += 1
    difat_count = difat_needed(fat_count)
    fat_ids = list(range(len(sectors), len(sectors) + fat_count))
    fat += [FATSECT] * fat_count
    difat_ids = list(range(len(sectors) + fat_count, len(sectors) + fat_count + difat_count))
    fat += [DIFSECT] * difat_count
    fat += [FREE] * (fat_count * per - len(fat))
    for index, value in (fat_patch or {}).items():
        fat[index] = value
    for i in range(fat_count):
        sectors.append(b"".join(struct.pack("<I", v) for v in fat[i * per:(i + 1) * per]))
    in_header = [] if difat_sector else fat_ids[:109]
    rest = fat_ids[len(in_header):]
    for k, sector in enumerate(difat_ids):
        ids = rest[k * (per - 1):(k + 1) * (per - 1)]
        ids += [FREE] * (per - 1 - len(ids))
        following = difat_ids[k + 1] if k + 1 < len(difat_ids) else END
        sectors.append(b"".join(struct.pack("<I", v) for v in ids) + struct.pack("<I", following))
    difat_id = difat_ids[0] if difat_ids else END
    header_difat = in_header + [FREE] * (109 - len(in_header))
    header = (SIGNATURE + b"\0" * 16 + struct.pack("<HHHHH", 0x3E, version, 0xFFFE, shift, 6) + b"\0" * 6
              + struct.pack("<IIIIIIIII", 0 if version == 3 else (len(directory) // size), fat_count,
                            directory_start, 0, cutoff, mini_fat_start, mini_fat_count, difat_id,
                            difat_count)
              + b"".join(struct.pack("<I", v) for v in header_difat))
    header = header.ljust(size, b"\0")
    return header + b"".join(sectors)


def sector_offset(index, version=3):
    """Where sector `index` begins in the file."""
    return (index + 1) << (9 if version == 3 else 12)


def property_set(props):
    """A property-set stream of one section; `props` is a list of (id, type, value bytes)."""
    section = b""
    body = b""
    offsets = []
    start = 8 + 8 * len(props)
    for pid, vtype, value in props:
        offsets.append((pid, start + len(body)))
        item = struct.pack("<I", vtype) + value
        item += b"\0" * ((-len(item)) % 4)
        body += item
    section = struct.pack("<II", 8 + 8 * len(props) + len(body), len(props))
    section += b"".join(struct.pack("<II", pid, off) for pid, off in offsets) + body
    head = struct.pack("<HHI", 0xFFFE, 0, 0x00020006) + b"\0" * 16 + struct.pack("<I", 1)
    head += b"\0" * 16 + struct.pack("<I", 48)
    return head + section


def lpstr(data):
    return struct.pack("<I", len(data) + 1) + data + b"\0"


def lpwstr(text):
    raw = text.encode("utf-16-le") + b"\0\0"
    return struct.pack("<I", len(raw) // 2) + raw


def i2(value):
    return struct.pack("<HH", value, 0)
