# The text of PDF documents through `open("text:...")`: lines gathered by
# position, fonts decoded through their ToUnicode maps, and the outline's
# sections holding the lines that follow their destinations.
import subprocess

import pytest

import _tolvo
from pdf_text_kit import NO_WIDTHS, WIDE_HELVETICA, lines, page_id, stream, text_pdf, type0


def open_pdf(tmp_path, data, name="doc.pdf"):
    path = tmp_path / name
    path.write_bytes(data)
    return _tolvo.open("text:" + str(path))


def test_pages_hold_their_lines_from_the_top_down(tmp_path):
    doc = open_pdf(tmp_path, text_pdf([
        lines((200, 700, b"right"), (72, 720, b"First"), (72, 700, b"Second")),
        b"",
        lines((10, 5, b"Last")),
    ]))
    assert doc.format == "text"
    assert doc.nodes("/*") == ["/page", "/page"]
    assert doc.values("/page::::page") == [1, 3]
    # Same-y pieces join in content order, keeping the first piece's x.
    assert doc.values("/page/line::text") == ["First", "right Second", "Last"]
    assert doc.values("/page/line::::x") == [72.0, 200.0, 10.0]
    assert doc.values("/page/line::::y") == [720.0, 700.0, 5.0]
    assert doc.values("/page/line::::page") == [1, 1, 3]
    assert doc.value("::text") == "First\nright Second\nLast"
    assert doc.values("/page[1]::") == ["First\nright Second"]
    assert doc.values("/page/line::lemma") == [None] * 3


def test_positions_that_differ_in_the_last_bit_are_two_lines(tmp_path):
    doc = open_pdf(tmp_path, text_pdf([b"BT /F1 12 Tf 1 0 0 1 72 700 Tm (a) Tj ET "
                                       b"BT /F1 12 Tf 1 0 0 1 72 700.0000001 Tm (b) Tj ET"]))
    assert doc.values("/page/line::text") == ["b", "a"]


@pytest.mark.parametrize("shown, text", [
    (b"[(Hel) -200 (lo)] TJ", "Hel lo"),
    # A kern wider than 0.15 em parts words; a justified line's word space
    # shrinks to little more.
    (b"[(Hel) -150 (lo)] TJ", "Hel lo"),
    (b"[(Hel) -149 (lo)] TJ", "Hello"),
    (b"[(Hel) 300 (lo)] TJ", "Hello"),
    # A kern that moves the pen far back (a running head's page number set
    # before its title) parts words too.
    (b"[(Modifications) 9753 (44)] TJ", "Modifications 44"),
    (b"[(Hel) 2000 (lo)] TJ", "Hel lo"),
    (b"[(Hel) 1999 (lo)] TJ", "Hello"),
    (b"[-300 (A)] TJ", "A"),
    (b"[(a) -200 ( ) -300 (b)] TJ", "a  b"),
    (b"(Hello) Tj ( World) Tj", "Hello  World"),
    (b"(Hello) Tj 50 0 Td (World) Tj", "Hello World"),
    # Codes that the font's encoding leaves unused read as U+FFFD.
    (b"(A\x01\x7f\x80z) Tj", "A\ufffd\ufffd\ufffdz"),
    (b"(x) Tj 3 0 0 2 0 0 cm (y) Tj", "y\nx"),
    (b"q 1 0 0 1 0 100 cm (up) Tj Q (down) Tj", "up\ndown"),
    (b"Q 1 0 0 1 0 0 cm (a) Tj 5 0 0 1 cm (b) Tj", "a b"),
    (b"14 TL (one) Tj T* (two) Tj (three) '", "one\ntwo\nthree"),
    (b"0 -20 TD (one) Tj T* (two) Tj", "one\ntwo"),
    (b"() Tj", ""),
    (b"/Nope 12 Tf (gone) Tj", ""),
])
def test_shown_strings(tmp_path, shown, text):
    doc = open_pdf(tmp_path, text_pdf([b"BT /F1 12 Tf 72 700 Td " + shown + b" ET"]))
    assert doc.values("/page/line::text") == (text.split("\n") if text or shown == b"() Tj" else [])


