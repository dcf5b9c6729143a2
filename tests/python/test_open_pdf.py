# PDF files through `open`: the object tree of the hand-written fixture, and
# hostile files that must end in a ValueError or a sound tree.
import struct
import zlib

import pytest

import _tolvo
from conftest import FIXTURES

PDF = str(FIXTURES / "pdf" / "objects.pdf")


@pytest.mark.parametrize("query, values", [
    ("/objects/*::id", [f"{n} 0" for n in range(1, 12)]),
    ("/objects/Catalog::id", ["1 0"]),
    ("/objects/Page::Type", ["Page", "Page"]),
    ("/objects/Page/MediaBox/item::", [0, 0, 612, 792, 0, 0, 595.5, 842]),
    ("/objects/Page::UserUnit", [None, 0.1]),
    ("/objects/Font::Encoding", ["WinAnsiEncoding"]),
    ("/objects/object::Title", [None, "Hi", None, None, None, None]),
    ("/objects/object::Author", [None, "\u00e9", None, None, None, None]),
    ("/objects/object::Big", [None, None, None, 123456789.0, None, None]),
    ("/objects/object::", [None, None, 36, None, None, None]),
    ("/trailer/ID/item::", ["\x01#Eg\x89\xab\xcd\xef\x01#Eg\x89\xab\xcd\xef"] * 2),
])
def test_object_tree(query, values):
    doc = _tolvo.open(PDF)
    assert doc.format == "pdf"
    assert doc.values(query) == values


def test_names_of_the_objects():
    assert _tolvo.open(PDF).nodes("/objects/*") == ["/objects/" + n for n in (
        ["Catalog", "Pages", "Page", "Page", "Font"] + ["object"] * 6)]


def test_the_trailer_root_link_reaches_the_catalog():
    doc = _tolvo.open(PDF)
    assert doc.values("/trailer->Root::id") == ["1 0"]
    assert doc.values("/trailer->Root->Pages->Kids::id") == ["3 0", "4 0"]
    assert doc.values("/objects/Page<-Kids::id") == ["2 0"]


def xref_stream_pdf(objects, compressed):
    """A PDF whose cross-reference stream places `compressed` (number, stream, index) in object streams."""
    out = bytearray(b"%PDF-1.5\n")
    offsets = {}
    for number, body in objects:
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    size = max([n for n, _ in objects] + [n for n, _, _ in compressed]) + 2
    offsets[size - 1] = len(out)
    where = {n: (s, i) for n, s, i in compressed}
    rows = b"".join(struct.pack(">BIH", 1, offsets[n], 0) if n in offsets else
                    struct.pack(">BIH", 2, *where[n]) if n in where else struct.pack(">BIH", 0, 0, 0)
                    for n in range(size))
    out += (b"%d 0 obj\n<< /Type /XRef /Size %d /W [1 4 2] /Root 4 0 R /Length %d >>\nstream\n"
            % (size - 1, size, len(rows)) + rows + b"\nendstream\nendobj\n")
    out += b"startxref\n%d\n%%%%EOF\n" % offsets[size - 1]
    return bytes(out)


def object_stream(decoded_size):
    packer = zlib.compressobj(1)
    head = b"2 0 3 5 <<>> 7 "
    data = packer.compress(head) + packer.compress(b" " * (decoded_size - len(head))) + packer.flush()
    return b"<< /Type /ObjStm /N 2 /First 8 /Filter /FlateDecode /Length %d >>\nstream\n" % len(data) + data + \
        b"\nendstream"


def table_pdf(body, trailer=b"/Root 1 0 R"):
    out = b"%PDF-1.4\n1 0 obj\n" + body + b"\nendobj\n"
    xref = len(out)
    return out + (b"xref\n0 2\n0000000000 65535 f \n0000000009 00000 n \ntrailer\n<< /Size 2 " + trailer +
                  b" >>\nstartxref\n%d\n%%%%EOF\n" % xref)


def test_an_object_stream_within_the_limit_is_read(tmp_path):
    path = tmp_path / "small.pdf"
    path.write_bytes(xref_stream_pdf([(1, object_stream(1 << 20)), (4, b"<< /Type /Catalog /Pages 2 0 R >>")],
                                     [(2, 1, 0), (3, 1, 1)]))
    doc = _tolvo.open(str(path))
    assert doc.values("/objects/*::id") == ["1 0", "2 0", "3 0", "4 0", "5 0"]
    assert doc.values("/objects/object::") == [None, 7]


def test_a_self_referring_object_is_one_link(tmp_path):
    path = tmp_path / "self.pdf"
    path.write_bytes(table_pdf(b"<< /Type /Catalog /Me 1 0 R >>"))
    assert _tolvo.open(str(path)).values("/objects/Catalog->Me->Me::id") == ["1 0"]


def prev_cycle():
    head = b"%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n"
    first = len(head)
    section = b"xref\n0 2\n0000000000 65535 f \n0000000009 00000 n \ntrailer\n<< /Size 2 /Root 1 0 R /Prev %d >>\n"
    body = head + section % first
    return body + b"startxref\n%d\n%%%%EOF\n" % first


# Each ends in a refusal whose message ends as given, or in the tree whose
# object ids are given. The files are made when their case runs.
@pytest.mark.parametrize("label, data, outcome", [
    ("not a PDF", lambda: b"hello", "unable to find trailer dictionary while recovering damaged file"),
    ("empty", lambda: b"", "unable to find trailer dictionary while recovering damaged file"),
    ("truncated", lambda: table_pdf(b"<< /Type /Catalog >>")[:40],
     "unable to find trailer dictionary while recovering damaged file"),
    ("an object stream past 256 MiB", lambda: xref_stream_pdf(
        [(1, object_stream(268435456 + 1024)), (4, b"<< /Type /Catalog >>")], [(2, 1, 0), (3, 1, 1)]),
     "object stream 1 0 decodes to more than 268435456 bytes"),
    ("a /Prev cycle", prev_cycle, ["1 0"]),
    ("200,000 nested arrays", lambda: table_pdf(b"[" * 200_000 + b"]" * 200_000), ["1 0"]),
])
def test_hostile_files(tmp_path, capfd, label, data, outcome):
    path = tmp_path / "hostile.pdf"
    path.write_bytes(data())
    if isinstance(outcome, str):
        with pytest.raises(ValueError) as raised:
            _tolvo.open(str(path))
        assert str(raised.value).startswith(f"reading {path} as PDF: not a PDF: ")
        assert str(raised.value).endswith(outcome)
    else:
        assert _tolvo.open(str(path)).values("/objects/*::id") == outcome
    assert capfd.readouterr().err == ""
