"""Times Tolvo's Word 97 reader against olefile (Debian's python3-olefile)
with the piece table decoded in Python, on one generated .doc whose
WordDocument stream holds about 100 MB (or the MB given) of 8-bit text, in
the same run.

Each side runs in a child process of its own, which reads the compound
file, decodes the pieces and gathers every non-empty paragraph; the
child's wall time and peak RSS are reported, with the throughput in MB of
the WordDocument stream per second.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/doc_read_bench.py [MB]
It is a benchmark, not a test: it prints the figures and the ratios.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python"))

import cfbgen  # noqa: E402
import office_read  # noqa: E402

TEXT_AT = 0x600
PARAGRAPH = "Paragraph {i} of the bench, with a second clause and more text \u201cquoted\u201d.\r"

SIDES = {
    "tolvo": """
import _tolvo
doc = _tolvo.open("text:" + PATH)
print(len(doc.values("/paragraph::text")))
""",
    "olefile": """
import struct
import olefile
ole = olefile.OleFileIO(PATH)
word = ole.openstream("WordDocument").read()
table = ole.openstream("1Table" if struct.unpack_from("<H", word, 10)[0] & 0x200 else "0Table").read()
fc_clx, lcb_clx = struct.unpack_from("<II", word, 418)
clx = table[fc_clx:fc_clx + lcb_clx]
lcb = struct.unpack_from("<I", clx, 1)[0]
plc = clx[5:5 + lcb]
n = (lcb - 4) // 12
cps = struct.unpack_from(f"<{n + 1}I", plc)
parts = []
for i in range(n):
    fc = struct.unpack_from("<I", plc, 4 * (n + 1) + 8 * i + 2)[0]
    count = cps[i + 1] - cps[i]
    if fc & 0x40000000:
        start = (fc & 0x3FFFFFFF) // 2
        parts.append(word[start:start + count].decode("cp1252", "replace"))
    else:
        start = fc & 0x3FFFFFFF
        parts.append(word[start:start + 2 * count].decode("utf-16-le", "replace"))
text = "".join(parts)
print(sum(1 for p in text.split("\\r") if " ".join(p.split())))
""",
}


def generate(path, megabytes):
    target = megabytes * 1_000_000
    pieces, size, i = [], 0, 0
    while size < target:
        piece = PARAGRAPH.format(i=i).encode("cp1252")
        pieces.append(piece)
        size += len(piece)
        i += 1
    text = b"".join(pieces)
    plc = struct.pack("<II", 0, len(text)) + struct.pack("<HIH", 0, (2 * TEXT_AT) | 0x40000000, 0)
    clx = b"\x02" + struct.pack("<I", len(plc)) + plc
    fib = bytearray(TEXT_AT)
    struct.pack_into("<HHHH", fib, 0, 0xA5EC, 0xC1, 0, 0x0409)
    struct.pack_into("<H", fib, 10, 0x0200)
    struct.pack_into("<II", fib, 76, len(text), 0)
    struct.pack_into("<II", fib, 418, 0, len(clx))
    with open(path, "wb") as out:
        out.write(cfbgen.compound_file({"WordDocument": bytes(fib) + text, "1Table": clx}))
    return TEXT_AT + len(text), i


if __name__ == "__main__":
    office_read.main(SIDES, generate, "bench.doc", "WordDocument")