# Damage inside a content stream loses the damaged part only; a number too
# large for the reader loses the page.
@pytest.mark.parametrize("shown, text", [
    (b"(one) Tj ) (two) Tj", ["one two"]),
    (b"(one) Tj { (two) Tj }", ["one two"]),
    (b"(one) Tj [(a) 1 0 R] TJ (two) Tj", ["one a two"]),
    (b"(one) Tj /A#4G (two) Tj", ["one two"]),
    (b"(one) Tj 1.2.3 (two) Tj", ["one two"]),
    (b"(one) Tj 1\x0b2 (two) Tj", ["one two"]),
    (b"(one) Tj (unterminated", ["one"]),
    (b"(one) Tj << /A 1 (two) Tj", ["one"]),
    (b"(one) Tj BI /W 1 /H 1 ID \x01 EI \x80\x81 EI (two) Tj", ["one two"]),
    (b"(one) Tj BI /W 1 ID \x01\x02", ["one"]),
    (b"(one) Tj /X <</ActualText (two) /ActualText (three)>> BDC (x) Tj EMC", ["one three"]),
    (b"(one) Tj 99999999999999999999 (two) Tj", []),
])
def test_damaged_content_streams(tmp_path, shown, text):
    doc = open_pdf(tmp_path, text_pdf([b"BT /F1 12 Tf 72 700 Td " + shown + b" ET"]))
    assert doc.values("/page/line::text") == text


def test_text_after_et_is_read_where_tm_stood(tmp_path):
    doc = open_pdf(tmp_path, text_pdf([b"BT /F1 12 Tf 72 700 Td (in) Tj ET (after) Tj"]))
    assert doc.values("/page/line::text") == ["in after"]


CMAP = b"""/CIDInit /ProcSet findresource begin
begincmap
1 begincodespacerange <0000> <FFFF> endcodespacerange
2 beginbfchar
<0003> <0020>
<0010> <00E9>
endbfchar
2 beginbfrange
<0024> <0026> <0041>
<0030> <0031> <D835DC00>
endbfrange
endcmap"""


def test_a_type0_font_reads_through_its_compressed_to_unicode_map(tmp_path):
    doc = open_pdf(tmp_path, text_pdf([b"BT /F1 12 Tf 72 700 Td <00240025002600030010> Tj "
                                       b"0 -20 Td <00300031> Tj ET"],
                                      font=type0(b"/ToUnicode %d 0 R" % page_id(1)),
                                      extra=[stream(CMAP, compress=True)]))
    assert doc.values("/page/line::text") == ["ABC é", "\U0001D400\U0001D401"]


def test_fonts_without_a_usable_map(tmp_path):
    # A composite font's glyphs that no map reads are shown as lost.
    lost = open_pdf(tmp_path, text_pdf([b"BT /F1 12 Tf 72 700 Td <00240025> Tj ET"], font=type0()), "type0.pdf")
    assert lost.values("/page/line::text") == ["\ufffd\ufffd"]
    # A simple font reads what its map lacks through its encoding.
    empty_map = NO_WIDTHS[:-2] + b" /ToUnicode %d 0 R >>" % page_id(1)
    encoded = open_pdf(tmp_path, text_pdf([b"BT /F1 12 Tf 72 700 Td (abc) Tj ET"], font=empty_map,
                                          extra=[stream(b"begincmap endcmap")]), "encoded.pdf")
    assert encoded.values("/page/line::text") == ["abc"]


def test_glyph_by_glyph_text_joins_into_words(tmp_path):
    # Each letter placed by Td after the one before, 6 units wide at size 12.
    glyphs = b"BT /F1 12 Tf 72 700 Td (H) Tj 6 0 Td (e) Tj 6 0 Td (l) Tj 6 0 Td (l) Tj 6 0 Td (o) Tj " \
             b"12 0 Td (you) Tj ET"
    joined = open_pdf(tmp_path, text_pdf([glyphs], font=WIDE_HELVETICA), "wide.pdf")
    assert joined.values("/page/line::text") == ["Hello you"]
    # Without widths the pieces keep their joining space.
    spaced = open_pdf(tmp_path, text_pdf([glyphs]), "plain.pdf")
    assert spaced.values("/page/line::text") == ["H e l l o you"]
    # With widths a shown string moves the pen, so the next one follows it.
    same = open_pdf(tmp_path, text_pdf([b"BT /F1 12 Tf 72 700 Td (Hello) Tj ( World) Tj ET"], font=WIDE_HELVETICA),
                    "same.pdf")
    assert same.values("/page/line::text") == ["Hello World"]
    # Td moves from the start of the line, not from the pen.
    moved = open_pdf(tmp_path, text_pdf([b"BT /F1 12 Tf 72 700 Td (ab) Tj 12 0 Td (cd) Tj ET"], font=WIDE_HELVETICA),
                     "moved.pdf")
    assert moved.values("/page/line::text") == ["abcd"]


