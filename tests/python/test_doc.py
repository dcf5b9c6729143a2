"""Word 97 documents read through text: — the streams built byte by byte
inside compound files made by cfbgen."""
import struct

import pytest

import _tolvo
import cfbgen as c
from memory_limit import open_limited

TEXT_AT = 0x600  # where the text begins in the WordDocument stream


def fib(lid=0x0409, which=1, ccp_text=0, ccp_ftn=0, fields=()):
    data = bytearray(TEXT_AT)
    struct.pack_into("<HHHH", data, 0, 0xA5EC, 0xC1, 0, lid)
    struct.pack_into("<H", data, 10, 0x0200 if which else 0)
    struct.pack_into("<II", data, 76, ccp_text, ccp_ftn)
    for offset, value in fields:
        struct.pack_into("<I", data, offset, value)
    return data


def word(pieces, ccp_text=None, ccp_ftn=0, lid=0x0409, which=1, bounds=None, refs=None,
         tables=None, summary=None, prc=b"", **layout):
    """A Word 97 file: `pieces` are str (UTF-16 pieces) or bytes (compressed ones)."""
    text, cps, pcds = b"", [0], b""
    for piece in pieces:
        at = TEXT_AT + len(text)
        if isinstance(piece, bytes):
            fc, count, raw = (2 * at) | 0x40000000, len(piece), piece
        else:
            raw = piece.encode("utf-16-le", "surrogatepass")
            fc, count = at, len(raw) // 2
        text += raw
        cps.append(cps[-1] + count)
        pcds += struct.pack("<HIH", 0, fc, 0)
    plc = b"".join(struct.pack("<I", cp) for cp in cps) + pcds
    clx = prc + b"\x02" + struct.pack("<I", len(plc)) + plc
    table = clx
    fields = [(418, 0), (422, len(clx))]
    if bounds is not None:
        fields += [(178, len(table)), (182, 4 * len(bounds))]
        table += b"".join(struct.pack("<I", b) for b in bounds)
    if refs is not None:
        plcf = b"".join(struct.pack("<I", r) for r in refs + [refs[-1] + 1]) + b"\1\0" * len(refs)
        fields += [(170, len(table)), (174, len(plcf))]
        table += plcf
    total = cps[-1]
    stream = bytes(fib(lid, which, total if ccp_text is None else ccp_text, ccp_ftn, fields)) + text
    streams = {"WordDocument": stream}
    for name in (tables if tables is not None else (["1Table"] if which else ["0Table"])):
        streams[name] = table
    if summary is not None:
        streams["\x05SummaryInformation"] = summary
    return c.compound_file(streams, **layout)


def read(tmp_path, data, name="d.doc"):
    (tmp_path / name).write_bytes(data)
    return _tolvo.open(f"text:{tmp_path / name}")


def failure(tmp_path, data):
    (tmp_path / "bad.doc").write_bytes(data)
    with pytest.raises(ValueError) as raised:
        _tolvo.open(f"text:{tmp_path / 'bad.doc'}")
    return str(raised.value)


def test_fields_controls_and_both_piece_kinds(tmp_path):
    link = "\x13HYPERLINK \"http://x.org\"\x14the site\x15"
    xe = "\x13XE \"term\"\x15"
    body = [f"See {link} now{xe}.\r", b"tab\there\x0bline\x0cjoined\r", "a\x1eb  \t c\r",
            "cell one\x07cell two\x07\x07\r"]
    doc = read(tmp_path, word(body))
    assert doc.values("/paragraph::text") == ["See the site now.", "tab here linejoined", "a-b c",
                                              "cell one", "cell two"]


@pytest.mark.parametrize("lid, byte, expected", [
    (0x0409, b"\xe9", "\u00e9"),
    (0x0419, b"\xe8", "\u0438"),
    (0x041A, b"\xe8", "\u010d"),   # Croatian is written in Latin letters
    (0x081A, b"\xe8", "\u010d"),
    (0x0443, b"\xfd", "\u0131"),   # Uzbek Latin: the Turkish page
    (0x0446, b"\xe8", "\u00e8"),   # Punjabi has no 8-bit page of its own
    (0x0419, b"\x93", "\u201c"),   # the compressed-text table wins over the page
    (0x0411, b"\xb1", "\uff71"),
])
def test_compressed_text_follows_the_language(tmp_path, lid, byte, expected):
    doc = read(tmp_path, word([b"x" + byte + b"\r"], lid=lid))
    assert doc.values("/paragraph::text") == ["x" + expected]


