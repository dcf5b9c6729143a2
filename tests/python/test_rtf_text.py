import pytest

import _tolvo


def open_rtf(tmp_path, data, name="x.rtf"):
    (tmp_path / name).write_bytes(data)
    return _tolvo.open("text:" + str(tmp_path / name))


REPORT = (
    rb"{\rtf1\ansi\ansicpg1252{\fonttbl{\f1\fmodern Courier;}}"
    rb"{\stylesheet{\s1\outlinelevel0 heading 1;}{\s2 Quote;}}"
    rb"{\info{\title  My   Report }{\author Ann}{\keywords alpha; beta, Alpha}"
    rb"{\creatim\yr2024\mo3\dy5\hr9\min7}{\revtim\mo3}}"
    b"\n"
    rb"\pard\s1 Intro\par"
    rb"\pard Caf\'e9 costs \u8364? 3, {\b bold} and {\f1 code}.{\footnote A note.}\par"
    rb"\pard\s2 Quoted.\par"
    rb"\pard See {\field{\*\fldinst{\rtlch\fcs1 HYPERLINK \\l \"top\"}}{\fldrslt here}}\par"
    rb"\trowd\trhdr\pard\intbl Name\cell Age\cell\row\trowd\pard\intbl Ann\cell 30\cell\row"
    rb"\pard End\par}"
)


def test_report_reads_into_blocks(tmp_path):
    doc = open_rtf(tmp_path, REPORT, "report.RTF")
    assert doc.values("/section::title") == ["Intro"]
    assert doc.values("/section/paragraph[1]::text") == ["Caf\u00e9 costs \u20ac 3, bold and code."]
    assert doc.values("//emphasis::text") == ["bold"]
    assert doc.values("//code::text") == ["code"]
    assert doc.values("/section/blockquote::text") == ["Quoted."]
    assert doc.values("//ref::target") == ["top"]
    assert doc.values("//ref::text") == ["here"]
    assert doc.values("/footnote::text") == ["A note."]
    assert doc.values("/section/ordered-list/ordered-item/unordered-list/*::text") == ["Name: Ann", "Age: 30"]
    assert doc.values("/section/paragraph::text")[-1] == "End"


def test_information_group_on_the_root(tmp_path):
    doc = open_rtf(tmp_path, REPORT)
    assert doc.values("^::title") == ["My Report"]
    assert doc.values("^::author") == ["Ann"]
    assert doc.values("^::tags") == [["alpha", "beta"]]
    assert doc.values("^::::created") == ["2024-03-05T09:07:00"]
    assert doc.values("^::::modified") == [None]


JAPANESE = (b"{\\rtf1\\ansi\\ansicpg932\\deff17{\\fonttbl{\\f0\\froman\\fcharset0\\fprq2 Times New Roman;}"
            b"{\\f17\\fnil\\fcharset128\\fprq1 MS Mincho;}}\\pard ")


