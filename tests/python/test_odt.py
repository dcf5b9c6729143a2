"""OpenDocument texts read through text: — fixtures built with zipfile."""
import pytest

import _tolvo
import officegen as g
from memory_limit import open_limited
from test_docx import patched_sizes

NS = ('xmlns:office="urn:o" xmlns:text="urn:t" xmlns:style="urn:s" xmlns:table="urn:tb" xmlns:fo="urn:f" '
      'xmlns:xlink="urn:x" xmlns:dc="urn:d" xmlns:meta="urn:m" xmlns:draw="urn:dr"')
TEXT_TYPE = "application/vnd.oasis.opendocument.text"


def content(body, auto=""):
    return (f'<?xml version="1.0" encoding="UTF-8"?><office:document-content {NS}>'
            f'<office:automatic-styles>{auto}</office:automatic-styles>'
            f'<office:body><office:text>{body}</office:text></office:body></office:document-content>')


def styles(defs):
    return f'<office:document-styles {NS}><office:styles>{defs}</office:styles></office:document-styles>'


def meta(fields):
    return f'<office:document-meta {NS}><office:meta>{fields}</office:meta></office:document-meta>'


def odt(body, auto="", style_defs=None, meta_fields=None, mimetype=TEXT_TYPE):
    members = []
    if mimetype is not None:
        members.append(("mimetype", mimetype))
    members.append(("content.xml", content(body, auto)))
    if style_defs is not None:
        members.append(("styles.xml", styles(style_defs)))
    if meta_fields is not None:
        members.append(("meta.xml", meta(meta_fields)))
    return g.package(members)


def read(tmp_path, data, name="d.odt"):
    (tmp_path / name).write_bytes(data if isinstance(data, bytes) else odt(data))
    return _tolvo.open(f"text:{tmp_path / name}")


def failure(tmp_path, data, name="bad.odt"):
    (tmp_path / name).write_bytes(data)
    with pytest.raises(ValueError) as raised:
        _tolvo.open(f"text:{tmp_path / name}")
    return str(raised.value)


def p(text, style=None):
    attr = f' text:style-name="{style}"' if style else ""
    return f"<text:p{attr}>{text}</text:p>"


def text_style(name, props, parent=None):
    up = f' style:parent-style-name="{parent}"' if parent else ""
    return f'<style:style style:name="{name}" style:family="text"{up}><style:text-properties {props}/></style:style>'


@pytest.mark.parametrize("inner, expected", [
    ('x<text:s text:c="5"/>y<text:tab/><text:line-break/>z', "x y z"),
    ('a<text:s text:c="0"/>b', "ab"),
    ('<text:s/>a  \u00a0 b', "a b"),
    ('a<draw:frame><draw:text-box><text:p>boxed</text:p></draw:text-box></draw:frame> b', "a b"),
])
def test_white_space_collapses(tmp_path, inner, expected):
    assert read(tmp_path, p(inner)).values("/paragraph::text") == [expected]


def test_headings_and_quotations_from_styles(tmp_path):
    common = ('<style:style style:name="Head2" style:family="paragraph" style:default-outline-level="2"/>'
              '<style:style style:name="Q" style:display-name="Quotations" style:family="paragraph"/>')
    auto = ('<style:style style:name="P1" style:family="paragraph" style:parent-style-name="Head2"/>'
            '<style:style style:name="P2" style:family="paragraph" style:parent-style-name="Q"/>')
    body = ('<text:h text:outline-level="3">Three</text:h>'
            '<text:h text:style-name="Head2" text:outline-level="0">Zero</text:h>'
            + p("Derived", "P1") + p("q1", "Q") + p("q2", "P2") + p("after"))
    doc = read(tmp_path, odt(body, auto, common))
    assert doc.values("/section::level") == [3, 2]
    assert doc.values("/section::text")[1].startswith("Derived\n")
    assert doc.values("//blockquote::text") == ["q1 q2"]
    assert doc.values("//paragraph::text") == ["Zero", "after"]


def test_list_kinds_by_level_and_headers_numbered(tmp_path):
    auto = ('<text:list-style style:name="L1"><text:list-level-style-number text:level="1"/>'
            '<text:list-level-style-bullet text:level="2"/></text:list-style>')
    body = ('<text:list text:style-name="L1"><text:list-header>' + p("head") + '</text:list-header>'
            '<text:list-item>' + p("one") + '<text:list><text:list-item>' + p("inner")
            + '</text:list-item></text:list></text:list-item></text:list>')
    doc = read(tmp_path, odt(body, auto))
    assert doc.values("/ordered-list/ordered-item::text") == ["head", "one\ninner"]
    assert doc.values("/ordered-list/ordered-item/unordered-list/unordered-item::text") == ["inner"]