def test_a_lone_surrogate_becomes_a_replacement(tmp_path):
    doc = read(tmp_path, word(["a\ud800b\r", "\U0001F600\r"]))
    assert doc.values("/paragraph::text") == ["a\ufffdb", "\U0001F600"]


def test_footnotes_pair_with_their_marks(tmp_path):
    main = "Hello\x02 world\r\x02\rNext\x02\r"
    notes = "first note\rsecond\r\r"
    data = word([main, notes], ccp_text=len(main), ccp_ftn=len(notes), bounds=[0, 11, 18, 19])
    doc = read(tmp_path, data)
    assert doc.values("/paragraph::text") == ["Hello world", "Next"]
    assert doc.values("/paragraph/footnote::::at") == [5, 0, 4]
    assert doc.values("/paragraph/footnote::onym") == ["1", "2", "3"]
    # the last range holds only the final paragraph mark: a note without text
    assert doc.values("/footnote::onym") == ["1", "2", "3"]
    assert doc.values("/footnote::text") == ["first note", "second", ""]
    assert doc.values("/paragraph/footnote::::resolved") == [True, True, True]


def test_custom_marks_keep_later_pairs(tmp_path):
    # the second footnote has a custom mark "*": no 0x02 stands for it
    main = "A\x02 b* c\x02\r"
    notes = "one\rtwo\rthree\r"
    data = word([main, notes], ccp_text=len(main), ccp_ftn=len(notes), bounds=[0, 4, 8, 14], refs=[1, 4, 7])
    doc = read(tmp_path, data)
    assert doc.values("/paragraph::text") == ["A b* c"]
    assert doc.values("/paragraph/footnote::onym") == ["1", "2", "3"]
    assert doc.values("/paragraph/footnote::::at") == [1, 3, 6]
    assert doc.values("/footnote::onym") == ["1", "2", "3"]
    assert doc.values("/footnote::text") == ["one", "two", "three"]


def test_one_footnote_range_without_bounds(tmp_path):
    main = "x\x02\r"
    notes = "a\rb\r"
    doc = read(tmp_path, word([main, notes], ccp_text=len(main), ccp_ftn=len(notes)))
    assert doc.values("/footnote::text") == ["a\nb"]
    assert doc.values("/paragraph/footnote::::resolved") == [True]


def test_main_text_longer_than_the_characters(tmp_path):
    doc = read(tmp_path, word(["only\r"], ccp_text=1000, ccp_ftn=50))
    assert doc.values("/paragraph::text") == ["only"]
    assert doc.nodes("/footnote") == []


@pytest.mark.parametrize("layout", [
    {"version": 4},
    {"difat_sector": True},
    {"cutoff": 0},          # every stream in regular sectors, no mini stream
    {"version": 4, "cutoff": 100000},  # every stream in the mini stream
])
def test_compound_file_layouts(tmp_path, layout):
    long = "long paragraph " * 400 + "\r"
    summary = c.property_set([(2, 0x1F, c.lpwstr("T"))])
    doc = read(tmp_path, word(["short\r", long], summary=summary, **layout))
    assert doc.values("/paragraph::text") == ["short", long.strip()]
    assert doc.values("::::title") == ["T"]


def test_a_fat_longer_than_the_header_lists(tmp_path):
    # 7.5 MB of text needs more FAT sectors than the header's 109: the rest come from DIFAT sectors
    text = ("word " * 200 + "\r") * 7500
    doc = read(tmp_path, word([text.encode()]))
    texts = doc.values("/paragraph::text")
    assert len(texts) == 7500 and texts[-1] == ("word " * 200).strip()


def test_the_table_stream_falls_back_and_prc_is_passed(tmp_path):
    doc = read(tmp_path, word(["x\r"], which=1, tables=["0Table"], prc=b"\x01\x02\x00ab"))
    assert doc.values("/paragraph::text") == ["x"]
    assert read(tmp_path, word([]), name="empty.doc").nodes("//*") == []


def test_summary_information(tmp_path):
    summary = c.property_set([
        (1, 2, c.i2(1251)),
        (2, 0x1E, c.lpstr("\u041e\u0442\u0447\u0451\u0442".encode("cp1251"))),
        (2, 0x1E, c.lpstr(" Second\t title ".encode("cp1251"))),
        (4, 0x1F, c.lpwstr("Ann")),
        (5, 0x1E, c.lpstr(b"alpha; beta,gamma")),
        (6, 0x1E, c.lpstr(b"")),
        (3, 0x1E, c.lpstr(b"\xef\xbb\xbfcaf\xc3\xa9")),
    ])
    doc = read(tmp_path, word(["x\r"], summary=summary))
    assert doc.values("::::title") == [["\u041e\u0442\u0447\u0451\u0442", "Second title"]]
    assert doc.values("::title") == ["Second title"]
    assert doc.values("::::author") == ["Ann"]
    assert doc.values("::author") == ["Ann"]
    assert doc.values("::::keywords") == ["alpha; beta,gamma"]
    assert doc.values("::::subject") == ["caf\u00e9"]
    assert doc.values("::::description") == [None]


