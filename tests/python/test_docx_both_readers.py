"""Word packages read alike by the office reader (text:) and the importer
(koine:) — fixtures built with zipfile."""
import json

import pytest

import _tolvo
import officegen as g

PACKAGE_RELS = "http://schemas.openxmlformats.org/package/2006/relationships"
OFFICE_DOCUMENT = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"
STYLES = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles"
FOOTNOTES = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/footnotes"


def relationships(rows):
    """`rows`: (id, type, target)."""
    inner = "".join(f'<Relationship Id="{i}" Type="{t}" Target="{target}"/>' for i, t, target in rows)
    return f'<Relationships xmlns="{PACKAGE_RELS}">{inner}</Relationships>'


def run(text):
    return f'<w:r><w:t xml:space="preserve">{text}</w:t></w:r>'


def mark(kind):
    return f'<w:r><w:fldChar w:fldCharType="{kind}"/></w:r>'


def instr(text):
    return f'<w:r><w:instrText xml:space="preserve">{text}</w:instrText></w:r>'


def page_ref(bookmark, page):
    return mark("begin") + instr(f" PAGEREF {bookmark} \\h ") + mark("separate") + run(page) + mark("end")


# A table of contents whose field result spans its entries' paragraphs.
TOC = (g.para("", inner=mark("begin") + instr(' TOC \\o "1-3" \\h ') + mark("separate")
              + run("FIGURES") + "<w:r><w:tab/></w:r>" + page_ref("_Toc1", "iv"))
       + g.para("", inner=run("TABLES") + "<w:r><w:tab/></w:r>" + page_ref("_Toc2", "v"))
       + g.para("", inner=mark("end"))
       + g.para("After the contents."))

HYPHENS = g.para("", inner='<w:r><w:t>e</w:t><w:noBreakHyphen/><w:t>mail in</w:t><w:softHyphen/>'
                          '<w:t>box</w:t></w:r>')

HEADING_STYLES = g.styles_xml([g.style("Heading1", outline=0)])


def moved_main_part():
    """The main document at doc/main.xml, with its styles and notes at names of their own."""
    body = g.styled("Heading1", "Moved") + g.para("Body", inner='<w:r><w:footnoteReference w:id="1"/></w:r>')
    return g.package([
        ("[Content_Types].xml", "<Types/>"),
        ("_rels/.rels", relationships([("rId1", OFFICE_DOCUMENT, "/doc/main.xml")])),
        ("doc/main.xml", g.document_xml(body)),
        ("doc/_rels/main.xml.rels", relationships([("rId1", STYLES, "look.xml"),
                                                  ("rId2", FOOTNOTES, "../notes/foot.xml")])),
        ("doc/look.xml", HEADING_STYLES),
        ("notes/foot.xml", g.notes_xml("footnote", {"1": "A note."})),
    ])


def other_prefix(prefix, default=False):
    """A document, its styles and notes with WordprocessingML bound to `prefix`, or the default
    namespace for elements and `prefix` for attributes, and the conventional "w" bound elsewhere."""
    def rename(xml):
        decl = (f'xmlns="{g.W}" ' if default else "") + f'xmlns:{prefix}="{g.W}" xmlns:w="urn:other"'
        element = "" if default else f"{prefix}:"
        xml = xml.replace(f'xmlns:w="{g.W}"', decl)
        return xml.replace("<w:", "<" + element).replace("</w:", "</" + element).replace(" w:", f" {prefix}:")
    body = (g.styled("Heading1", "Title") + g.para("Text", inner='<w:r><w:footnoteReference w:id="1"/></w:r>')
            + g.para("", inner='<w:r><w:t>e</w:t><w:noBreakHyphen/><w:t>mail</w:t></w:r>'))
    return g.docx(rename(g.document_xml(body)).encode(), styles=rename(HEADING_STYLES),
                  footnotes=rename(g.notes_xml("footnote", {"1": "A note."})))


