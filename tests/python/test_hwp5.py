"""HWP 5 documents read through text: — record streams built here, inside
compound files made by cfbgen."""
import struct
import zlib

import pytest

import _tolvo
import cfbgen as c
from memory_limit import open_limited



def rec(tag, level, data=b"", extended=False):
    size = len(data)
    if size >= 0xFFF or extended:
        return struct.pack("<I", tag | (level << 10) | (0xFFF << 20)) + struct.pack("<I", size) + data
    return struct.pack("<I", tag | (level << 10) | (size << 20)) + data


def ctl(code, payload=b""):
    """An inline control of eight units (`payload` fills the seven after the code)."""
    return struct.pack("<H", code) + payload.ljust(14, b"\0")


def u(text):
    return text.encode("utf-16-le", "surrogatepass")


def para(level=0, shape=0, text=None, controls=()):
    out = rec(66, level, b"\0" * 8 + struct.pack("<H", shape) + b"\0" * 12)
    if text is not None:
        out += rec(67, level + 1, text if isinstance(text, bytes) else u(text))
    for control in controls:
        out += control(level + 1)
    return out


def control(ident, extra=b"", children=b""):
    return lambda level: rec(71, level, ident[::-1].encode() + extra) + children(level + 1) if callable(children) \
        else rec(71, level, ident[::-1].encode() + extra) + children


