"""Word documents read through text: — fixtures built with zipfile."""
import struct

import pytest

import _tolvo
import officegen as g
from memory_limit import open_limited

Q = '<w:style w:type="paragraph" w:styleId="{0}"/>'


def read(tmp_path, body, name="d.docx", options="", **parts):
    data = body if isinstance(body, bytes) and body.startswith(b"PK") else g.docx(body, **parts)
    (tmp_path / name).write_bytes(data)
    return _tolvo.open(f"text:{tmp_path / name}{options}")


def failure(tmp_path, data, options=""):
    (tmp_path / "bad.docx").write_bytes(data)
    with pytest.raises(ValueError) as raised:
        _tolvo.open(f"text:{tmp_path / 'bad.docx'}{options}")
    return str(raised.value)


def texts(doc, path="//*"):
    return [(n, doc.values(n + "::text")[0]) for n in doc.nodes(path)]


def test_headings_from_outline_levels_and_style_chains(tmp_path):
    styles = g.styles_xml([g.style("H0", outline=0), g.style("Inh", based_on="H0"),
                           g.style("Own", based_on="H0", outline=2),
                           g.style("Cy1", based_on="Cy2"), g.style("Cy2", based_on="Cy1"),
                           Q.format("quote")])
    body = (g.styled("H0", "A") + g.styled("Inh", "B") + g.styled("Own", "C") + g.styled("Cy1", "cycle")
            + g.styled("quote", "not a quote") + g.para("own", '<w:outlineLvl w:val="+1"/>'))
    doc = read(tmp_path, body, styles=styles)
    assert doc.nodes("//section") == ["/section[1]", "/section[2]", "/section[2]/section[1]", "/section[2]/section[2]"]
    assert doc.values("//section::::level") == [1, 1, 3, 2]
    assert doc.values("//section::title") == ["A", "B", "C", "own"]
    assert doc.values("//paragraph::text") == ["cycle", "not a quote"]
    assert doc.nodes("//blockquote") == []


def test_quote_styles_share_one_blockquote(tmp_path):
    styles = g.styles_xml([Q.format("Quote"), g.style("MyQuote", based_on="IntenseQuote"), Q.format("IntenseQuote")])
    doc = read(tmp_path, g.styled("Quote", "a") + g.styled("MyQuote", "b") + g.para("after"), styles=styles)
    assert texts(doc, "/*") == [("/blockquote", "a b"), ("/paragraph", "after")]


NUMBERING = g.numbering_xml({"0": ["decimal", "bullet"], "1": ["bullet"], "2": ["none"]},
                            {"1": "0", "2": "1", "3": "2", "4": "9"})


@pytest.mark.parametrize("paragraphs, shape", [
    # bullet, none and an unknown abstract all make unordered lists
    ([(2, 0, "b")], ["/unordered-list", "/unordered-list/unordered-item"]),
    ([(3, 0, "n")], ["/unordered-list", "/unordered-list/unordered-item"]),
    ([(4, 0, "u")], ["/unordered-list", "/unordered-list/unordered-item"]),
    ([(1, 0, "a"), (1, 1, "b"), (1, 0, "c")],
     ["/ordered-list", "/ordered-list/ordered-item[1]", "/ordered-list/ordered-item[1]/unordered-list",
      "/ordered-list/ordered-item[1]/unordered-list/unordered-item", "/ordered-list/ordered-item[2]"]),
    # a first item at level 2 opens three lists at once
    ([(2, 2, "deep")], ["/unordered-list", "/unordered-list/unordered-list",
                        "/unordered-list/unordered-list/unordered-list",
                        "/unordered-list/unordered-list/unordered-list/unordered-item"]),
    # another numbering at the same level starts another list
    ([(1, 0, "a"), (2, 0, "b")], ["/ordered-list", "/ordered-list/ordered-item",
                                  "/unordered-list", "/unordered-list/unordered-item"]),
])
def test_lists_nest_by_level(tmp_path, paragraphs, shape):
    body = "".join(g.numbered(*p) for p in paragraphs)
    doc = read(tmp_path, body, numbering=NUMBERING)
    assert doc.nodes("//*") == shape