def builtin_headings():
    """Word's own heading styles, by name, without an outline level of their own."""
    def named(style_id, name, based_on="Normal"):
        return (f'<w:style w:type="paragraph" w:styleId="{style_id}"><w:name w:val="{name}"/>'
                f'<w:basedOn w:val="{based_on}"/></w:style>')
    styles = g.styles_xml(['<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/>'
                           '</w:style>', named("Heading1", "heading 1"), named("Heading2", "Heading 2"),
                           named("Mine", "My heading", based_on="Heading1"), named("Heading10", "heading 10")])
    body = (g.styled("Heading1", "Intro") + g.para("Body") + g.styled("Heading2", "Detail")
            + g.styled("Heading10", "not a heading") + g.styled("Mine", "Derived"))
    return g.docx(body, styles=styles)


def cells(*paragraphs_per_cell):
    return "".join("<w:tc>" + "".join(p) + "</w:tc>" for p in paragraphs_per_cell)


# A table in the first cell of the outer table's first row, as Word nests it.
INNER = "<w:tbl><w:tr>" + cells([g.para("x")], [g.para("y")]) + "</w:tr></w:tbl>"
NESTED = ("<w:tbl><w:tr>" + cells([g.para("1"), INNER, g.para("")], [g.para("2")]) + "</w:tr>"
          "<w:tr>" + cells([g.para("3")]) + "</w:tr></w:tbl>" + g.para("After"))

# The cell's text after a nested table follows the table.
INNER_BETWEEN = "<w:tbl><w:tr>" + cells([g.para("Inner1")], [g.para("Inner2")]) + "</w:tr></w:tbl>"
NESTED_BETWEEN = "<w:tbl><w:tr>" + cells([g.para("before"), INNER_BETWEEN, g.para("after")]) + "</w:tr></w:tbl>"

# Paragraphs that hold a note's callout and nothing else, as Word writes a note on its own line;
# the second note is cross-referenced, so Word puts a bookmark around its callout.
CALLOUTS_ALONE = (g.para("", inner='<w:r><w:footnoteReference w:id="1"/></w:r>') + g.para("Text")
                  + g.para("", inner='<w:bookmarkStart w:id="0" w:name="_Ref2"/>'
                                     '<w:r><w:footnoteReference w:id="2"/></w:r><w:bookmarkEnd w:id="0"/>'))


def callouts_alone():
    return g.docx(CALLOUTS_ALONE, footnotes=g.notes_xml("footnote", {"1": "One.", "2": "Two."}))


NOTE_IN_A_CELL = ("<w:tbl><w:tr>" + cells([g.para("cell", inner='<w:r><w:footnoteReference w:id="1"/></w:r>')])
                  + "</w:tr></w:tbl>" + g.para("After"))

HEADER_ROW = '<w:trPr><w:tblHeader/></w:trPr>'
NOTE_IN_A_HEADER = ("<w:tbl><w:tr>" + HEADER_ROW
                    + cells([g.para("Head", inner='<w:r><w:footnoteReference w:id="1"/></w:r>')]) + "</w:tr>"
                    "<w:tr>" + cells([g.para("body")]) + "</w:tr></w:tbl>")
TABLE_IN_A_HEADER = ("<w:tbl><w:tr>" + HEADER_ROW + cells([g.para("Head"), INNER, g.para("")]) + "</w:tr>"
                     "<w:tr>" + cells([g.para("body")]) + "</w:tr></w:tbl>")

OMML = "http://schemas.openxmlformats.org/officeDocument/2006/math"