def test_inline_links_bookmarks_index_marks_and_spans(tmp_path):
    auto = (text_style("I", 'fo:font-style="italic"') + text_style("N", 'fo:font-style="normal"', parent="I")
            + text_style("C", 'style:font-pitch="fixed" fo:font-weight="bold"') + text_style("W", 'fo:font-weight="599"'))
    body = p('<text:bookmark text:name="top"/>See <text:a xlink:href="#Intro|outline">the intro</text:a>'
             ' and <text:a xlink:href="https://example.org/x">   </text:a>'
             '<text:alphabetical-index-mark text:string-value="alpha"/>'
             '<text:alphabetical-index-mark-start/>term <text:alphabetical-index-mark-end/>'
             '<text:span text:style-name="N">soft</text:span> <text:span text:style-name="C">code</text:span>'
             ' <text:span text:style-name="W">plain</text:span>'
             '<office:annotation><text:p>comment</text:p></office:annotation>'
             '<text:note text:note-class="endnote"><text:note-citation>i</text:note-citation>'
             '<text:note-body><text:p>End.</text:p></text:note-body></text:note>')
    body += '<text:table-of-content><text:index-body>' + p("toc line") + '</text:index-body></text:table-of-content>'
    doc = read(tmp_path, odt(body, auto))
    assert doc.values("/paragraph::text") == ["See the intro and term soft code plain"]
    assert doc.values("/paragraph::onym") == ["top"]
    assert doc.values("//ref::text") == ["the intro", ""]
    assert doc.values("//emphasis::text") == ["soft"]
    assert doc.values("//code::text") == ["code"]
    assert doc.values("/endnote::text") == ["End."]
    assert doc.values("/paragraph/endnote::::at") == [38]
    assert doc.nodes("/paragraph") == ["/paragraph"]


def test_later_paragraphs_of_an_item_keep_their_offsets(tmp_path):
    auto = text_style("B", 'fo:font-weight="bold"')
    body = ('<text:list><text:list-item>' + p("first words")
            + p('at<text:note text:id="n1"><text:note-citation>1</text:note-citation>'
                '<text:note-body><text:p>Note.</text:p></text:note-body></text:note> the'
                ' <text:span text:style-name="B">bold part</text:span>')
            + '<text:h text:outline-level="1"><text:a xlink:href="#x">Linked</text:a></text:h>'
            + p("tail") + '</text:list-item></text:list>')
    doc = read(tmp_path, odt(body, auto))
    item = doc.values("/unordered-list/unordered-item::text")[0]
    at = doc.values("//unordered-item/footnote::::at")[0]
    assert item.startswith("first words at the bold part")
    assert item[:at].endswith("at")
    assert doc.values("//unordered-item/emphasis::text") == ["bold part"]
    assert doc.values("//unordered-item//ref::target") == ["x"]
    assert doc.values("/footnote::text") == ["Note."]


def test_tables_header_covered_cells_and_paragraphs(tmp_path):
    cell = "<table:table-cell>{}</table:table-cell>".format
    body = ('<table:table><table:table-header-rows><table:table-row>' + cell(p("H1")) + cell(p("H2"))
            + '</table:table-row></table:table-header-rows><table:table-row>' + cell(p("a") + p("b"))
            + '<table:covered-table-cell/></table:table-row><table:table-row><table:table-cell/>'
            + cell(p("z")) + '</table:table-row></table:table>')
    # Empty and covered cells keep their column: "z" stays under H2.
    assert read(tmp_path, body).values("/ordered-list/ordered-item::text") == ["H1: a b", "H2: z"]


def note(ident, text, kind="footnote"):
    return (f'<text:note text:id="{ident}" text:note-class="{kind}"><text:note-citation>1</text:note-citation>'
            f'<text:note-body><text:p>{text}</text:p></text:note-body></text:note>')


# The white space that lays the XML out between a cell's paragraphs is no text of the cell.
@pytest.mark.parametrize("gap", ["", "\n      "])
def test_a_note_in_a_cell_moves_to_the_end_linked_to_its_callout(tmp_path, gap):
    cell = "<table:table-cell>{}</table:table-cell>".format
    body = ('<table:table><table:table-row>'
            + cell(gap + p("anchor" + note("ftn1", "In a cell.")) + gap + p("more") + gap)
            + cell(p("plain")) + '</table:table-row></table:table>' + p("After" + note("ftn2", "Later.", "endnote")))
    doc = read(tmp_path, odt(body))
    assert doc.values("//*<cell>::body") == ["anchor more", "plain"]
    assert doc.values("/footnote::text") == ["In a cell."]
    assert doc.values("/endnote::text") == ["Later."]
    assert doc.values("//*<cell>/footnote::::at") == [6]
    assert doc.values("//*<cell>/footnote::::resolved") == [True]