@pytest.mark.parametrize("data, text", [
    # The file's own code page decides, not the text decoding of the route.
    (b"{\\rtf1\\ansi\\ansicpg1251 \xcf\xf0\xe8\\'e2\\'e5\\'f2\\par}", "\u041f\u0440\u0438\u0432\u0435\u0442"),
    (b"{\\rtf1\\ansi \xcf\\par}", "\u00cf"),
    (b"{\\rtf1\\mac \\'8e\\par}", "\u00e9"),
    (b"{\\rtf1\\ansi\\ansicpg65001 \xc3\xa9\\par}", "\u00e9"),
    (b"{\\rtf1 \\u55357?\\u56832?\\par}", "\U0001F600"),
    (b"{\\rtf1 a{\\*\\blob\\bin4 }}{x}b\\par}", "ab"),
    # A font's character set decides over the document's code page, as an
    # Outlook mail writes Cyrillic text under \ansicpg1252; the default font
    # counts until a group names another.
    (b"{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 \\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}"
     b"\\'c4\\'e0\\'e2\\'e0\\'e9\\'f2\\'e5 \\'f1 \\'c2\\'e0\\'ec\\'e8\\par}", "\u0414\u0430\u0432\u0430\u0439\u0442\u0435 \u0441 \u0412\u0430\u043c\u0438"),
    (b"{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 Times;}{\\f1\\fcharset238 Arial CE;}}"
     b"\\f0 \\'e9{\\f1 \\'b3}\\'e9\\par}", "\u00e9\u0142\u00e9"),
    (b"{\\rtf1\\ansi{\\fonttbl{\\f1\\fcharset0\\cpg1251 X;}}\\f1 \\'c4\\par}", "\u0414"),
    (b"{\\rtf1\\ansi{\\fonttbl{\\f1\\fcharset128 MS Mincho;}}\\f1 \\'82\\'a0\\par}", "\u3042"),
    (b"{\\rtf1\\ansi{\\fonttbl{\\f1\\fcharset204 Arial Cyr;}}\\f1 \\'c4\\plain \\'c4\\par}", "\u0414\u00c4"),
    # Associated fonts, as Word writes Japanese and Chinese documents: \hich, \dbch and \loch say
    # which kind of characters follows, each decoded with its own font; an ANSI font's single
    # high byte is code page 1252 even under a double-byte document code page.
    (JAPANESE + b"{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\hich\\af0\\dbch\\af17\\loch\\f0 Wait"
     b"\\hich\\af0\\dbch\\af17\\loch\\f0 \\hich\\f0 \\'85}"
     b"{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 \\loch\\af0\\hich\\af0\\dbch\\f17 \\'82\\'a0}\\par}", "Wait\u2026\u3042"),
    (b"{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fcharset0 Times;}{\\f17\\fcharset128 MS Mincho;}}"
     b"{\\hich\\af0\\dbch\\af17\\loch\\f0 abc\\dbch \\'82\\'a0}\\par}", "abc\u3042"),
    # The kind of characters a byte is decides its font, not the kind said last: Word's
    # paragraph defaults name the double-byte font after the others, and a lone high byte
    # then is still high ANSI; a lead byte and its trail byte are the double-byte font's.
    (b"{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fcharset0 Times;}{\\f13\\fcharset134 SimSun;}}"
     b"\\pard\\plain \\ltrch\\fcs0 \\f0\\loch\\af0\\hich\\af0\\dbch\\af13 "
     b"{\\rtlch\\fcs1 \\af0 \\ltrch\\fcs0 Caf\\'e9 \\'d6\\'d0}\\par}", "Caf\u00e9 \u4e2d"),
    (JAPANESE + b"{\\loch\\af0\\hich\\af0\\dbch\\af17 \\'82\\'a0\\'85}\\par}", "\u3042\u2026"),
    # A half-width kana is one byte of the double-byte font, in a run that declared double-byte text.
    (JAPANESE + b"{\\loch\\af0\\hich\\af0\\dbch\\f17 \\'b1}{\\hich\\af0\\dbch\\af17\\loch\\f0 )}\\par}", "\uff71)"),
    # The font a right-to-left run names is no font of a kind of characters.
    (JAPANESE + b"{\\loch\\f0 \\rtlch\\fcs1 \\af17 \\ltrch\\fcs0 \\'e9}\\par}", "\u00e9"),
])
def test_text_by_code_page(tmp_path, data, text):
    assert open_rtf(tmp_path, data).values("/paragraph::text") == [text]


# As the Cocoa text system writes a document: each paragraph ends in a
# backslash before the line end, and an empty line is a backslash alone.
COCOA = (
    b"{\\rtf1\\ansi\\ansicpg1252\\cocoartf2761\n"
    b"\\cocoatextscaling0\\cocoaplatform0{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
    b"{\\colortbl;\\red255\\green255\\blue255;}\n"
    b"{\\*\\expandedcolortbl;;}\n"
    b"\\paperw11900\\paperh16840\\margl1440\\margr1440\\vieww11520\\viewh8400\\viewkind0\n"
    b"\\pard\\tx566\\tx1133\\tx1700\\pardirnatural\\partightenfactor0\n"
    b"\n"
    b"\\f0\\fs24 \\cf0 First paragraph.\\\n"
    b"Second one, caf\\'e9.\\\n"
    b"\\\n"
    b"\\b Third\\b0  after a blank line.}"
)


@pytest.mark.parametrize("line_end", [b"\n", b"\r", b"\r\n"], ids=["lf", "cr", "crlf"])
def test_a_backslash_before_a_line_end_ends_the_paragraph(tmp_path, line_end):
    doc = open_rtf(tmp_path, COCOA.replace(b"\n", line_end))
    assert doc.values("/paragraph::text") == ["First paragraph.", "Second one, caf\u00e9.", "Third after a blank line."]
    assert doc.values("//emphasis::text") == ["Third"]


def test_missing_header_fails(tmp_path):
    with pytest.raises(ValueError) as raised:
        open_rtf(tmp_path, b"just text")
    assert str(raised.value) == "reading RTF: not an RTF document (no `{\\rtf` header)"


@pytest.mark.parametrize("data", [
    b"{\\rtf1 " + b"{" * 10_000_000,
    b"{\\rtf1 " + b"\\'41" * 1_000_000 + b"}",
    b"{\\rtf1 " + b"x" * 1000 + b"\\bin2147483647 }",
    b"{\\rtf1\\uc2147483647 \\u65?abc\\par}",
    b"{\\rtf1 " + b"{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt " * 50_000
    + b"{\\footnote " * 50_000,
    b"{\\rtf1{\\stylesheet"
    + b"".join(b"{\\s%d\\sbasedon%d s;}" % (i, i + 1) for i in range(100_000))
    + b"}\\s0 text\\par}",
])
def test_hostile_documents_read(tmp_path, data):
    doc = open_rtf(tmp_path, data)
    assert doc.nodes("^") == ["/"]