def equation(prefix="m"):
    """"The angle is θ." with θ an Office math zone, and "a/b" a fraction of two math runs."""
    def r(text):
        return f"<{prefix}:r><w:rPr/><{prefix}:t>{text}</{prefix}:t></{prefix}:r>"
    zone = f'<{prefix}:oMath xmlns:{prefix}="{OMML}">{r("θ")}</{prefix}:oMath>'
    fraction = (f'<{prefix}:oMathPara xmlns:{prefix}="{OMML}"><{prefix}:oMath><{prefix}:f>'
                f"<{prefix}:num>{r('a')}</{prefix}:num><{prefix}:den>{r('b')}</{prefix}:den>"
                f"</{prefix}:f></{prefix}:oMath></{prefix}:oMathPara>")
    body = (g.para("The angle is ", inner=zone + '<w:r><w:t>.</w:t></w:r>') + g.para("", inner=fraction)
            + "<w:tbl><w:tr>" + cells([g.para("x = ", inner=zone)]) + "</w:tr></w:tbl>")
    return g.docx(body)


def two_main_parts(target, present=True):
    """word/document.xml beside word/document2.xml, the package relationship naming `target`."""
    members = [("[Content_Types].xml", "<Types/>"),
               ("_rels/.rels", relationships([("rId1", OFFICE_DOCUMENT, target)])),
               ("word/document.xml", g.document_xml(g.para("Usual"))),
               ("word/_rels/document.xml.rels", relationships([("rId1", STYLES, "styles.xml")])),
               ("word/styles.xml", HEADING_STYLES)]
    if present:
        members.append(("word/document2.xml", g.document_xml(g.para("Related"))))
    return g.package(members)


# A text box as LibreOffice and Word write it: a drawing shape and, for readers without shapes, the
# same box in VML; or the VML alone, as older writers do. Its paragraphs and tables are read once,
# after the paragraph that anchors it.
SHAPES = ('xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
          'xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape" '
          'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
          'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:v="urn:schemas-microsoft-com:vml"')
BOXED = g.para("In the box.") + "<w:tbl><w:tr>" + cells([g.para("A1")], [g.para("B1")]) + "</w:tr></w:tbl>"


def shape_box(box, requires="wps"):
    return (f'<w:r><mc:AlternateContent {SHAPES}><mc:Choice Requires="{requires}"><w:drawing><wp:anchor>'
            '<a:graphic><a:graphicData uri="http://schemas.microsoft.com/office/word/2010/wordprocessingShape">'
            f'<wps:wsp><wps:txbx><w:txbxContent>{box}</w:txbxContent></wps:txbx></wps:wsp></a:graphicData>'
            '</a:graphic></wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict><v:rect><v:textbox>'
            f'<w:txbxContent>{box}</w:txbxContent></v:textbox></v:rect></w:pict></mc:Fallback>'
            '</mc:AlternateContent></w:r>')


def vml_box(box):
    return f'<w:r><w:pict {SHAPES}><v:shape><v:textbox><w:txbxContent>{box}</w:txbxContent></v:textbox></v:shape></w:pict></w:r>'


def text_box(anchor_run):
    return g.docx(g.para("Before", inner=anchor_run) + g.para("After"))


# A LibreOffice text frame holding two tables, each in both alternatives.
TWO_TABLES = ("<w:tbl><w:tr>" + cells([g.para("A1")], [g.para("B1")]) + "</w:tr></w:tbl>"
              + "<w:tbl><w:tr>" + cells([g.para("C1")], [g.para("D1")]) + "</w:tr></w:tbl>")


# Links in cells as Word writes them: a hyperlink element to a relationship or a bookmark, and a
# HYPERLINK field; the paragraph before the table holds a link of its own.
def links_in_cells():
    def hyperlink(attribute, text):
        return (f'<w:hyperlink {attribute} w:history="1"><w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr>'
                f'<w:t>{text}</w:t></w:r></w:hyperlink>')
    field = (mark("begin") + instr(' HYPERLINK "https://f.example/" ') + mark("separate") + run("field")
             + mark("end"))
    body = (g.para("See ", inner=hyperlink('r:id="rId9"', "the site"))
            + "<w:tbl><w:tr>" + cells([g.para("Go to ", inner=hyperlink('r:id="rId9"', "the site"))],
                                      [g.para("", inner=hyperlink('w:anchor="part2"', "Part 2")),
                                       g.para("", inner=field)]) + "</w:tr></w:tbl>")
    return g.docx(body, rels=g.rels_xml({"rId9": "https://x.example/"}))