@pytest.mark.parametrize("code_page, raw, title", [
    (932, "\u00e9t\u00e9".encode("cp1252"), "\u00e9t\u00e9"),  # no such label: the document's page
    (1200, "wide title".encode("utf-16-le"), "wide title"),
])
def test_summary_code_pages(tmp_path, code_page, raw, title):
    summary = c.property_set([(1, 2, c.i2(code_page)), (2, 0x1E, struct.pack("<I", len(raw) + 2) + raw + b"\0\0")])
    assert read(tmp_path, word(["x\r"], summary=summary)).values("::::title") == [title]


def test_more_than_64_properties(tmp_path):
    props = [(5, 0x1E, c.lpstr(f"k{i}".encode())) for i in range(70)]
    doc = read(tmp_path, word(["x\r"], summary=c.property_set(props)))
    assert len(doc.values("::::keywords")[0]) == 64


@pytest.mark.parametrize("data, message", [
    (c.SIGNATURE + b"junk" * 10, "as Word 97: not an OLE2 compound file: "),
    (c.compound_file({"Workbook": b"\0" * 10}), "as Word 97: no WordDocument stream \u2014 not a Word document"),
    (c.compound_file({"WordDocument": b"\xec"}), "as Word 97: the FIB is not Word's (ident 0x0)"),
    (c.compound_file({"WordDocument": b"\xdc\xa5" + b"\0" * 20}), "as Word 97: the FIB is not Word's (ident 0xa5dc)"),
    (word(["x"], tables=[]), "as Word 97: the table stream 1Table is missing"),
    (c.compound_file({"WordDocument": bytes(fib()), "1Table": b""}), "as Word 97: the piece table is malformed: no Pcdt"),
    (c.compound_file({"WordDocument": bytes(fib(fields=[(418, 0), (422, 4)])), "1Table": b"\x01\x00\x00\x00"}),
     "as Word 97: the piece table is malformed: no Pcdt"),
    (c.compound_file({"WordDocument": bytes(fib(fields=[(418, 0), (422, 20)])), "1Table": b"\x02" + struct.pack("<I", 15) + b"\0" * 15}),
     "as Word 97: the piece table is malformed: PlcPcd size"),
    (c.compound_file({"WordDocument": bytes(fib(fields=[(418, 0xFFFFFFF0), (422, 0x20)])), "1Table": b"\0"}),
     "as Word 97: the piece table is malformed: CLX out of range"),
], ids=["junk", "no-word-document", "short-fib", "foreign-ident", "no-table", "empty-clx", "only-prc",
        "plcpcd-size", "clx-range"])
def test_errors(tmp_path, data, message):
    assert message in failure(tmp_path, data)


def test_hostile_containers_fail_cleanly_under_a_memory_limit(tmp_path):
    # a WordDocument stream of regular sectors 0 to 14, and no table stream
    stream = {"WordDocument": bytes(fib()) + b"\0" * 6002}
    cases = {
        "fat_loop.doc": c.compound_file(stream, fat_patch={5: 0}),
        "past_end.doc": c.compound_file(stream, fat_patch={5: 99999}),
        # entry 3 (WordDocument) names entry 1 (A), its first sibling, as its left
        "dir_loop.doc": c.compound_file({**stream, "1Table": b"", "A": b"a"}, entry_patch={3: {68: 1}}),
        "huge.doc": c.compound_file(stream, entry_patch={1: {120: 0xFFFFFFFF}}),
        "dir_past_end.doc": c.compound_file(stream, entry_patch={0: {76: 5000}}),
    }
    lines = open_limited(tmp_path, cases, count=True)
    assert lines[0].endswith("as Word 97: no WordDocument stream \u2014 not a Word document")
    assert lines[1].endswith("as Word 97: no WordDocument stream \u2014 not a Word document")
    assert lines[2].endswith("as Word 97: the piece table is malformed: no Pcdt")
    assert lines[3].endswith("as Word 97: the table stream 1Table is missing")
    assert lines[4].endswith("as Word 97: no WordDocument stream \u2014 not a Word document")