def test_revisions_bookmarks_and_header_rows(tmp_path):
    body = (g.para("kept", inner='<w:del><w:r><w:delText>gone</w:delText><w:t>gone too</w:t></w:r></w:del>'
                                 '<w:moveFrom><w:r><w:t>moved</w:t></w:r></w:moveFrom>'
                                 '<w:ins><w:r><w:t> added</w:t></w:r></w:ins>')
            + '<w:bookmarkStart w:id="0" w:name="_GoBack"/><w:bookmarkStart w:id="1" w:name="here"/>'
            + '<w:tbl><w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc>' + g.para("Name") + '</w:tc></w:tr>'
            + '<w:tr><w:trPr><w:tblHeader/></w:trPr><w:tc>' + g.para("a") + g.para("b") + '</w:tc></w:tr></w:tbl>'
            + g.para("named"))
    doc = read(tmp_path, body)
    assert doc.values("/paragraph[1]::text") == ["kept added"]
    assert doc.values("//anchor") == []
    assert doc.values("/ordered-list//unordered-item::text") == ["Name: a b"]
    assert doc.values("/paragraph[2]::onym") == ["here"]


def header_table(header):
    row = "<w:tr>%s<w:tc>" + g.para("Name") + "</w:tc><w:tc>" + g.para("Size") + "</w:tc></w:tr>"
    return ("<w:tbl>" + row % (f"<w:trPr>{header}</w:trPr>" if header else "")
            + "<w:tr><w:tc>" + g.para("a") + "</w:tc><w:tc>" + g.para("1") + "</w:tc></w:tr></w:tbl>")


@pytest.mark.parametrize("header, cells, labels", [
    ("<w:tblHeader/>", ["a", "1"], ["Name", "Size"]),
    ('<w:tblHeader w:val="1"/>', ["a", "1"], ["Name", "Size"]),
    ('<w:tblHeader w:val="true"/>', ["a", "1"], ["Name", "Size"]),
    # an on/off property is off for 0, false and off
    ('<w:tblHeader w:val="0"/>', ["Name", "Size", "a", "1"], [None] * 4),
    ('<w:tblHeader w:val="false"/>', ["Name", "Size", "a", "1"], [None] * 4),
    ('<w:tblHeader w:val="off"/>', ["Name", "Size", "a", "1"], [None] * 4),
    ("", ["Name", "Size", "a", "1"], [None] * 4),
])
def test_a_header_row_is_one_marked_on(tmp_path, header, cells, labels):
    doc = read(tmp_path, header_table(header))
    assert doc.values("/ordered-list//unordered-item::text") == [
        f"{label}: {cell}" if label else cell for cell, label in zip(cells, labels)]
    assert doc.values("/ordered-list//unordered-item::title") == labels


def test_a_nested_table_is_a_table_in_its_cell_and_the_outer_row_keeps_its_cells(tmp_path):
    inner = '<w:tbl><w:tr><w:tc>' + g.para("x") + '</w:tc><w:tc>' + g.para("y") + '</w:tc></w:tr></w:tbl>'
    body = ('<w:tbl><w:tr><w:tc>' + g.para("1") + inner + '</w:tc><w:tc>' + g.para("2") + '</w:tc></w:tr>'
            '<w:tr><w:tc>' + g.para("3") + '</w:tc></w:tr></w:tbl>')
    doc = read(tmp_path, body)
    rows = doc.nodes("/ordered-list/ordered-item")
    assert [doc.values(r + "/unordered-list/unordered-item::body") for r in rows] == [["1\nx\ny", "2"], ["3"]]
    assert doc.values("/ordered-list/ordered-item[1]/unordered-list/unordered-item[1]/ordered-list"
                      "/ordered-item/unordered-list/unordered-item::text") == ["x", "y"]