# Notes files whose only notes are the separators and the continuation notice.
def furniture_notes(kind):
    notice = f'<w:{kind} w:type="continuationNotice" w:id="1"><w:p/></w:{kind}></w:{kind}s>'
    return g.notes_xml(kind, {}).replace(f"</w:{kind}s>", notice)


CASES = [
    ("text_box_shape", lambda: text_box(shape_box(BOXED)), "/paragraph::text", ["Before", "In the box.", "After"]),
    ("text_box_shape_table", lambda: text_box(shape_box(BOXED)), "//*<cell>::body", ["A1", "B1"]),
    ("text_box_vml", lambda: text_box(vml_box(BOXED)), "/paragraph::text", ["Before", "In the box.", "After"]),
    ("text_box_vml_table", lambda: text_box(vml_box(BOXED)), "//*<cell>::body", ["A1", "B1"]),
    # A choice the readers do not understand gives way to the fallback.
    ("text_box_fallback", lambda: text_box(shape_box(BOXED, requires="wps wp14x")), "/paragraph::text",
     ["Before", "In the box.", "After"]),
    ("text_box_two_tables", lambda: text_box(shape_box(TWO_TABLES)), "//*<cell>::body", ["A1", "B1", "C1", "D1"]),
    ("text_box_two_tables_once", lambda: text_box(shape_box(TWO_TABLES)), "//*<tabula> @| count", [2]),
    ("text_box_two_tables_vml", lambda: text_box(vml_box(TWO_TABLES)), "//*<tabula> @| count", [2]),
    ("link_in_a_cell", links_in_cells, "//*<cell>/ref::target", ["https://x.example/", "part2", "https://f.example/"]),
    ("link_in_a_cell_is_no_link_after_it", links_in_cells, "/paragraph/ref::target", ["https://x.example/"]),
    ("text_box_in_a_cell_read_once",
     lambda: g.docx("<w:tbl><w:tr>" + cells([g.para("cell", inner=shape_box(g.para("boxed")))]) + "</w:tr></w:tbl>"),
     "//*<cell>::body", ["cell boxed"]),
    ("continuation_notice_no_footnote",
     lambda: g.docx(g.para("Text"), footnotes=furniture_notes("footnote"), endnotes=furniture_notes("endnote")),
     "/footnote @| count", [0]),
    ("continuation_notice_no_endnote",
     lambda: g.docx(g.para("Text"), footnotes=furniture_notes("footnote"), endnotes=furniture_notes("endnote")),
     "/endnote @| count", [0]),
    ("builtin_heading_styles", builtin_headings, "/section::title", ["Intro", "Derived"]),
    ("builtin_heading_levels", builtin_headings, "/section[1]/section::title", ["Detail"]),
    ("builtin_heading_other_names", builtin_headings, "//paragraph::text", ["Body", "not a heading"]),
    ("main_part_named_by_relationship", lambda: two_main_parts("word/document2.xml"), "//paragraph::text",
     ["Related"]),
    ("main_part_missing_falls_back", lambda: two_main_parts("word/gone.xml", present=False), "//paragraph::text",
     ["Usual"]),
    ("toc", lambda: g.docx(TOC), "/paragraph::text", ["FIGURES iv", "TABLES v", "After the contents."]),
    ("no_break_hyphen", lambda: g.docx(HYPHENS), "/paragraph::text", ["e\u2011mail inbox"]),
    ("index_entry", lambda: g.docx(g.para("Text", inner=mark("begin") + instr(' XE "Term:Sub" ') + mark("end"))),
     "//index-mark::term", ["Term:Sub"]),
    ("main_part_by_relationship", moved_main_part, "/section::title", ["Moved"]),
    ("main_part_notes", moved_main_part, "/footnote::text", ["A note."]),
    ("main_part_body", moved_main_part, "/section/paragraph::text", ["Body"]),
    ("ns0_prefix", lambda: other_prefix("ns0"), "/section::title", ["Title"]),
    ("ns0_prefix_body", lambda: other_prefix("ns0"), "/section/paragraph::text", ["Text", "e\u2011mail"]),
    ("ns0_prefix_notes", lambda: other_prefix("ns0"), "/footnote::text", ["A note."]),
    ("default_namespace", lambda: other_prefix("ns1", default=True), "/section/paragraph::text",
     ["Text", "e\u2011mail"]),
    ("default_namespace_title", lambda: other_prefix("ns1", default=True), "/section::title", ["Title"]),
    ("nested_table_in_its_cell", lambda: g.docx(NESTED), "//*<cell>/*<tabula>/*<row>/*/*<cell>::body", ["x", "y"]),
    ("nested_table_outer_cells", lambda: g.docx(NESTED), "/*<tabula>/*<row>/*/*<cell>::body", ["1\nx\ny", "2", "3"]),
    ("nested_table_tables", lambda: g.docx(NESTED), "//*<tabula> @| count", [2]),
    ("nested_table_after", lambda: g.docx(NESTED), "/paragraph::text", ["After"]),
    ("nested_table_between_texts", lambda: g.docx(NESTED_BETWEEN), "/*<tabula>/*<row>/*/*<cell>::body",
     ["before\nInner1\nInner2\nafter"]),
    ("callouts_alone_count_no_notes", callouts_alone, "/footnote @| count", [2]),
    ("callouts_alone_stay_in_paragraphs", callouts_alone, "/paragraph/footnote::::resolved", [True, True]),
    ("callouts_alone_not_in_the_text_before", callouts_alone, '/paragraph[::text = "Text"]/footnote @| count', [0]),
    ("note_in_a_cell", lambda: g.docx(NOTE_IN_A_CELL, footnotes=g.notes_xml("footnote", {"1": "A note."})),
     "//*<cell>/footnote::::resolved", [True]),
    ("note_in_a_cell_body", lambda: g.docx(NOTE_IN_A_CELL, footnotes=g.notes_xml("footnote", {"1": "A note."})),
     "/footnote::text", ["A note."]),
    ("note_in_a_header_cell", lambda: g.docx(NOTE_IN_A_HEADER, footnotes=g.notes_xml("footnote", {"1": "A note."})),
     "/*<tabula>/footnote::::resolved", [True]),
    ("note_in_a_header_cell_label", lambda: g.docx(NOTE_IN_A_HEADER, footnotes=g.notes_xml("footnote", {"1": "N."})),
     "//*<cell>::title", ["Head"]),
    ("table_in_a_header_row_stays_a_row", lambda: g.docx(TABLE_IN_A_HEADER),
     "/*<tabula>/*<row>/*/*<cell>::body", ["Head\nx\ny", "body"]),
    ("equation_text", equation, "/paragraph::text", ["The angle is \u03b8.", "ab"]),
    ("equation_in_a_cell", equation, "//*<cell>::body", ["x = \u03b8"]),
    ("equation_other_prefix", lambda: equation("mm"), "/paragraph::text", ["The angle is \u03b8.", "ab"]),
]