def test_a_page_that_cannot_be_decoded_gives_no_lines(tmp_path):
    data = text_pdf([b"placeholder", lines((72, 700, b"kept"))])
    broken = b"<< /Length 4 /Filter /FlateDecode >>\nstream\nxxxx\nendstream"
    data = data.replace(b"<< /Length 11 >>\nstream\nplaceholder\nendstream", broken)
    doc = open_pdf(tmp_path, data.replace(b"startxref", b"startxref") )
    assert doc.values("/page::::page") == [2]
    assert doc.value("::text") == "kept"


def test_a_file_that_is_not_a_pdf_is_refused(tmp_path):
    path = tmp_path / "x.pdf"
    path.write_bytes(b"plain words")
    with pytest.raises(ValueError, match=r"^reading .*x\.pdf as PDF: not a PDF: "):
        _tolvo.open("text:" + str(path))


def utf16(text):
    return b"<FEFF" + text.encode("utf-16-be").hex().upper().encode() + b">"


def outline_pdf(items, pages=6, catalog=b"", extra=()):
    """`items` are (title, dest, level) in outline order; the outline's objects follow the pages."""
    contents = []
    for page in range(pages):
        contents.append(lines((72, 700, b"p%d top" % (page + 1)), (72, 500, b"p%d low" % (page + 1))))
    first = page_id(pages)
    objects = [b"<< /Type /Outlines /First %d 0 R >>" % (first + 1)]
    stack = []  # (level, object number) of the open items
    children = {}
    parents = {}
    for k, (title, dest, level) in enumerate(items):
        number = first + 1 + k
        while stack and stack[-1][0] >= level:
            stack.pop()
        parents[number] = stack[-1][1] if stack else None
        children.setdefault(parents[number], []).append(number)
        stack.append((level, number))
    for k, (title, dest, level) in enumerate(items):
        number = first + 1 + k
        siblings = children[parents[number]]
        at = siblings.index(number)
        links = b""
        if at + 1 < len(siblings):
            links += b" /Next %d 0 R" % siblings[at + 1]
        if number in children:
            links += b" /First %d 0 R" % children[number][0]
        objects.append(b"<< /Title " + title + b" /Dest " + dest + links + b" >>")
    return text_pdf(contents, catalog=catalog + b" /Outlines %d 0 R" % first, extra=objects + list(extra))


def xyz(page, top):
    return b"[%d 0 R /XYZ 0 %d 0]" % (page_id(page - 1), top)


def fit(page):
    return b"[%d 0 R /Fit]" % page_id(page - 1)


def test_outline_sections_take_the_lines_after_their_destinations(tmp_path):
    doc = open_pdf(tmp_path, outline_pdf([(b"(Chapter 1)", fit(2), 1), (b"(Chapter 2)", xyz(5, 600), 1),
                                          (b"(Chapter 3)", fit(6), 1)]))
    assert doc.nodes("/*") == ["/line", "/line", "/section", "/section", "/section"]
    assert doc.values("/line::text") == ["p1 top", "p1 low"]
    assert doc.values("/section::lemma") == ["Chapter 1", "Chapter 2", "Chapter 3"]
    assert doc.values("/section::::level") == [1, 1, 1]
    assert doc.values("/section[1]::text") == ["p2 top\np2 low\np3 top\np3 low\np4 top\np4 low\np5 top"]
    assert doc.values("/section[2]/line::text") == ["p5 low"]
    assert doc.values("/section[2]/line::::page") == [5]
    assert doc.values("/section[3]::text") == ["p6 top\np6 low"]
    assert doc.values("/section/line::lemma") == [None] * 10