def fld(instr, result="", separate=True):
    parts = ['<w:r><w:fldChar w:fldCharType="begin"/></w:r>', f'<w:r><w:instrText>{instr}</w:instrText></w:r>']
    if separate:
        parts.append('<w:r><w:fldChar w:fldCharType="separate"/></w:r>')
        parts.append(f'<w:r><w:t>{result}</w:t></w:r>')
    parts.append('<w:r><w:fldChar w:fldCharType="end"/></w:r>')
    return "".join(parts)


def test_fields_make_links_index_marks_and_citations(tmp_path):
    source = ("<b:Tag>Doe20</b:Tag><b:SourceType>Book</b:SourceType>"
              "<b:Author><b:Author><b:NameList><b:Person><b:Last>Doe</b:Last><b:First>Jane</b:First></b:Person>"
              "<b:Person><b:Last>Roe</b:Last></b:Person></b:NameList></b:Author></b:Author>"
              "<b:Title>On &amp; Off</b:Title><b:Year>2020</b:Year>")
    body = (g.para("Start", inner='<w:bookmarkStart w:id="1" w:name="mark"/>')
            + g.para("", inner=fld(' REF mark \\h ', "see") + fld('HYPERLINK "https://example.org/a b"', "site")
                     + fld('HYPERLINK "https://x.org"', separate=False)
                     + fld(' XE "Term" ') + fld('CITATION Doe20 \\l 1033 \\p "3-5"', "(Doe)"))
            + g.para("", inner='<w:hyperlink r:id="rId5"><w:r><w:t> out </w:t></w:r></w:hyperlink>'
                               '<w:hyperlink r:id="rNone"><w:r><w:t>plain</w:t></w:r></w:hyperlink>'))
    extra = {"customXml/item2.xml": g.sources_xml(["<b:Tag>Late</b:Tag><b:Title>Second</b:Title>"]),
             "customXml/item10.xml": g.sources_xml([source]),
             "customXml/item1.xml": "<root>no sources</root>",
             "customXml/itemProps1.xml": "<ds:datastoreItem xmlns:ds='x'/>"}
    doc = read(tmp_path, body, rels=g.rels_xml({"rId5": "https://example.com/"}), extra=extra)
    assert doc.values("//ref::target") == ["mark", "https://example.org/a b", "https://x.org", "https://example.com/"]
    assert doc.values("//ref::text") == ["see", "site", "", "out"]
    assert doc.values("//ref[1]::::resolved") == [True]
    assert doc.values("//index-mark::term") == ["Term"]
    assert doc.values("//cit::target") == ["Doe20"]
    assert doc.values("//cit::locator") == ["3-5"]
    assert doc.values("//cit::::resolved") == [True]
    assert doc.values("/paragraph[2]::text") == ["seesite(Doe)"]
    assert doc.values("/paragraph[3]::text") == ["out plain"]
    # item10 sorts before item2
    assert doc.values("//bib::onym") == ["Doe20", "Late"]
    assert doc.values("//bib::::genus") == ["liber", None]
    assert doc.values("//bib::") == ["Doe, Jane; Roe. On & Off. 2020", "Second"]
    assert doc.values("//bib::auctor") == ["Doe, Jane; Roe", None]
    assert doc.values("//bib::annus") == ["2020", None]


@pytest.mark.parametrize("field, value", [
    ("auctor", "Doe, Jane"), ("author", "Doe, Jane"), ("Autor", "Doe, Jane"), ("автор", "Doe, Jane"),
    ("title", "On"), ("year", "2020"), ("nonsense", None),
])
def test_bibliography_fields_answer_by_their_names_in_other_languages(tmp_path, field, value):
    source = ("<b:Tag>Doe20</b:Tag><b:SourceType>Book</b:SourceType><b:Author><b:Author><b:NameList><b:Person>"
              "<b:Last>Doe</b:Last><b:First>Jane</b:First></b:Person></b:NameList></b:Author></b:Author>"
              "<b:Title>On</b:Title><b:Year>2020</b:Year>")
    doc = read(tmp_path, g.para("x"), extra={"customXml/item1.xml": g.sources_xml([source])})
    assert doc.values(f"//bib::{field}") == [value]