@pytest.mark.parametrize("route", ["text", "koine"])
@pytest.mark.parametrize("name, make, query, expected", CASES, ids=[c[0] for c in CASES])
def test_both_readers(tmp_path, route, name, make, query, expected):
    path = tmp_path / f"{name}.docx"
    path.write_bytes(make())
    assert _tolvo.open(f"{route}:{path}").values(query) == expected


def test_a_package_without_its_main_part_is_refused(tmp_path):
    data = g.package([("_rels/.rels", relationships([("rId1", OFFICE_DOCUMENT, "doc/gone.xml")])),
                      ("doc/other.xml", g.document_xml(g.para("x")))])
    path = tmp_path / "gone.docx"
    path.write_bytes(data)
    with pytest.raises(ValueError) as raised:
        _tolvo.open(f"text:{path}")
    assert "doc/gone.xml is missing \u2014 not a Word document" in str(raised.value)
    with pytest.raises(ValueError) as raised:
        _tolvo.open(f"koine:{path}")
    assert "word/document.xml is missing: not a Word document" in str(raised.value)


def csl_field(items, shown):
    code = json.dumps({"citationItems": items}).replace("&", "&amp;").replace("<", "&lt;").replace('"', "&quot;")
    return mark("begin") + instr(" ADDIN CSL_CITATION " + code) + mark("separate") + run(shown) + mark("end")