def test_a_paragraph_of_a_callout_alone_keeps_it(tmp_path):
    # A note on a line of its own, as a writer saves it: the paragraph holds the note and no text.
    body = p(note("ftn1", "One."), "Standard") + p("Text", "Standard") + p(note("ftn2", "Two."), "Standard")
    doc = read(tmp_path, odt(body))
    assert doc.values("/footnote @| count") == [2]
    assert doc.values("/footnote::text") == ["One.", "Two."]
    assert doc.values("/paragraph/footnote::::resolved") == [True, True]
    assert doc.values('/paragraph[::text = "Text"]/footnote @| count') == [0]


def test_a_note_in_a_header_cell_is_called_from_its_table(tmp_path):
    cell = "<table:table-cell>{}</table:table-cell>".format
    body = ('<table:table><table:table-header-rows><table:table-row>' + cell(p("Head" + note("ftn1", "On a label.")))
            + '</table:table-row></table:table-header-rows><table:table-row>' + cell(p("body"))
            + '</table:table-row></table:table>')
    doc = read(tmp_path, odt(body))
    assert doc.values("//*<cell>::title") == ["Head"]
    assert doc.values("/*<tabula>/footnote::::resolved") == [True]
    assert doc.values("/footnote::text") == ["On a label."]


def test_a_table_in_a_cell_is_a_table_of_that_cell(tmp_path):
    cell = "<table:table-cell>{}</table:table-cell>".format
    inner = '<table:table><table:table-row>' + cell(p("x")) + cell(p("y")) + '</table:table-row></table:table>'
    body = ('<table:table><table:table-row>' + cell(p("1") + inner) + cell(p("2")) + '</table:table-row>'
            '<table:table-row>' + cell(p("3")) + '</table:table-row></table:table>')
    doc = read(tmp_path, odt(body))
    assert doc.values("/*<tabula>/*<row>/*/*<cell>::body") == ["1\nx\ny", "2", "3"]
    assert doc.values("//*<cell>/*<tabula>/*<row>/*/*<cell>::body") == ["x", "y"]


def test_the_text_after_a_nested_table_follows_it(tmp_path):
    cell = "<table:table-cell>{}</table:table-cell>".format
    inner = '<table:table><table:table-row>' + cell(p("Inner1")) + cell(p("Inner2")) + '</table:table-row></table:table>'
    body = '<table:table><table:table-row>' + cell(p("before") + inner + p("after")) + '</table:table-row></table:table>'
    doc = read(tmp_path, odt(body))
    assert doc.values("/*<tabula>/*<row>/*/*<cell>::body") == ["before\nInner1\nInner2\nafter"]
    assert doc.values("/*<tabula>/*<row>/*/*<cell>/paragraph::text") == ["after"]


def test_tables_nested_past_the_bound_are_text_of_the_deepest_cell(tmp_path):
    # Tables nest in cells 32 deep; the paragraphs of deeper ones join the deepest cell.
    depth = 40
    body = ("<table:table><table:table-row><table:table-cell>" * depth + p("t")
            + "</table:table-cell>" + "<table:table-cell>" + p("u") + "</table:table-cell>"
            + "</table:table-row></table:table>" + "</table:table-cell></table:table-row></table:table>" * (depth - 1))
    doc = read(tmp_path, odt(body))
    assert doc.values("//*<tabula> @| count") == [32]
    assert doc.values("//*<cell>::body")[-1] == "t u"


def test_metadata(tmp_path):
    fields = ('<meta:initial-creator>A</meta:initial-creator><dc:creator>B</dc:creator>'
              '<dc:title>One</dc:title><dc:title>Two</dc:title><dc:title>  </dc:title>'
              '<meta:keyword>Rust</meta:keyword><meta:keyword>rust</meta:keyword>')
    doc = read(tmp_path, odt(p("x"), meta_fields=fields))
    assert doc.values("::::author") == [["A", "B"]]
    assert doc.values("::::title") == [["One", "Two"]]
    assert doc.values("::::keywords") == [["Rust", "rust"]]