def test_a_bibliography_field_hides_only_its_own_result(tmp_path):
    begin = ('<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> BIBLIOGRAPHY </w:instrText></w:r>'
             '<w:r><w:fldChar w:fldCharType="separate"/></w:r>')
    body = (g.para("Before", inner=begin + '<w:r><w:t>hidden one</w:t></w:r>')
            + g.para("hidden two", inner=fld("PAGEREF x", "3"))
            + g.para("hidden three", inner='<w:r><w:fldChar w:fldCharType="end"/></w:r><w:r><w:t>after</w:t></w:r>')
            + g.para("next"))
    doc = read(tmp_path, body)
    assert doc.values("/paragraph::text") == ["Before", "after", "next"]


def test_notes_link_to_their_callouts(tmp_path):
    body = g.para("Text", inner='<w:r><w:footnoteReference w:id="1"/></w:r><w:r><w:endnoteReference w:id="1"/></w:r>')
    doc = read(tmp_path, body, footnotes=g.notes_xml("footnote", {"1": "foot"}),
               endnotes=g.notes_xml("endnote", {"1": "end"}))
    assert texts(doc, "/*") == [("/paragraph", "Text"), ("/footnote", "foot"), ("/endnote", "end")]
    assert doc.values("/paragraph/*::::resolved") == [True, True]


def test_core_properties(tmp_path):
    core = g.core_xml([("dc:subject", "Subj"), ("cp:category", "Cat"), ("dc:creator", "Ann"),
                       ("dc:creator", "Bob"), ("cp:keywords", "alpha; beta, Alpha ,, gamma"),
                       ("dc:title", "  "), ("dc:description", "two\n   lines"),
                       ("dcterms:created", "2024-01-02T03:04:05Z")])
    doc = read(tmp_path, g.para("x"), core=core)
    assert doc.values("::::category") == ["Cat"]
    assert doc.values("::category") == ["Cat"]
    assert doc.values("::::subject") == ["Subj"]
    assert doc.values("::::author") == [["Ann", "Bob"]]
    assert doc.values("::::keywords") == ["alpha; beta, Alpha ,, gamma"]
    assert doc.values("::::description") == ["two lines"]
    assert doc.values("::::created") == ["2024-01-02T03:04:05Z"]
    assert doc.values("::::title") == [None]
    subject_only = read(tmp_path, g.para("x"), name="s.docx", core=g.core_xml([("dc:subject", "Subj")]))
    assert subject_only.values("::category") == ["Subj"]


def test_member_decoding(tmp_path):
    text = g.document_xml(g.para("caf\u00e9")).replace('encoding="UTF-8"', 'encoding="UTF-16"')
    utf16 = g.docx(b"\xff\xfe" + text.encode("utf-16-le"))
    assert read(tmp_path, utf16).values("/paragraph::text") == ["caf\u00e9"]
    latin = g.docx(g.document_xml(g.para("caf\u00e9")).replace(' encoding="UTF-8"', "").encode("latin-1"))
    message = failure(tmp_path, latin)
    assert message.startswith("reading ") and ": as Word: member word/document.xml: not valid UTF-8 at byte " in message
    (tmp_path / "l.docx").write_bytes(latin)
    doc = _tolvo.open(f"text:{tmp_path / 'l.docx'}?encoding=windows-1252")
    assert doc.values("/paragraph::text") == ["caf\u00e9"]


