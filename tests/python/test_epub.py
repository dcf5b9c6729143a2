"""EPUB books read through text: — fixtures built with zipfile."""
import pytest

import _tolvo
import officegen as g
from memory_limit import open_limited
from test_docx import patched_sizes

CONTAINER = ('<?xml version="1.0"?><container xmlns="urn:oasis:names:tc:opendocument:xmlns:container">'
             '<rootfiles>{}</rootfiles></container>')
ROOTFILE = '<rootfile full-path="{}" media-type="application/oebps-package+xml"/>'


def opf(items, spine):
    manifest = "".join(f'<item id="{i}" href="{h}" media-type="application/xhtml+xml"/>' for i, h in items)
    refs = "".join(f'<itemref idref="{i}"{extra}/>' for i, extra in spine)
    return (f'<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0">'
            f'<manifest>{manifest}</manifest><spine>{refs}</spine></package>')


def xhtml(body):
    return ('<?xml version="1.0" encoding="UTF-8"?><html xmlns="http://www.w3.org/1999/xhtml" '
            f'xmlns:epub="http://www.idpf.org/2007/ops"><head><title>t</title></head><body>{body}</body></html>')


def epub(documents, items, spine, package="OEBPS/content.opf", rootfiles=None):
    members = {"mimetype": "application/epub+zip",
               "META-INF/container.xml": CONTAINER.format(rootfiles or ROOTFILE.format(package)),
               package: opf(items, spine)}
    members.update(documents)
    return g.package(members)


def read(tmp_path, data, name="b.epub", options=""):
    (tmp_path / name).write_bytes(data)
    return _tolvo.open(f"text:{tmp_path / name}{options}")


def test_spine_order_and_what_it_skips(tmp_path):
    data = epub({"OEBPS/Text/a.xhtml": xhtml("<p>a</p>"), "OEBPS/Text/Part Two.xhtml": xhtml("<p>two</p>"),
                 "OEBPS/Text/n.xhtml": xhtml("<p>not linear</p>"), "x.xhtml": xhtml("<p>up</p>")},
                [("a", "Text/a.xhtml"), ("two", "Text/Part%20Two.xhtml#p2"), ("n", "Text/n.xhtml"),
                 ("gone", "Text/gone.xhtml"), ("up", "../../x.xhtml"), ("a2", "old.xhtml"), ("a2", "Text/a.xhtml")],
                [("a", ""), ("n", ' linear="no"'), ("two", ' linear="No"'), ("gone", ""), ("nothing", ""),
                 ("up", ""), ("a2", "")])
    # a missing document and an idref without an item are skipped; a document listed twice is read twice
    assert read(tmp_path, data).values("/*::text") == ["a", "two", "up", "a"]


def test_links_and_ids_are_rewritten_across_documents(tmp_path):
    ch1 = xhtml('<h1 id="s1">One</h1><p id="p1">See <a href="#s1">top</a>, <a href="Part%20Two.xhtml#s2">two</a>, '
                '<a href="../Misc/c.xhtml">c</a>, <a href="https://x.org/a">web</a>, <a href="/abs.xhtml">abs</a>, '
                '<a href="tel:123">tel</a>, <a href="MAILTO:a@b">mail</a>, <a href="urn:isbn:1">urn</a>, '
                '<a href="data:text/plain,x">data</a>.</p>')
    ch2 = xhtml('<h1 id="s2">Two</h1><p>Back <a href="ch1.xhtml#p1">one</a>.</p>')
    data = epub({"OEBPS/Text/ch1.xhtml": ch1, "OEBPS/Text/Part Two.xhtml": ch2},
                [("c1", "Text/ch1.xhtml"), ("c2", "Text/Part%20Two.xhtml")], [("c1", ""), ("c2", "")])
    doc = read(tmp_path, data)
    assert doc.values("//ref::target") == [
        "Text/ch1.xhtml#s1", "Text/Part Two.xhtml#s2", "Misc/c.xhtml", "https://x.org/a", "/abs.xhtml",
        "tel:123", "MAILTO:a@b", "urn:isbn:1", "data:text/plain,x", "Text/ch1.xhtml#p1"]
    assert doc.values("/section::anchor") == ["Text/ch1.xhtml#s1", "Text/Part Two.xhtml#s2"]
    assert doc.values("/section[1]/paragraph::anchor") == ["Text/ch1.xhtml#p1"]
    # links between chapters lead to their targets
    assert doc.nodes("/section[1]/paragraph/ref[2]::target-->") == ["/section[2]"]
    assert doc.nodes("/section[2]/paragraph/ref::target-->") == ["/section[1]/paragraph"]


# A content document is XML: a numeric reference to a C1 control, or the character itself, is
# that control, where an HTML page maps &#151; to the windows-1252 em dash. Such references stand
# in books converted from windows-1252 text.
@pytest.mark.parametrize("body, text", [
    ("<p>one&#151;two</p>", "one\u0097two"),
    ("<p>one&#x97;two &#X80;</p>", "one\u0097two \u0080"),
    ("<p>one\u0097two</p>", "one\u0097two"),
    ('<p title="a&#150;b">x &#0150;</p>', "x \u0096"),
    # References past the range read as before.
    ("<p>&#8212; &#65;&#x7F;</p>", "\u2014 A\x7f"),
    # A book holding one of the stand-ins the reading uses keeps it, and reads as a page does.
    ("<p>\U0010ff97 &#151;</p>", "\U0010ff97 \u2014"),
])
def test_control_references_read_as_xml(tmp_path, body, text):
    data = epub({"OEBPS/c.xhtml": xhtml(body)}, [("c", "c.xhtml")], [("c", "")])
    assert read(tmp_path, data).values("/*::text") == [text]