def test_outline_levels_nest_by_a_stack(tmp_path):
    doc = open_pdf(tmp_path, outline_pdf([(b"(One)", fit(1), 1), (b"()", fit(1), 2), (b"(Deep)", fit(2), 3),
                                          (b"(Two)", fit(3), 2)],
                                         pages=3))
    assert doc.values("/section::lemma") == ["One"]
    assert doc.values("/section/section::lemma") == ["Deep", "Two"]
    assert doc.values("/section/section::::level") == [3, 2]
    assert doc.values("/section::text") == ["p1 top\np1 low\np2 top\np2 low\np3 top\np3 low"]


@pytest.mark.parametrize("title, read", [
    (utf16("Préface"), "Préface"),
    (b"<FEFFD800>", "\ufffd"),
    (b"(caf\\351 \\200)", "café \x80"),
])
def test_outline_titles(tmp_path, title, read):
    doc = open_pdf(tmp_path, outline_pdf([(title, fit(1), 1)], pages=1))
    assert doc.values("/section::lemma") == [read]


@pytest.mark.parametrize("items", [
    [(b"()", fit(1), 1)],
    [(b"(Nowhere)", b"[999 0 R /Fit]", 1)],
    [(b"(Number)", b"[0 /Fit]", 1)],
    [(b"(Unknown)", b"(missing)", 1)],
])
def test_outlines_that_name_no_page_give_the_page_form(tmp_path, items):
    doc = open_pdf(tmp_path, outline_pdf(items, pages=2))
    assert doc.nodes("/*") == ["/page", "/page"]


def test_named_destinations_from_dests_then_the_name_tree(tmp_path):
    pages = 3
    tree = page_id(pages) + 4  # after the outline root and its three items
    catalog = (b"/Dests << /both %s /only [%d 0 R /Fit] >> /Names << /Dests %d 0 R >>"
               % (fit(1), page_id(0), tree))
    doc = open_pdf(tmp_path, outline_pdf(
        [(b"(Both)", b"(both)", 1), (b"(Tree)", b"(deep)", 1), (b"(Name)", b"/only", 1)], pages=pages,
        catalog=catalog,
        extra=[b"<< /Kids [%d 0 R] >>" % (tree + 1),
               b"<< /Names [(both) [%d 0 R /Fit] (deep) << /D %s >>] >>" % (page_id(2), xyz(2, 600))]))
    # "both" is in /Dests (page 1); "deep" only in the tree (page 2, top 600).
    assert doc.values("/section::lemma") == ["Both", "Tree", "Name"]
    assert doc.values("/section[1]::text") == ["p1 top\np1 low\np2 top"]
    # The next entry's page 1 lies before the cursor: Tree takes nothing and
    # the last entry takes the rest.
    assert doc.values("/section[2]::text") == [None]
    assert doc.values("/section[3]::text") == ["p2 low\np3 top\np3 low"]


def test_an_outline_cycle_ends_the_chain(tmp_path):
    data = outline_pdf([(b"(A)", fit(1), 1), (b"(B)", fit(2), 1)], pages=2)
    last = page_id(2) + 2
    data = data.replace(b"/Title (B) /Dest " + fit(2) + b" >>", b"/Title (B) /Dest " + fit(2) + b" /Next %d 0 R>>" % (last - 1))
    doc = open_pdf(tmp_path, data)
    assert doc.values("/section::lemma") == ["A", "B"]


def test_a_copy_with_object_streams_reads_the_same(tmp_path):
    data = outline_pdf([(b"(A)", fit(1), 1), (utf16("Préface"), xyz(2, 600), 2)], pages=3)
    (tmp_path / "plain.pdf").write_bytes(data)
    subprocess.run(["qpdf", "--object-streams=generate", str(tmp_path / "plain.pdf"), str(tmp_path / "packed.pdf")],
                   check=True)
    plain = _tolvo.open("text:" + str(tmp_path / "plain.pdf"))
    packed = _tolvo.open("text:" + str(tmp_path / "packed.pdf"))
    assert b"/ObjStm" in (tmp_path / "packed.pdf").read_bytes()
    for query in ["//*::text", "//section::lemma", "//line::::y"]:
        assert packed.values(query) == plain.values(query)