def mendeley_item(number, uuid, family, year, title):
    return {"id": f"ITEM-{number}", "uris": [f"http://www.mendeley.com/documents/?uuid={uuid}"],
            "itemData": {"id": f"ITEM-{number}", "type": "article-journal", "title": title,
                         "author": [{"family": family}], "issued": {"date-parts": [[year]]}}}


def test_a_work_cited_with_and_without_its_uri_is_one_work(tmp_path):
    with_uri = mendeley_item(1, "a1", "Hadwen-Bennett", 2018, "Making the links")
    with_uri["itemData"]["DOI"] = "10.1/making"
    without = {"id": "ITEM-1", "itemData": dict(with_uri["itemData"])}
    other = mendeley_item(1, "b2", "Seo", 2019, "Teaching")
    other["itemData"]["DOI"] = "10.1/teaching"
    body = (g.para("One ", inner=csl_field([with_uri], "(Hadwen-Bennett et al., 2018)"))
            + g.para("Two ", inner=csl_field([without], "(Hadwen-Bennett et al., 2018)"))
            + g.para("Three ", inner=csl_field([other], "(Seo, 2019)")))
    path = tmp_path / "mendeley.docx"
    path.write_bytes(g.docx(body))
    doc = _tolvo.open(f"koine:{path}")
    seo_key = "http-www-mendeley-com-documents-uuid-b2"
    assert doc.values("//cit::target") == ["ITEM-1", "ITEM-1", seo_key]
    assert doc.values("//bib::onym") == ["ITEM-1", seo_key]


def test_mendeley_items_numbered_again_in_each_field_cite_their_own_works(tmp_path):
    hadwen = mendeley_item(1, "a1", "Hadwen-Bennett", 2018, "Making the links")
    seo = mendeley_item(1, "b2", "Seo", 2019, "Teaching")
    lee = mendeley_item(2, "c3", "Lee", 2011, "Computational thinking")
    body = (g.para("One ", inner=csl_field([hadwen], "(Hadwen-Bennett et al., 2018)"))
            + g.para("Two ", inner=csl_field([seo, lee], "(Seo, 2019; Lee et al., 2011)"))
            + g.para("Three ", inner=csl_field([dict(hadwen)], "(Hadwen-Bennett et al., 2018)")))
    path = tmp_path / "mendeley.docx"
    path.write_bytes(g.docx(body))
    doc = _tolvo.open(f"koine:{path}")
    seo_key = "http-www-mendeley-com-documents-uuid-b2"
    assert doc.values("//cit::target") == ["ITEM-1", seo_key, "ITEM-2", "ITEM-1"]
    assert doc.values("//bib::onym") == ["ITEM-1", seo_key, "ITEM-2"]
    assert doc.values("//cit::::resolved") == [True] * 4
    assert [doc.values(c + "-->::title") for c in doc.nodes("//cit")] == [
        ["Making the links"], ["Teaching"], ["Computational thinking"], ["Making the links"]]


def test_a_link_in_a_cell_shows_its_text_as_in_a_paragraph(tmp_path):
    # The importer shows a link's target in the text instead.
    path = tmp_path / "links.docx"
    path.write_bytes(links_in_cells())
    doc = _tolvo.open(f"text:{path}")
    assert doc.values("//ref::text") == ["the site", "the site", "Part 2", "field"]
    assert doc.values("//*<cell>::body") == ["Go to the site", "Part 2 field"]