# A table nested in a cell as Word writes it: the inner paragraphs carry
# \itap2 and end their cells with \nestcell; each inner row ends in a
# starred \nesttableprops group, followed by text for readers that know no
# nesting.
NESTED = (
    rb"{\rtf1\ansi"
    rb"\trowd\cellx4000\cellx8000"
    rb"\pard\intbl Outer\par"
    rb"\pard\intbl\itap2 In 1\nestcell In 2\nestcell"
    rb"{\*\nesttableprops\trowd\trhdr\cellx1000\cellx2000\nestrow}{\nonesttables\par}"
    rb"\pard\intbl\itap2 In 3\nestcell In 4\nestcell"
    rb"{\*\nesttableprops\trowd\cellx1000\cellx2000\nestrow}{\nonesttables\par}"
    rb"\pard\intbl\cell Right\cell\row"
    rb"\pard After\par}"
)


def test_a_nested_table_is_a_table_in_its_cell(tmp_path):
    doc = open_rtf(tmp_path, NESTED)
    assert doc.values("//*<tabula> @| count") == [2]
    assert doc.values("//*<cell>/*<tabula>/*<row>/*/*<cell>::body") == ["In 3", "In 4"]
    assert doc.values("//*<cell>/*<tabula>/*<row>/*/*<cell>::title") == ["In 1", "In 2"]
    assert doc.values("/*<tabula>/*<row>/*/*<cell>::body")[1:] == ["Right"]
    assert doc.values("/*<tabula>/*<row>/*/*<cell>[1]/*<tabula> @| count") == [1]
    assert doc.values("/paragraph::text") == ["After"]


# Word's shape: the cell's paragraph before the nested table ends with \par,
# the one after it ends the outer cell.
NESTED_BETWEEN = (
    rb"{\rtf1\ansi"
    rb"\trowd\cellx8000"
    rb"\pard\intbl before\par"
    rb"\pard\intbl\itap2 Inner1\nestcell Inner2\nestcell"
    rb"{\*\nesttableprops\trowd\cellx1000\cellx2000\nestrow}{\nonesttables\par}"
    rb"\pard\intbl after\cell\row"
    rb"\pard End\par}"
)


def test_the_text_after_a_nested_table_follows_it(tmp_path):
    doc = open_rtf(tmp_path, NESTED_BETWEEN)
    assert doc.values("/*<tabula>/*<row>/*/*<cell>::body") == ["before\nInner1\nInner2\nafter"]
    assert doc.values("/*<tabula>/*<row>/*/*<cell>/paragraph::text") == ["after"]


NOTE = rb"{\super\chftn{\footnote\pard\plain{\super\chftn} In a cell.}}"


def word_note(text):
    return (rb"{\rtlch\fcs1 \af0 \ltrch\fcs0 \cs15\super\insrsid4 \chftn {\footnote \ltrpar \pard\plain "
            rb"\ltrpar\s16\ql \li0\ri0 {\rtlch\fcs1 \af0 \ltrch\fcs0 \cs15\super\insrsid4 \chftn }"
            rb"{\rtlch\fcs1 \af0 \ltrch\fcs0 \insrsid4  " + text + rb"}}}")


def test_a_paragraph_of_a_callout_alone_keeps_it(tmp_path):
    # A note on a line of its own, as Word saves it: the paragraph holds the callout and no text.
    par = rb"\pard\plain \ltrpar\ql \li0\ri0 "
    body = (par + word_note(b"One.") + rb"{\rtlch\fcs1 \af0 \ltrch\fcs0 \insrsid4 \par }"
            + par + rb"{\rtlch\fcs1 \af0 \ltrch\fcs0 \insrsid4 Text\par }"
            + par + word_note(b"Two.") + rb"{\rtlch\fcs1 \af0 \ltrch\fcs0 \insrsid4 \par }")
    doc = open_rtf(tmp_path, rb"{\rtf1\ansi\ansicpg1252\deff0" + body + b"}")
    assert doc.values("/footnote @| count") == [2]
    assert doc.values("/footnote::text") == ["One.", "Two."]
    assert doc.values("/paragraph/footnote::::resolved") == [True, True]
    assert doc.values('/paragraph[::text = "Text"]/footnote @| count') == [0]


# A note in a cell keeps its callout there, in a paragraph of the cell ended by \par too;
# one in a header cell, whose label has no block, is called out from the table.
@pytest.mark.parametrize("row, query", [
    (rb"\trowd\cellx4000\pard\intbl Cell" + NOTE + rb"\cell\row", "//*<cell>/footnote::::resolved"),
    (rb"\trowd\cellx4000\pard\intbl Cell" + NOTE + rb"\par more\cell\row", "//*<cell>/footnote::::resolved"),
    (rb"\trowd\trhdr\cellx4000\pard\intbl Head" + NOTE + rb"\cell\row\trowd\cellx4000\pard\intbl body\cell\row",
     "/*<tabula>/footnote::::resolved"),
])
def test_a_note_in_a_cell_keeps_its_callout(tmp_path, row, query):
    doc = open_rtf(tmp_path, rb"{\rtf1\ansi" + row + rb"\pard After\par}")
    assert doc.values(query) == [True]
    assert doc.values("/footnote::text") == ["In a cell."]