def outline_chain(count, link):
    first = page_id(1)
    items = [b"<< /Title (t) /Dest [4 0 R /Fit] /%s %d 0 R >>" % (link, first + 2 + k) for k in range(count - 1)]
    return text_pdf([lines((72, 700, b"x"))], catalog=b"/Outlines %d 0 R" % first,
                    extra=[b"<< /First %d 0 R >>" % (first + 1)] + items + [b"<< /Title (t) /Dest [4 0 R /Fit] >>"])


def test_hostile_files_give_a_bounded_tree(tmp_path):
    ranges = b"beginbfrange\n" + b"<0000> <FFFF> <0041>\n" * 10000 + b"endbfrange\nbeginbfchar\n<00> <0042>\nendbfchar"
    capped = open_pdf(tmp_path, text_pdf([b"BT /F1 12 Tf 72 700 Td <0001> Tj ET"],
                                         font=type0(b"/ToUnicode %d 0 R" % page_id(1)),
                                         extra=[stream(ranges, compress=True)]), "ranges.pdf")
    assert capped.value("::text") == "B"
    long = open_pdf(tmp_path, outline_chain(5000, b"Next"), "long.pdf")
    assert len(long.nodes("/section")) == 4096
    deep = open_pdf(tmp_path, outline_chain(200, b"First"), "deep.pdf")
    assert max(deep.values("//section::::level")) == 65
    cycle = open_pdf(tmp_path, text_pdf([lines((72, 700, b"x"))], catalog=b"/Dests << /a (b) /b (a) >> "
                                        b"/Outlines %d 0 R" % page_id(1),
                                        extra=[b"<< /First %d 0 R >>" % (page_id(1) + 1), b"<< /Title (t) /Dest (a) >>"]),
                     "cycle.pdf")
    assert cycle.nodes("/*") == ["/page"]
    nested = open_pdf(tmp_path, text_pdf([b"BT /F1 12 Tf [" + b"[" * 200000 + b"]" * 200000 + b"(x)] TJ ET",
                                          lines((72, 700, b"y"))]), "nested.pdf")
    # The reader gives up on the first page; the second still reads.
    assert nested.value("::text") == "y"


@pytest.mark.parametrize("widths, text", [
    (b"/W [36 [600 600 600]]", "ABC"),
    (b"/W [36 38 600]", "ABC"),
    (b"/W [36 [300]] /DW 600", "A BC"),
])
def test_composite_font_widths_join_glyphs(tmp_path, widths, text):
    font = (b"<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /ToUnicode %d 0 R "
            b"/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X " % page_id(1) + widths + b" >>] >>")
    # Glyphs 7.2 units apart; 600 thousandths of size 12 reach the next one. The
    # map is stored unfiltered.
    shown = b"BT /F1 12 Tf 72 700 Td <0024> Tj 7.2 0 Td <0025> Tj 7.2 0 Td <0026> Tj ET"
    doc = open_pdf(tmp_path, text_pdf([shown], font=font, extra=[stream(CMAP)]))
    assert doc.values("/page/line::text") == [text]


@pytest.mark.parametrize("info, title", [
    (b"<< /Title (PDF Example Document) /Producer (Skia/PDF) >>", "PDF Example Document"),
    (b"<< /Title <FEFF0050007200E90066006100630065> >>", "Pr\u00e9face"),
    # A title in PDFDocEncoding, whose 0x84 is an em dash and 0x92 a trade mark sign.
    (b"<< /Title (A \x84 B\x92) >>", "A \u2014 B\u2122"),
    (b"<< /Author (Ann) >>", None),
    (b"(not a dictionary)", None),
])
def test_the_document_title_is_its_information_title(tmp_path, info, title):
    data = text_pdf([lines((72, 700, b"Body"))], extra=[info], trailer=b"/Root 1 0 R /Info %d 0 R" % page_id(1))
    assert open_pdf(tmp_path, data).values("^::title") == [title]