def test_flat_documents_and_zip_sniffing(tmp_path):
    flat = ('<?xml version="1.0" encoding="UTF-8"?><office:document ' + NS + '>'
            '<office:meta><dc:title>Flat</dc:title></office:meta><office:body><office:text>'
            + p("flat text") + '</office:text></office:body></office:document>')
    doc = read(tmp_path, flat.encode(), name="f.fodt")
    assert doc.values("/paragraph::text") == ["flat text"]
    assert doc.values("::::title") == ["Flat"]
    assert read(tmp_path, odt(p("zipped")), name="z.zip").values("/paragraph::text") == ["zipped"]
    # A zip is taken for a text only by its mimetype member, though an .odt without one is read:
    # without it the zip is an archive, its members' documents grafted under them.
    plain = read(tmp_path, odt(p("x"), mimetype=None), name="n.zip")
    assert plain.format == "archive"
    assert plain.nodes("/*") == ["/content.xml"]


@pytest.mark.parametrize("data, expected", [
    (b"PK junk", "as OpenDocument: not an OpenDocument (zip) container: "),
    (odt(p("x"), mimetype="application/vnd.oasis.opendocument.presentation\n"),
     'as OpenDocument: the package\'s mimetype is "application/vnd.oasis.opendocument.presentation", '
     "not an OpenDocument text"),
    (g.package({"mimetype": TEXT_TYPE}), "as OpenDocument: content.xml is missing \u2014 not an OpenDocument package"),
    (g.package({"content.xml": content(p("x")), "styles.xml": "<office:document-styles><a></b>"}),
     "as OpenDocument: malformed ODF XML in styles.xml: "),
    (b"<office:document><office:body><office:text><text:p>cut", None),
    (b"<office:document><office:body><office:text><text:p>a</text:h>", "as OpenDocument: malformed ODF XML in content.xml: "),
    (b"<office:document>\xff</office:document>", "as OpenDocument: member (flat document): "),
    (b"<office:document><office:body><office:text><text:p>a<text:sp", "as OpenDocument: malformed ODF XML in content.xml: "),
])
def test_errors(tmp_path, data, expected):
    if expected is None:
        assert read(tmp_path, data, name="cut.fodt").values("/paragraph::text") == ["cut"]
        return
    assert expected in failure(tmp_path, data, name="bad.fodt" if not data.startswith(b"PK") else "bad.odt")


def test_encrypted_content_counts_as_missing(tmp_path):
    data = bytearray(odt(p("secret"), mimetype=None))
    data[6] |= 1  # the local header's general-purpose flag: encrypted
    at = data.rfind(b"PK\x01\x02")
    data[at + 8] |= 1
    assert "content.xml is missing" in failure(tmp_path, bytes(data))


def test_notes_nested_too_deep_are_refused_and_deep_spans_read(tmp_path):
    note = '<text:note><text:note-body><text:p>'
    deep = p("x" + note * 100000 + "y" + "</text:p></text:note-body></text:note>" * 100000)
    assert "notes nested deeper than 64 levels" in failure(tmp_path, odt(deep))
    spans = p('<text:span>' * 200000 + "s" + '</text:span>' * 200000)
    assert read(tmp_path, odt(spans)).values("/paragraph::text") == ["s"]


def test_style_cycles_end_and_packages_without_mimetype_read(tmp_path):
    auto = ('<style:style style:name="A" style:family="paragraph" style:parent-style-name="B"/>'
            '<style:style style:name="B" style:family="paragraph" style:parent-style-name="A"/>')
    doc = read(tmp_path, odt(p("looped", "A"), auto, mimetype=None))
    assert doc.values("/paragraph::text") == ["looped"]


def test_an_encoding_label_decodes_every_member(tmp_path):
    latin = content(p("caf\u00e9")).replace(' encoding="UTF-8"', '').encode("latin-1")
    (tmp_path / "l.odt").write_bytes(g.package({"mimetype": TEXT_TYPE, "content.xml": latin}))
    doc = _tolvo.open(f"text:{tmp_path / 'l.odt'}?encoding=latin1")
    assert doc.values("/paragraph::text") == ["caf\u00e9"]
    assert "member content.xml: " in failure(tmp_path, g.package({"mimetype": TEXT_TYPE, "content.xml": latin}))


def test_hostile_packages_fail_cleanly_under_a_memory_limit(tmp_path):
    base = odt(p("x"))
    bomb = g.package({"mimetype": TEXT_TYPE, "content.xml": content(p("x")) + " " * 100_000_000})
    cases = {
        "huge.odt": (patched_sizes(base, "content.xml", 0xC0000000), "member content.xml: "),
        "bomb.odt": (patched_sizes(bomb, "content.xml", 1024), "member content.xml: "),
        "cut.odt": (base[:base.find(b"PK\x01\x02")], "as OpenDocument: not an OpenDocument (zip) container: "),
    }
    lines = open_limited(tmp_path, {name: data for name, (data, _) in cases.items()})
    for line, (_, fragment) in zip(lines, cases.values()):
        assert fragment in line