def hwp_string(text):
    raw = u(text)
    return struct.pack("<H", len(raw) // 2) + raw


def link(command):
    return control("%hlk", b"\0\0\0\0\0" + hwp_string(command))


def note(ident, *texts):
    return control(ident, children=lambda lv: rec(72, lv, b"\0" * 16) + b"".join(para(lv, text=t) for t in texts))


def cell(level, paragraphs, row=0, span=1, header=False, column=0):
    """A cell's list header: column and row address, then column and row span."""
    data = bytearray(16)
    data[2] = 0x80 if header else 0
    struct.pack_into("<HHHH", data, 8, column & 0xFFFF, row, span, 1)
    return rec(72, level, bytes(data)) + b"".join(paragraphs(level) if callable(paragraphs) else paragraphs)


def table(*cells, caption=()):
    """`cells`: (texts or a function of the level, row, span, header[, column]); without a column
    a cell stands after the cells before it in its row, as Hangul writes them. A caption's list
    comes before the table record."""
    def children(level):
        out = b""
        if caption:
            out += rec(72, level, bytes(16)) + b"".join(para(level, text=t) for t in caption)
        out += rec(77, level, b"\0" * 8)
        next_column = {}
        for body, row, span, header, *column in cells:
            at = column[0] if column else next_column.get(row, 0)
            next_column[row] = at + max(span, 1)
            parts = body if callable(body) else (lambda lv, b=body: [para(lv, text=t) for t in b])
            out += cell(level, parts, row, span, header, at)
        return out
    return control("tbl ", children=children)


def shape(head_kind=0, level=0, list_id=0):
    data = bytearray(40)
    struct.pack_into("<I", data, 0, (head_kind << 23) | (level << 25))
    struct.pack_into("<H", data, 30, list_id)
    return rec(25, 0, bytes(data))


def file_header(properties=0, size=256):
    return (b"HWP Document File".ljust(32, b"\0") + struct.pack("<II", 0x05000000, properties)).ljust(size, b"\0")


def deflate(data):
    z = zlib.compressobj(9, zlib.DEFLATED, -15)
    return z.compress(data) + z.flush()


def hwp(sections, doc_info=b"", compressed=False, properties=None, summary=None, header=None, raw=()):
    """`sections`: {number or name: record bytes}; `raw` names sections stored uncompressed."""
    pack = deflate if compressed else (lambda d: d)
    streams = {"FileHeader": header if header is not None else file_header(
        properties if properties is not None else (1 if compressed else 0))}
    if doc_info is not None:
        streams["DocInfo"] = pack(doc_info)
    for key, data in sections.items():
        name = key if isinstance(key, str) else f"Section{key}"
        streams["BodyText/" + name] = data if key in raw else pack(data)
    if summary is not None:
        streams["\x05HwpSummaryInformation"] = summary
    return c.compound_file(streams)


def read(tmp_path, data, name="d.hwp"):
    (tmp_path / name).write_bytes(data)
    return _tolvo.open(f"text:{tmp_path / name}")


def failure(tmp_path, data):
    (tmp_path / "bad.hwp").write_bytes(data)
    with pytest.raises(ValueError) as raised:
        _tolvo.open(f"text:{tmp_path / 'bad.hwp'}")
    return str(raised.value)


@pytest.mark.parametrize("units, expected", [
    (u("a") + ctl(9) + u("b"), "a b"),              # a tab: the model makes white space one blank
    (u("a\nb"), "a b"),
    (u("a") + struct.pack("<HH", 30, 31) + u("b"), "a b"),
    (u("a") + struct.pack("<H", 24) + u("b"), "a-b"),
    (u("a") + struct.pack("<HHHHH", 25, 26, 27, 28, 29) + u("b"), "ab"),
    (u("a") + ctl(11) + ctl(2) + ctl(21) + u("b") + struct.pack("<H", 13), "ab"),
    (u("a\ud800b"), "a\ufffdb"),
    (u("ab") + struct.pack("<HH", 9, 0), "ab"),     # a control cut by the record's end ends the text
])
def test_control_units(tmp_path, units, expected):
    doc = read(tmp_path, hwp({0: para(text=units)}))
    assert doc.values("/paragraph::text") == [expected]


def test_sections_in_number_order_and_size_escape(tmp_path):
    sections = {10: para(text="ten"), 2: para(text="two"), 0: para(text="zero"),
                "Section": para(text="bare"), "Section+": para(text="sign"), "Section-1": para(text="minus"),
                "SectionA": para(text="letter"), "Section4294967296": para(text="big"),
                "Section+3": para(text="plus three"), "Section03": para(text="zero three")}
    doc = read(tmp_path, hwp(sections))
    texts = doc.values("/paragraph::text")
    assert texts[:2] == ["zero", "two"] and texts[-1] == "ten"
    assert sorted(texts[2:4]) == ["plus three", "zero three"]
    assert len(texts) == 5
    escaped = rec(66, 0, b"\0" * 22, extended=True) + rec(67, 1, u("long"), extended=True)
    cut = escaped + struct.pack("<I", 66 | (0xFFF << 20)) + b"\0\0"
    assert read(tmp_path, hwp({0: cut}), "e.hwp").values("/paragraph::text") == ["long"]


def test_compressed_streams_and_a_section_stored_raw(tmp_path):
    info = shape(1, 0)
    doc = read(tmp_path, hwp({0: para(text="packed"), 1: para(text="raw", shape=9)}, doc_info=info,
                             compressed=True, raw={1}))
    assert doc.values("/section::title") == ["packed"]
    assert doc.values("/section/paragraph::text") == ["raw"]


def test_shapes_make_headings_and_lists(tmp_path):
    info = (rec(23, 0) + rec(23, 0) + shape(1, 1) + shape(2, 0, 2) + shape(2, 1, 2) + shape(3, 0, 1)
            + shape(0) + shape(2, 0, 9))
    body = (para(shape=0, text="Title") + para(shape=1, text="one") + para(shape=2, text="one.a")
            + para(shape=1, text="two") + para(shape=3, text="dot") + para(shape=4, text="plain")
            + para(shape=5, text="unknown numbering") + para(shape=77, text="no shape"))
    doc = read(tmp_path, hwp({0: body}, doc_info=info))
    assert doc.values("/section::::level") == [2]
    assert doc.values("/section::title") == ["Title"]
    assert doc.nodes("/section/*") == ["/section/ordered-list[1]", "/section/unordered-list",
                                       "/section/paragraph[1]", "/section/ordered-list[2]", "/section/paragraph[2]"]
    assert doc.values("/section/ordered-list[1]/ordered-item::text") == ["one\none.a", "two"]
    assert doc.values("/section/ordered-list[1]/ordered-item[1]/ordered-list/ordered-item::text") == ["one.a"]
    assert doc.values("/section/unordered-list/unordered-item::text") == ["dot"]
    assert doc.values("/section/paragraph::text") == ["plain", "no shape"]


def test_tables(tmp_path):
    grid = table((["H1"], 0, 1, True), (["H2"], 0, 1, True), (["a", "b"], 1, 3, False), (["c"], 3, 1, False))
    body = para(text="before") + para(text="", controls=[grid])
    doc = read(tmp_path, hwp({0: body}))
    # the header row leaves the body; row 2 is a gap; the span adds two empty cells
    assert doc.nodes("/ordered-list/ordered-item") == ["/ordered-list/ordered-item[1]", "/ordered-list/ordered-item[2]",
                                                       "/ordered-list/ordered-item[3]"]
    assert doc.nodes("/ordered-list/ordered-item[2]/*/*") == []
    assert doc.values("//unordered-item::text") == ["H1: a b", "H1: c"]
    assert doc.values("//unordered-item::title") == ["H1", "H1"]
    one_row = table((["x"], 0, 1, True), (["y"], 0, 1, True))
    single = read(tmp_path, hwp({0: para(text="", controls=[one_row])}), "one.hwp")
    assert single.values("//unordered-item::text") == ["x", "y"]
    assert single.values("//unordered-item::title") == [None, None]


@pytest.mark.parametrize("cells, rows", [
    # Hangul writes each cell's column address before its row address: two rows of two,
    # the last cell of two paragraphs.
    ([(["A0"], 0, 1, False), (["B0"], 0, 1, False), (["A1"], 1, 1, False), (["B10", "B11"], 1, 1, False)],
     [["A0", "B0"], ["A1", "B10 B11"]]),
    # a row of three columns: the column addresses run past the row count
    ([(["a"], 0, 1, False), (["b"], 0, 1, False), (["c"], 0, 1, False), (["d"], 1, 1, False)],
     [["a", "b", "c"], ["d"]]),
    # cells stand in the order of their column addresses (the empty cells of a span are left out)
    ([(["second"], 0, 1, False, 2), (["first"], 0, 2, False, 0), (["x"], 1, 1, False, 0)],
     [["first", "second"], ["x"]]),
])
def test_cells_stand_at_their_addresses(tmp_path, cells, rows):
    doc = read(tmp_path, hwp({0: para(text="", controls=[table(*cells)])}))
    got = [doc.values(f"{row}/*/*::text") for row in doc.nodes("/ordered-list/ordered-item")]
    assert got == rows


def test_a_cell_under_a_row_span_keeps_its_column_label(tmp_path):
    # the first column's cell spans two rows: the second row's cells stand in columns 1 and 2
    grid = table((["H1"], 0, 1, True), (["H2"], 0, 1, True), (["H3"], 0, 1, True),
                 (["A"], 1, 1, False), (["B"], 1, 1, False), (["C"], 1, 1, False),
                 (["E"], 2, 1, False, 1), (["F"], 2, 1, False, 2))
    doc = read(tmp_path, hwp({0: para(text="", controls=[grid])}))
    assert doc.values("//unordered-item::text") == ["H1: A", "H2: B", "H3: C", "H2: E", "H3: F"]


def test_notes_links_and_bookmarks(tmp_path):
    bookmark = control("bokm", children=lambda lv: rec(87, lv, b"\0" * 6 + struct.pack("<H", 1) + hwp_string("here")))
    field = ctl(3) + u("the site") + ctl(4)
    date = ctl(3) + u("today") + ctl(4)
    body = (para(text=u("Word \t") + ctl(9), controls=[note("fn  ", "first", "note"), note("en  ", "end")])
            + para(text=date + u(" ") + field,
                   controls=[control("%dte"), link("http://x.org/a\\:b;1;0;0;"), link("#mark;0"), bookmark]))
    doc = read(tmp_path, hwp({0: body}))
    assert doc.values("/paragraph[1]/footnote::onym") == ["n1"]
    assert doc.values("/paragraph[1]/footnote::::at") == [4]
    assert doc.values("/paragraph[1]/endnote::onym") == ["n2"]
    assert doc.values("/footnote::text") == ["first\nnote"]
    assert doc.values("/endnote::text") == ["end"]
    assert doc.values("//ref::target") == ["http://x.org/a\\:b", "#mark"]
    # the "#" target is internal: it resolves (here to no anchor), the address does not
    assert doc.values("//ref::::resolved") == [None, False]
    assert doc.values("//ref::text") == ["the site", ""]
    assert doc.values("//anchor::onym") == ["here"]


def test_headers_footers_and_other_controls_are_passed_over(tmp_path):
    inside = lambda lv: rec(72, lv, b"\0" * 16) + para(lv, text="hidden")
    body = para(text="shown", controls=[control("head", children=inside), control("foot", children=inside),
                                        control("ab", children=inside)])
    doc = read(tmp_path, hwp({0: body + para(text="next")}))
    assert doc.values("//*::text") == ["shown", "next"]


def component(level, *texts, inner=b""):
    """A shape component: a rectangle whose text box holds paragraphs of `texts`, or none without texts,
    and the components `inner` of a group."""
    box = rec(72, level + 1, b"\0" * 34) + b"".join(para(level + 1, text=t) for t in texts) if texts else b""
    return rec(76, level, b"\0" * 200) + box + inner + rec(80, level + 1, b"\0" * 33)


def drawing(*components):
    return control("gso ", b"\0" * 40, children=lambda lv: b"".join(c(lv) for c in components))


def test_text_boxes_of_drawings_follow_their_paragraph(tmp_path):
    box = drawing(lambda lv: component(lv, "Boxed one", "Boxed two"))
    picture = drawing(lambda lv: rec(76, lv, b"\0" * 200) + rec(85, lv + 1, b"\0" * 80))
    group = drawing(lambda lv: component(lv, inner=component(lv + 1, "left") + component(lv + 1, "right")))
    in_box = drawing(lambda lv: component(lv, "Outer"))
    linked = drawing(lambda lv: rec(76, lv, b"\0" * 200) + rec(72, lv + 1, b"\0" * 34)
                     + para(lv + 1, text=ctl(3) + u("site") + ctl(4), controls=[link("http://x.org;1")])
                     + para(lv + 1, text="noted", controls=[note("fn  ", "box note")]))
    body = (para(text="lead", controls=[box, picture]) + para(text="", controls=[group])
            + para(text="mid", controls=[in_box, linked]) + para(text="last"))
    doc = read(tmp_path, hwp({0: body}))
    assert doc.values("/paragraph::text") == ["lead", "Boxed one", "Boxed two", "left", "right", "mid", "Outer",
                                              "site", "noted", "last"]
    assert doc.values("//ref::target") == ["http://x.org"]
    assert doc.values("//ref::") == ["site"]
    assert doc.values("/paragraph/footnote::") == ["box note"]
    grid = table((lambda lv: [para(lv, text="cell", controls=[drawing(lambda l2: component(l2, "boxed"))])], 0, 1, False))
    cells = read(tmp_path, hwp({0: para(text="", controls=[grid])}), "cell.hwp")
    assert cells.values("//unordered-item::text") == ["cell boxed"]


@pytest.mark.parametrize("units, notes, at", [
    # the marker stands where the note's control character is in the text
    (u("alpha") + ctl(17) + u(" beta gamma"), 1, [5]),
    (u("alpha ") + ctl(17) + u("beta"), 1, [6]),
    (u("one") + ctl(17) + u(" two") + ctl(17) + u(" three"), 2, [3, 7]),
    (ctl(3) + u("field") + ctl(4) + ctl(17) + u(" after"), 1, [5]),
    # a text without the control puts the marker after the last word
    (u("Word \t") + ctl(9), 1, [4]),
    (u("a") + ctl(17) + u(" b"), 2, [1, 3]),
    # a control after a trailing blank, or before a leading one, stands inside the text
    (u("a note here ") + ctl(17), 1, [11]),
    (u("  lead") + ctl(17) + u(" on"), 1, [4]),
])
def test_note_markers_stand_at_their_control(tmp_path, units, notes, at):
    body = para(text=units, controls=[note("fn  ", f"note {i}") for i in range(notes)])
    doc = read(tmp_path, hwp({0: body}))
    assert doc.values("/paragraph/footnote::::at") == at
    assert doc.values("/footnote::text") == [f"note {i}" for i in range(notes)]


def test_a_callout_alone_stays_in_its_paragraph(tmp_path):
    # A note on a line of its own: the paragraph's text is the note's control alone.
    body = (para(text=ctl(17), controls=[note("fn  ", "one")]) + para(text="Text")
            + para(text=ctl(17), controls=[note("fn  ", "two")]))
    doc = read(tmp_path, hwp({0: body}))
    assert doc.values("/footnote @| count") == [2]
    assert doc.values("/footnote::text") == ["one", "two"]
    assert doc.values("/paragraph/footnote::::resolved") == [True, True]
    assert doc.values('/paragraph[::text = "Text"]/footnote @| count') == [0]


def test_a_table_in_a_cell_keeps_its_words(tmp_path):
    inner = table((["in one"], 0, 1, True), (["in two"], 0, 1, True), (["x", "y"], 1, 1, False))
    deeper = table((lambda lv: [para(lv, text="", controls=[table((["deepest"], 0, 1, False))])], 0, 1, False))
    grid = table((lambda lv: [para(lv, text="outer", controls=[inner]), para(lv, text="after")], 0, 1, False),
                 (lambda lv: [para(lv, text="", controls=[deeper])], 0, 1, False))
    doc = read(tmp_path, hwp({0: para(text="", controls=[grid])}))
    assert doc.values("//unordered-item::text") == ["outer in one in two x y after", "deepest"]


def test_a_caption_is_the_title_of_its_table(tmp_path):
    grid = table((["A0"], 0, 1, False), (["B0"], 0, 1, False), caption=["Table 1 ", "sizes"])
    doc = read(tmp_path, hwp({0: para(text="", controls=[grid])}))
    assert doc.values("//*<cell>::body") == ["A0", "B0"]
    assert doc.values("/*<tabula>::title") == ["Table 1 sizes"]


def test_a_note_in_a_cell_keeps_its_callout(tmp_path):
    grid = table((lambda lv: [para(lv, text="cell", controls=[note("fn  ", "in cell")])], 0, 1, False))
    doc = read(tmp_path, hwp({0: para(text="lead") + para(text="", controls=[grid])}))
    assert doc.values("/footnote::text") == ["in cell"]
    assert doc.values("/paragraph/footnote::::resolved") == [True]
    assert doc.values("/paragraph/footnote::onym") == ["n1"]


def test_summary_information(tmp_path):
    summary = c.property_set([(2, 0x1F, c.lpwstr(" Memo ")), (4, 0x1E, c.lpstr("\u00c5sa".encode())),
                              (5, 0x1F, c.lpwstr("a; b,a ,")), (3, 0x1F, c.lpwstr("   ")),
                              (6, 0x1F, c.lpwstr("notes"))])
    doc = read(tmp_path, hwp({0: para(text="x")}, summary=summary))
    assert doc.values("::::title") == ["Memo"]
    assert doc.values("::author") == ["\u00c5sa"]
    assert doc.values("::::creator") == ["\u00c5sa"]
    assert doc.values("::::keyword") == ["a; b,a ,"]
    assert doc.values("::description") == ["notes"]
    assert doc.values("::::subject") == [None]


@pytest.mark.parametrize("data, message", [
    (hwp({0: para(text="x")}, properties=3),
     "as Hangul Word Processor 5: not an HWP 5 document: the document is password-protected (its streams are encrypted)"),
])
def test_errors(tmp_path, data, message):
    assert message in failure(tmp_path, data)


def nested_cells(depth):
    """A table whose only cell holds a table, `depth` times; levels wrap at 10 bits."""
    out = b""
    for d in range(depth):
        level = 2 * d
        out += rec(66, level & 0x3FF, b"\0" * 22) + rec(71, (level + 1) & 0x3FF, b" lbt")
        out += rec(77, (level + 2) & 0x3FF, b"\0" * 8) + rec(72, (level + 2) & 0x3FF, b"\0" * 16)
    return out + rec(66, (2 * depth) & 0x3FF, b"\0" * 22) + rec(67, (2 * depth + 1) & 0x3FF, u("deep"))


def wide_cells(count):
    grid = table(*[(["c"], 65535, 65535, False)] * count)
    return para(text="", controls=[grid])


def test_hostile_documents_fail_cleanly_under_a_memory_limit(tmp_path):
    cases = {
        "nested.hwp": hwp({0: nested_cells(1000)}),
        "shallow.hwp": hwp({0: nested_cells(300)}),
        "wide.hwp": hwp({0: wide_cells(10_000)}),
        "cut.hwp": hwp({0: para(text="ok") + struct.pack("<I", 67 | (1 << 10) | (1000 << 20)) + b"short"}),
    }
    lines = open_limited(tmp_path, cases, count=True)
    assert lines[0].startswith("opened")
    # the outer table alone, its one cell holding the text of the tables nested in it
    assert lines[1] == "opened 4"
    assert lines[2].endswith("as Hangul Word Processor 5: not an HWP 5 document: tables past the reader's bound")
    assert lines[3] == "opened 1"
