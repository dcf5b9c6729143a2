# How the glyphs of PDF fonts become text: simple fonts through their
# encodings and /Differences, ToUnicode maps over them, spans with a
# replacement text, spacing accents set over letters, and lost glyphs as
# U+FFFD; and how a page with columns is read.
import pytest

import _tolvo
from pdf_fixtures import wide
from pdf_text_kit import cff_program, page_id, stream, text_pdf


def read(tmp_path, data, query="/page/line::text"):
    path = tmp_path / "doc.pdf"
    path.write_bytes(data)
    return _tolvo.open("text:" + str(path)).values(query)


def shown(data):
    return b"BT /F1 12 Tf 72 700 Td (" + data + b") Tj ET"


def type1_program(encoding):
    """A Type 1 font program's clear-text part, which holds its encoding."""
    return (b"%!PS-AdobeFont-1.0: Test\n/FontName /Test def\n/Encoding " + encoding +
            b" readonly def\ncurrentdict end\ncurrentfile eexec\n\x00\x01binary")


@pytest.mark.parametrize("font, data, text", [
    # No /Encoding: a standard font's own StandardEncoding, whose 0xAE is fi.
    (b"<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>", b"a\xaeb\x27", "afib\u2019"),
    (b"<< /Type /Font /Subtype /TrueType /BaseFont /Arial /Encoding /WinAnsiEncoding >>",
     b"caf\xe9 \x93q\x94 \x80 \xa0 \x81", "caf\u00e9 \u201cq\u201d \u20ac   \u2022"),
    (b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /MacRomanEncoding >>", b"\x8e\xd2\xd3\xde",
     "\u00e9\u201c\u201dfi"),
    (b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /PDFDocEncoding >>", b"\x84\x93\xa0",
     "\u2014fi\u20ac"),
    # /Differences over the base: glyph-list names, uniXXXX and uXXXXX,
    # suffixes after a dot, ligatures joined by "_" or named, and names the
    # list does not know.
    (b"<< /Type /Font /Subtype /Type1 /BaseFont /X /Encoding << /BaseEncoding /WinAnsiEncoding "
     b"/Differences [1 /uni00E9 /u1F600 /a.sc /f_f_i /ffl /uni0066006C /g17 /uniD800 /.notdef 65 /Omega] >> >>",
     b"\x01\x02\x03\x04\x05\x06\x07\x08\x09AB\xe9", "\u00e9\U0001F600affiffl" "fl\ufffd\ufffd\ufffd\u2126B\u00e9"),
    # The Zapf Dingbats font reads its own names.
    (b"<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats /Encoding << /Differences [65 /a1 /a12] >> >>", b"AB",
     "\u2701\u261e"),
    # A name that tells no character reads as its code, unless the code is a control code.
    (b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding << /Differences [65 /a1] >> >>", b"A", "A"),
    (b"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+CMEX10 /Encoding << /Differences [80 /summationtext "
     b"88 /summationdisplay 161 /g17] >> >>", b"PX\xa1", "PX\u00a1"),
    # The symbol fonts read through their own built-in encodings, under
    # /Differences too, and under the names office programs give them.
    (b"<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>", b"abg p S\xa5\xde", "\u03b1\u03b2\u03b3 \u03c0 \u03a3\u221e\u21d2"),
    (b"<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /Encoding << /Differences [98 /A] >> >>", b"abc", "\u03b1A\u03c7"),
    (b"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+SymbolMT >>", b"p", "\u03c0"),
    (b"<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>", b"!4 \xac", "\u2701\u2714 \u2460"),
    # A TrueType font that names no encoding reads as WinAnsiEncoding, unless it is a standard
    # font given without a program.
    (b"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Calibri >>", b"caf\xe9 \x93q\x94 \x27", "caf\u00e9 \u201cq\u201d '"),
    (b"<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial /FontDescriptor << /FontFile2 %d 0 R >> >>"
     % page_id(1), b"caf\xe9", "caf\u00e9"),
    (b"<< /Type /Font /Subtype /TrueType /BaseFont /Arial >>", b"\xae\x27", "fi\u2019"),
    # A font that only starts like a symbol font reads the standard encoding.
    (b"<< /Type /Font /Subtype /Type1 /BaseFont /SymbolNeu >>", b"a\xae", "afi"),
    # An embedded Type 1 program's own encoding.
    (b"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Test /FontDescriptor << /FontFile %d 0 R >> >>" % page_id(1),
     b"\x01\x02\x03x", "\u00e9\u00df\u2013\ufffd"),
])
def test_simple_fonts_read_through_their_encodings(tmp_path, font, data, text):
    program = stream(type1_program(b"256 array\n0 1 255 {1 index exch /.notdef put} for\n"
                                   b"dup 1 /eacute put\ndup 2 /germandbls put\ndup 3 /endash put"), compress=True)
    assert read(tmp_path, text_pdf([shown(data)], font=font, extra=[program])) == [text]


COMPACT_FONT = (b"<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Test /FontDescriptor << /FontFile3 %d 0 R >> >>"
                % page_id(1))


@pytest.mark.parametrize("program, data, text", [
    # Its own encoding: glyphs named by standard strings (eacute 207, germandbls 149) and by
    # strings of its own, a code of the encoding's supplement, and the standard encoding where
    # it places nothing.
    (cff_program([(207, 1), (149, 2), ("uni2212", 3), ("endash", 4)], supplements=[(5, 207)]),
     b"\x01\x02\x03\x04\x05a\x06", "\u00e9\u00df\u2212\u2013\u00e9a\ufffd"),
    (cff_program([(207, 0xae)], standard_encoding=True), b"\xae", "fi"),
    # A program that cannot be read leaves the standard encoding.
    (b"\x01\x00\x04", b"a\x01", "a\ufffd"),
])
def test_a_compact_program_gives_its_own_encoding(tmp_path, program, data, text):
    font_file = stream(program, b" /Subtype /Type1C", compress=True)
    assert read(tmp_path, text_pdf([shown(data)], font=COMPACT_FONT, extra=[font_file])) == [text]


def test_a_type1_program_may_name_the_standard_encoding(tmp_path):
    font = b"<< /Type /Font /Subtype /Type1 /BaseFont /Test /FontDescriptor << /FontFile %d 0 R >> >>" % page_id(1)
    program = stream(type1_program(b"StandardEncoding"))
    assert read(tmp_path, text_pdf([shown(b"\xae")], font=font, extra=[program])) == ["fi"]


def test_a_map_wins_over_the_encoding_code_by_code(tmp_path):
    font = (b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding "
            b"/ToUnicode %d 0 R >>" % page_id(1))
    cmap = stream(b"beginbfchar <41> <0391> <0042> <0398> endbfchar")
    # A's map entry holds; the two-byte code is no code of a simple font.
    assert read(tmp_path, text_pdf([shown(b"AB\xe9")], font=font, extra=[cmap])) == ["\u0391B\u00e9"]


@pytest.mark.parametrize("content, text", [
    # The span's text stands where its first glyph stood.
    (b"(a) Tj /Span << /ActualText (XY) >> BDC (bc) Tj ( d) Tj EMC (e) Tj", "aXYe"),
    # A span named in the page's /Properties, and one in UTF-16BE.
    (b"/Span /P1 BDC (bc) Tj EMC", "named"),
    (b"/Span << /ActualText <FEFF00E9> >> BDC (x) Tj EMC", "\u00e9"),
    # An inner span gives way to the outer one.
    (b"/Span << /ActualText (outer) >> BDC (a) Tj /Span << /ActualText (inner) >> BDC (b) Tj EMC EMC", "outer"),
    # A span over no glyph shows nothing; one never closed still shows.
    (b"(a) Tj /Span << /ActualText (none) >> BDC EMC (b) Tj", "ab"),
    (b"/Span << /ActualText (open) >> BDC (x) Tj", "open"),
    # Marked content without a replacement text changes nothing.
    (b"/P << /MCID 0 >> BDC (a) Tj EMC /Artifact BMC (b) Tj EMC", "ab"),
])
def test_spans_with_a_replacement_text(tmp_path, content, text):
    data = text_pdf([b"BT /F1 12 Tf 72 700 Td " + content + b" ET"], font=wide(b""))
    data = data.replace(b"/Resources << /Font", b"/Resources << /Properties << /P1 << /ActualText (named) >> >> /Font")
    assert read(tmp_path, data) == [text]


@pytest.mark.parametrize("content, text", [
    # TeX sets an accent, steps back and sets the letter under it.
    (b"[(caf) <B4> 500 (e)] TJ", "caf\u00e9"),
    # A cedilla after its letter, stepped back under it.
    (b"[(c) 500 <B8> (a)] TJ", "\u00e7a"),
    # Two accents can join one letter; a letter with no composed form keeps
    # the combining mark.
    (b"[<A8> 500 (u) 500 <B4>] TJ", "\u01d8"),
    (b"[<A8> 500 (q)] TJ", "q\u0308"),
    # An accent that stands apart stays as it is.
    (b"[(a) -500 <B4> (b)] TJ", "a \u00b4b"),
    (b"(\\264) Tj", "\u00b4"),
])
def test_accents_set_over_letters(tmp_path, content, text):
    data = text_pdf([b"BT /F1 10 Tf 72 700 Td " + content + b" ET"], font=wide(b"/Encoding /WinAnsiEncoding"))
    assert read(tmp_path, data) == [text]


@pytest.mark.parametrize("content, text", [
    # An accent in a piece of its own after its letter, stepped back over it and raised a little.
    (b"(prote) Tj 20 0.4 Td <B4> Tj 5 -0.4 Td (ge) Tj 5 0.4 Td <B4> Tj 5 -0.4 Td (s) Tj", "prot\u00e9g\u00e9s"),
    # A dotless i, which Unicode composes with no accent, keeps the accent as a combining mark.
    (b"(Lu\365) Tj 10 0.3 Td <B4> Tj 5 -0.3 Td (s) Tj", "Lu\u0131\u0301s"),
    # An accent that stands past the letter stays apart.
    (b"(a) Tj 10 0 Td <B4> Tj", "a \u00b4"),
])
def test_accents_shown_after_their_letters(tmp_path, content, text):
    font = wide(b"/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [245 /dotlessi] >>")
    data = text_pdf([b"BT /F1 10 Tf 72 700 Td " + content + b" ET"], font=font)
    assert read(tmp_path, data) == [text]


def column_page(left, right, title=b"", footer=b""):
    """Lines of 10-point text in two columns 100 and 110 wide, 20 apart."""
    body = b""
    if title:
        body += b"BT /F1 10 Tf 100 760 Td (%s) Tj ET\n" % title
    for k, text in enumerate(left):
        body += b"BT /F1 10 Tf 72 %d Td (%s) Tj ET\n" % (700 - 12 * k, text)
    for k, text in enumerate(right):
        body += b"BT /F1 10 Tf 192 %.3f Td (%s) Tj ET\n" % (700.001 - 12 * k, text)
    if footer:
        body += b"BT /F1 10 Tf 170 100 Td (%s) Tj ET\n" % footer
    return body


LEFT = [b"left one.", b"left two.", b"left three", b"left four."]
RIGHT = [b"right one.", b"right two.", b"right three", b"right four."]


@pytest.mark.parametrize("content, text", [
    (column_page(LEFT, RIGHT), LEFT + RIGHT),
    # A title across the gutter and a page number under it stand apart.
    (column_page(LEFT, RIGHT, title=b"The title over both columns here", footer=b"12"),
     [b"The title over both columns here"] + LEFT + RIGHT + [b"12"]),
    # A mirrored glyph, whose extent is unknown, leaves the columns be and
    # reads where it stands.
    (column_page(LEFT, RIGHT) + b"q -1 0 0 1 300 0 cm BT /F1 10 Tf 100 400 Td (E) Tj ET Q", LEFT + RIGHT + [b"E"]),
    # Two rows are no columns: the lines read across from the top, as before.
    (column_page(LEFT[:2], RIGHT[:2]), [b"right one.", b"left one.", b"right two.", b"left two."]),
])
def test_columns_read_one_after_the_other(tmp_path, content, text):
    assert read(tmp_path, text_pdf([content], font=wide(b""))) == [t.decode() for t in text]


def test_a_narrow_gap_is_no_gutter(tmp_path):
    # 5 units apart at size 10: words of one line, not columns.
    rows = b"".join(b"BT /F1 10 Tf 72 %d Td (key%d) Tj 25 0 Td (value%d) Tj ET\n" % (700 - 12 * k, k, k)
                    for k in range(5))
    assert read(tmp_path, text_pdf([rows], font=wide(b""))) == ["key%d value%d" % (k, k) for k in range(5)]


def test_sections_start_in_the_column_of_their_destination(tmp_path):
    # Part B's destination is at the top of the right column: the left
    # column, lower down, still belongs to Part A.
    outline = page_id(1)
    catalog = b"/Outlines %d 0 R" % outline
    items = [b"<< /First %d 0 R >>" % (outline + 1),
             b"<< /Title (A) /Dest [4 0 R /XYZ 72 710 0] /Next %d 0 R >>" % (outline + 2),
             b"<< /Title (B) /Dest [4 0 R /XYZ 192 710 0] >>"]
    data = text_pdf([column_page(LEFT, RIGHT)], font=wide(b""), catalog=catalog, extra=items)
    assert read(tmp_path, data, "/section::lemma") == ["A", "B"]
    assert read(tmp_path, data, "/section[1]/line::text") == [t.decode() for t in LEFT]
    assert read(tmp_path, data, "/section[2]/line::text") == [t.decode() for t in RIGHT]


def test_a_table_of_single_words_reads_across(tmp_path):
    rows = b"".join(b"BT /F1 10 Tf 72 %d Td (code%d) Tj 100 0 Td (name%d) Tj ET\n" % (700 - 12 * k, k, k)
                    for k in range(5))
    assert read(tmp_path, text_pdf([rows], font=wide(b""))) == ["code%d name%d" % (k, k) for k in range(5)]


@pytest.mark.parametrize("content, text", [
    # TeX's logo: the E lowered and kerned under the T, the X kerned back.
    (b"BT /F1 10 Tf 72 700 Td (LuaT) Tj ET BT /F1 10 Tf 90.3 697.8 Td (E) Tj ET "
     b"BT /F1 10 Tf 94.1 700 Td (X is here) Tj ET", ["LuaTEX is here"]),
    # LaTeX's logo: a smaller A raised and kerned back 0.36 em over the L,
    # and the T kerned back over the A.
    (b"BT /F1 10 Tf 72 700 Td (L) Tj ET BT /F1 7 Tf 73.4 702 Td (A) Tj ET "
     b"BT /F1 10 Tf 76.5 700 Td (TEX and more) Tj ET", ["LATEX and more"]),
    # A piece that starts further back over the last one is a word of its own.
    (b"BT /F1 10 Tf 72 700 Td (ab) Tj ET BT /F1 10 Tf 76 700 Td (c) Tj ET", ["ab c"]),
    # A piece lowered further, or not where the last one ended, opens a line.
    (b"BT /F1 10 Tf 72 700 Td (ab) Tj ET BT /F1 10 Tf 82 690 Td (c) Tj ET", ["ab", "c"]),
    (b"BT /F1 10 Tf 72 700 Td (ab) Tj ET BT /F1 10 Tf 100 698 Td (c) Tj ET", ["ab", "c"]),
])
def test_a_letter_raised_or_lowered_stays_in_its_word(tmp_path, content, text):
    assert read(tmp_path, text_pdf([content], font=wide(b""))) == text


@pytest.mark.parametrize("content, text", [
    # A title and its dot leader set 0.82 points apart in height are one line, in x order,
    # whichever was shown first.
    (b"BT /F1 10 Tf 72 713.7 Td (Chapter 1) Tj ET BT /F1 10 Tf 122 714.52 Td (....... 2) Tj ET",
     ["Chapter 1 ....... 2"]),
    (b"BT /F1 10 Tf 122 714.52 Td (....... 2) Tj ET BT /F1 10 Tf 72 713.7 Td (Chapter 1) Tj ET",
     ["Chapter 1 ....... 2"]),
    # The title shown after its leader in two pieces: the second follows the first.
    (b"BT /F1 10 Tf 115 714.52 Td (....... 2) Tj ET BT /F1 10 Tf 72 713.7 Td (Chapter) Tj ET "
     b"BT /F1 10 Tf 110 713.7 Td (1) Tj ET", ["Chapter 1 ....... 2"]),
    (b"BT /F1 10 Tf 72 713.7 Td (Chapter) Tj ET BT /F1 12 Tf 107 714 Td (1) Tj ET BT /F1 10 Tf 120 714.52 Td (2) Tj ET",
     ["Chapter1 2"]),
    # Pieces a column's gutter apart, or further apart in height, stay lines of their own.
    (b"BT /F1 10 Tf 72 700 Td (left) Tj ET BT /F1 10 Tf 112 700.5 Td (right) Tj ET", ["right", "left"]),
    (b"BT /F1 10 Tf 72 700 Td (ab) Tj ET BT /F1 10 Tf 87 703 Td (cd) Tj ET", ["cd", "ab"]),
])
def test_pieces_a_little_off_a_baseline_are_on_its_line(tmp_path, content, text):
    assert read(tmp_path, text_pdf([content], font=wide(b""))) == text


@pytest.mark.parametrize("content, text", [
    # The space a TJ array loses at its end, or at its start, still parts
    # it from the next piece.
    (b"BT /F1 10 Tf 72 700 Td [(one )] TJ ET BT /F1 10 Tf 92 700 Td [(two)] TJ ET", "one two"),
    (b"BT /F1 10 Tf 72 700 Td [(one)] TJ ET BT /F1 10 Tf 87 700 Td [( two)] TJ ET", "one two"),
    (b"BT /F1 10 Tf 72 700 Td [(one) -300] TJ ET BT /F1 10 Tf 90 700 Td [(two)] TJ ET", "one two"),
    (b"BT /F1 10 Tf 72 700 Td [(a) -300 (b)] TJ ET BT /F1 10 Tf 85 700 Td [(c)] TJ ET", "a bc"),
    # A shown string keeps its spaces, so nothing is added.
    (b"BT /F1 10 Tf 72 700 Td (one ) Tj ET BT /F1 10 Tf 92 700 Td (two) Tj ET", "one two"),
])
def test_spaces_trimmed_from_an_array_still_part_words(tmp_path, content, text):
    assert read(tmp_path, text_pdf([content], font=wide(b""))) == [text]


@pytest.mark.parametrize("target", [b"0009", b"00A0", b"000A", b"000D", b"2003", b"00200020"])
def test_a_glyph_of_white_space_reads_as_a_space(tmp_path, target):
    cmap = (b"begincmap\n1 beginbfchar\n<01> <" + target + b">\nendbfchar\n"
            b"1 beginbfrange\n<41> <5A> <0041>\nendbfrange\nendcmap")
    font = wide(b"/ToUnicode %d 0 R" % page_id(1))
    data = text_pdf([b"BT /F1 10 Tf 72 700 Td (AB\001CD) Tj ( EF\001) Tj ET"], font=font, extra=[stream(cmap)])
    assert read(tmp_path, data) == ["AB CD EF "]


def form_pdf(forms, draw):
    """A page that draws `draw` with the forms given as (name, content, extra entries)."""
    first = page_id(1)
    entries = b" ".join(b"/%s %d 0 R" % (name, first + k) for k, (name, _, _) in enumerate(forms))
    objects = [stream(content, b" /Type /XObject /Subtype /Form /BBox [0 0 612 792] " + extra)
               for _, content, extra in forms]
    data = text_pdf([draw], font=wide(b""), extra=objects)
    return data.replace(b"/Resources << /Font << /F1 3 0 R >> >>",
                        b"/Resources << /Font << /F1 3 0 R >> /XObject << " + entries + b" >> >>")


@pytest.mark.parametrize("forms, draw, text", [
    # A form's text reads under its matrix, in the font set when it is drawn.
    ([(b"Fm1", b"BT 0 0 Td (in the form) Tj ET", b"/Matrix [1 0 0 1 0 -100]")],
     b"BT /F1 10 Tf 72 700 Td (page) Tj ET q 1 0 0 1 72 700 cm /F1 10 Tf /Fm1 Do Q", ["page", "in the form"]),
    # A form with fonts of its own; one that draws itself is read once.
    ([(b"Fm1", b"BT /G 10 Tf 72 500 Td (own font) Tj ET", b"/Resources << /Font << /G 3 0 R >> >>")],
     b"/Fm1 Do", ["own font"]),
    ([(b"Fm1", b"BT /F1 10 Tf 72 500 Td (again) Tj ET /Fm1 Do", b"")], b"/Fm1 Do", ["again"]),
    # A replacement text around the form covers its glyphs.
    ([(b"Fm1", b"BT /F1 10 Tf 72 500 Td (xyz) Tj ET", b"")],
     b"/Span << /ActualText (replaced) >> BDC /Fm1 Do EMC", ["replaced"]),
    # A form that cannot be read loses only itself.
    ([(b"Fm1", b"BT /F1 10 Tf 72 500 Td [[[[ (x) Tj", b"")],
     b"/Fm1 Do BT /F1 10 Tf 72 400 Td (after) Tj ET", ["after"]),
    # Damage inside a form loses the damaged part only.
    ([(b"Fm1", b"BT /F1 10 Tf 72 500 Td (in) Tj ) (form) Tj ET", b"")],
     b"BT /F1 10 Tf 72 700 Td (page) Tj ET /Fm1 Do BT /F1 10 Tf 72 400 Td (after) Tj ET", ["page", "inform", "after"]),
    ([(b"Fm1", b"BT /F1 10 Tf 72 500 Td (in) Tj ET 99999999999999999999 BT (lost) Tj ET", b"")],
     b"BT /F1 10 Tf 72 700 Td (page) Tj ET /Fm1 Do BT /F1 10 Tf 72 400 Td (after) Tj ET", ["page", "in", "after"]),
])
def test_text_drawn_in_forms(tmp_path, forms, draw, text):
    assert read(tmp_path, form_pdf(forms, draw)) == text