@pytest.mark.parametrize("data, message", [
    (b"plain text, no zip", "as Word: not a docx (zip) container: "),
    (g.package({"content.xml": "<x/>"}), "as Word: word/document.xml is missing \u2014 not a Word document"),
    (g.docx(g.para("x"), footnotes="<w:footnotes><w:footnote w:id='1'><w:p>"
                                   "</w:footnote></w:footnotes>"), "as Word: malformed OOXML in word/footnotes.xml: "),
    (g.docx(g.para("a &b")), "as Word: malformed OOXML in word/document.xml: "),
    (g.docx(g.para("x")[:-8] + "<w:r"), "as Word: malformed OOXML in word/document.xml: "),
])
def test_errors(tmp_path, data, message):
    assert message in failure(tmp_path, data)


def test_damaged_optional_parts_keep_what_came_before(tmp_path):
    styles = g.styles_xml([g.style("H", outline=0), g.style("Later", outline=1)])
    styles = styles[:styles.find("Later") + 8]
    doc = read(tmp_path, g.styled("H", "Head"), styles=styles,
               rels='<Relationships><Relationship Id="a" Target="1"/><Relationship Id="a" Target="2"/><x',
               extra={})
    assert doc.values("/section::title") == ["Head"]
    assert doc.nodes("//ref") == []


def test_doctype_entities_never_expand(tmp_path):
    laughs = ('<?xml version="1.0"?><!DOCTYPE w:document [<!ENTITY a "aaaaaaaaaa">'
              + "".join(f'<!ENTITY {chr(98 + i)} "{("&" + chr(97 + i) + ";") * 10}">' for i in range(8))
              + ']>' + g.document_xml(g.para("x") + "<w:p><w:r><w:t>&i;</w:t></w:r></w:p>").split("?>", 1)[1])
    doc = read(tmp_path, g.docx(laughs.encode()))
    assert doc.values("/paragraph::text") == ["x"]


def test_deep_nesting_is_read_without_recursion(tmp_path):
    sdt = "<w:sdt><w:sdtContent>" * 200000 + g.para("deep") + "</w:sdtContent></w:sdt>" * 200000
    assert read(tmp_path, sdt).values("/paragraph::text") == ["deep"]
    tables = "<w:tbl><w:tr><w:tc>" * 10000 + g.para("t") + "</w:tc></w:tr></w:tbl>" * 10000
    # Tables nest in cells 32 deep; the deeper ones are text of the deepest cell.
    doc = read(tmp_path, tables, name="t.docx")
    assert doc.values("//*<tabula> @| count") == [32]
    assert doc.values("//*<cell>::body")[-1] == "t"


def patched_sizes(data, name, size):
    """The package with `name`'s declared uncompressed size set to `size` in both headers."""
    data = bytearray(data)
    raw = name.encode()
    at = data.find(b"PK\x03\x04" + bytes(0))
    while at != -1:
        if data[at + 30:at + 30 + len(raw)] == raw:
            struct.pack_into("<I", data, at + 22, size)
        at = data.find(b"PK\x03\x04", at + 4)
    at = data.find(b"PK\x01\x02")
    while at != -1:
        if data[at + 46:at + 46 + len(raw)] == raw:
            struct.pack_into("<I", data, at + 24, size)
        at = data.find(b"PK\x01\x02", at + 4)
    return bytes(data)


def test_hostile_packages_fail_cleanly_under_a_memory_limit(tmp_path):
    base = g.docx(g.para("x"))
    bomb_body = g.document_xml(g.para("x")) + " " * 100_000_000
    cases = {
        # a member declaring 3 GiB is refused before it is inflated
        "huge.docx": (patched_sizes(base, "word/document.xml", 0xC0000000), "member word/document.xml: "),
        # one inflating 100 MB past its declared 1 KiB stops at the declared size
        "bomb.docx": (patched_sizes(g.docx(bomb_body.encode()), "word/document.xml", 1024),
                      "member word/document.xml: "),
        "cut.docx": (base[:base.find(b"PK\x01\x02")], "as Word: not a docx (zip) container: "),
    }
    lines = open_limited(tmp_path, {name: data for name, (data, _) in cases.items()})
    for line, (_, fragment) in zip(lines, cases.values()):
        assert fragment in line