def test_an_html_page_keeps_its_windows_1252_references(tmp_path):
    (tmp_path / "p.html").write_text("<p>one&#151;two \u0097</p>", encoding="utf-8")
    assert _tolvo.open(f"text:{tmp_path / 'p.html'}").values("/*::text") == ["one\u2014two \ufffd"]


def test_package_placement(tmp_path):
    doc = {"text/ch1.xhtml": xhtml("<p>top</p>"), "OEBPS/text/ch1.xhtml": xhtml("<p>folder</p>")}
    items, spine = [("c", "text/ch1.xhtml")], [("c", "")]
    assert read(tmp_path, epub(doc, items, spine, package="content.opf")).values("/*::text") == ["top"]
    assert read(tmp_path, epub(doc, items, spine)).values("/*::text") == ["folder"]
    # the first rootfile without full-path is passed over; a prefixed one counts
    rootfiles = '<rootfile/><c:rootfile xmlns:c="urn:c" full-path="OEBPS/content.opf"/>'
    assert read(tmp_path, epub(doc, items, spine, rootfiles=rootfiles)).values("/*::text") == ["folder"]


def test_empty_spine_and_a_broken_package_document(tmp_path):
    assert read(tmp_path, epub({}, [], [])).nodes("//*") == []
    data = g.package({"META-INF/container.xml": CONTAINER.format(ROOTFILE.format("p.opf")),
                      # the stray end tag ends the reading: the second itemref is not seen
                      "p.opf": '<package><manifest><item id="a" href="a.xhtml"/></manifest><spine>'
                               '<itemref idref="a"/></package><itemref idref="a"/>',
                      "a.xhtml": xhtml("<p>kept</p>")})
    assert read(tmp_path, data).values("/*::text") == ["kept"]


def test_an_encoding_label_decodes_every_member(tmp_path):
    data = epub({"OEBPS/a.xhtml": "<p>caf\u00e9</p>".encode("cp1252")}, [("a", "a.xhtml")], [("a", "")])
    assert read(tmp_path, data, options="?encoding=windows-1252").values("/*::text") == ["caf\u00e9"]


@pytest.mark.parametrize("data, message", [
    (b"not a zip", "as EPUB: not an epub (zip) container: "),
    (g.package({"mimetype": "application/epub+zip"}), "as EPUB: META-INF/container.xml is missing \u2014 not an EPUB"),
    (g.package({"META-INF/container.xml": CONTAINER.format("<rootfile/>")}),
     "as EPUB: container.xml names no package rootfile"),
    (g.package({"META-INF/container.xml": "<container><rootfiles></container>"}),
     "as EPUB: container.xml names no package rootfile"),
    (g.package({"META-INF/container.xml": CONTAINER.format(ROOTFILE.format("OPS/p.opf"))}),
     "as EPUB: the package (OPS/p.opf) is missing from the archive"),
    (epub({"OEBPS/a.xhtml": b"<p>\xff</p>"}, [("a", "a.xhtml")], [("a", "")]), "as EPUB: member OEBPS/a.xhtml: "),
])
def test_errors(tmp_path, data, message):
    with pytest.raises(ValueError) as raised:
        read(tmp_path, data)
    text = str(raised.value)
    assert text.startswith("reading ") and ": as EPUB: " in text
    assert text[text.index("as EPUB: "):].startswith(message)
    assert message.endswith(": ") or text.endswith(message)


def test_hostile_books_fail_cleanly_under_a_memory_limit(tmp_path):
    chapter = xhtml("<p>" + "word " * 4000 + "</p>")
    many = epub({"OEBPS/c.xhtml": chapter}, [("c", "c.xhtml")], [("c", "")] * 100_000)
    bomb_body = xhtml("<p>x</p>") + " " * 100_000_000
    bomb = patched_sizes(epub({"OEBPS/c.xhtml": bomb_body}, [("c", "c.xhtml")], [("c", "")]), "OEBPS/c.xhtml", 1024)
    huge = patched_sizes(epub({"OEBPS/c.xhtml": chapter}, [("c", "c.xhtml")], [("c", "")]), "OEBPS/c.xhtml", 0xC0000000)
    deep = epub({"OEBPS/c.xhtml": xhtml("<span epub:type='footnote'>" * 200_000 + "x")}, [("c", "c.xhtml")],
                [("c", "")])
    cases = {
        # a 20 KB chapter read 100,000 times overruns the budget of all member reads, before any is read
        "many.epub": (many, "member OEBPS/c.xhtml: 20"),
        "bomb.epub": (bomb, "member OEBPS/c.xhtml: "),
        "huge.epub": (huge, "member OEBPS/c.xhtml: 3221225472 more bytes would take the parts read past"),
        "deep.epub": (deep, "opened"),
        "cut.epub": (many[:many.find(b"PK\x01\x02")], "as EPUB: not an epub (zip) container: "),
    }
    lines = open_limited(tmp_path, {name: data for name, (data, _) in cases.items()})
    for line, (_, fragment) in zip(lines, cases.values()):
        assert fragment in line
