"""OFD documents read through text: as outline sections or pages of lines — fixtures built with zipfile."""
import zipfile

import pytest

import _tolvo
import officegen as g
from memory_limit import open_limited

NS = 'xmlns:ofd="http://www.ofdspec.org/2016"'


def text(box, s, x=None, y=None):
    """A text object whose Boundary is `box` ("x y w h") holding one TextCode."""
    at = (f' X="{x}"' if x is not None else "") + (f' Y="{y}"' if y is not None else "")
    return f'<ofd:TextObject ID="9" Boundary="{box}" Size="4"><ofd:TextCode{at}>{s}</ofd:TextCode></ofd:TextObject>'


def content(objects="", size=None, templates=()):
    area = f"<ofd:Area><ofd:PhysicalBox>{size}</ofd:PhysicalBox></ofd:Area>" if size else ""
    tpl = "".join(f'<ofd:Template TemplateID="{t}"/>' for t in templates)
    return f'<ofd:Page {NS}>{area}{tpl}<ofd:Content><ofd:Layer>{objects}</ofd:Layer></ofd:Content></ofd:Page>'


def document(pages, templates=None, outline="", size="0 0 210 297", bookmarks=""):
    """`pages`: list of (ID, BaseLoc); `templates`: {ID: BaseLoc}; `outline`: OutlineElem XML."""
    tpl = "".join(f'<ofd:TemplatePage ID="{i}" BaseLoc="{loc}"/>' for i, loc in (templates or {}).items())
    rows = "".join(f'<ofd:Page ID="{i}" BaseLoc="{loc}"/>' for i, loc in pages)
    return (f'<ofd:Document {NS}><ofd:CommonData><ofd:PageArea><ofd:PhysicalBox>{size}</ofd:PhysicalBox>'
            f'</ofd:PageArea>{tpl}</ofd:CommonData><ofd:Pages>{rows}</ofd:Pages>'
            f'<ofd:Outlines>{outline}</ofd:Outlines><ofd:Bookmarks>{bookmarks}</ofd:Bookmarks></ofd:Document>')


def ofd_xml(roots=("Doc_0/Document.xml",), info=""):
    bodies = "".join(f"<ofd:DocBody><ofd:DocInfo>{info if k == 0 else '<ofd:Title>other</ofd:Title>'}</ofd:DocInfo>"
                     f"<ofd:DocRoot>{r}</ofd:DocRoot></ofd:DocBody>" for k, r in enumerate(roots))
    return f'<ofd:OFD {NS} DocType="OFD" Version="1.0">{bodies}</ofd:OFD>'


def outline(title, page_id=None, top=None, inner=""):
    dest = ""
    if page_id is not None:
        t = f' Top="{top}"' if top is not None else ""
        dest = f'<ofd:Actions><ofd:Action><ofd:Goto><ofd:Dest Type="XYZ" PageID="{page_id}"{t}/></ofd:Goto></ofd:Action></ofd:Actions>'
    return f'<ofd:OutlineElem Title="{title}">{dest}{inner}</ofd:OutlineElem>'


def ofd(pages, info="", root="Doc_0/Document.xml", **doc):
    """A one-document package; `pages`: list of page content XML, stored as Pages/Page_k/Content.xml."""
    refs = [(str(k + 1), f"Pages/Page_{k}/Content.xml") for k in range(len(pages))]
    members = [("OFD.xml", ofd_xml((root,), info)), ("Doc_0/Document.xml", document(refs, **doc))]
    members += [(f"Doc_0/{loc}", c) for (_, loc), c in zip(refs, pages)]
    return members


def read(tmp_path, members, name="d.ofd"):
    (tmp_path / name).write_bytes(members if isinstance(members, bytes) else g.package(members))
    return _tolvo.open(f"text:{tmp_path / name}")


def failure(tmp_path, members, name="bad.ofd"):
    (tmp_path / name).write_bytes(members if isinstance(members, bytes) else g.package(members))
    with pytest.raises(ValueError) as raised:
        _tolvo.open(f"text:{tmp_path / name}")
    return str(raised.value)


def test_pages_hold_their_lines_in_reading_order(tmp_path):
    page1 = content(text("10 30 50 5", "second", 0, 4) + text("10 20 20 5", "first", 0, 4)
                    + text("31 20 20 5", "half", 0, 4))
    page2 = content(size="0 0 100 50")
    doc = read(tmp_path, ofd([page1, page2]))
    assert doc.format == "text"
    assert doc.values("/page::::number") == [1, 2]
    assert doc.values("/page::::width") == [210.0, 100.0]
    assert doc.values("/page::::height") == [297.0, 50.0]
    assert doc.values("/page[1]/line::text") == ["first half", "second"]
    assert doc.values("/page[1]/line::::baseline") == [24.0, 34.0]
    assert doc.values("/page[1]/line::::y") == [20.0, 30.0]
    assert doc.values("/page[1]/line::::width") == [41.0, 50.0]
    assert doc.values("/page::text") == ["first half\nsecond", None]
    assert doc.values("::::n-pages") == [2]


def test_the_outline_makes_sections(tmp_path):
    page1 = content(text("0 0 50 5", "before", 0, 4) + text("0 20 50 5", "intro", 0, 4))
    page2 = content(text("0 10 50 5", "deep", 0, 4) + text("0 30 50 5", "middle", 0, 4))
    tree = (outline("Intro", 1, 15, outline("Deep", 2, None)) + outline("Middle", 2, 25)
            + outline("Lost"))
    doc = read(tmp_path, ofd([page1, page2], outline=tree))
    assert doc.values("/line::text") == ["before"]
    assert doc.values("/section::lemma") == ["Intro", "Middle"]
    assert doc.values("/section[1]/section::lemma") == ["Deep"]
    assert doc.values("//section::::level") == [1, 2, 1]
    assert doc.values("/section[1]::text") == ["intro\ndeep"]
    assert doc.values("/section[2]/line::::page") == [2]
    assert doc.values("/page") == []
    assert doc.values("::::n-pages") == [2]


def test_outline_levels_one_three_two_and_bookmarks(tmp_path):
    page = content(text("0 0 50 5", "a", 0, 4))
    tree = outline("One", 1, None, outline("Two", 1, None, outline("Three", 1, None)))
    tree = tree + outline("Marked", inner='<ofd:Bookmark Name="m"/>') + outline("Pending")
    tree = outline("Early") + tree
    marks = '<ofd:Bookmark Name="m"><ofd:Dest PageID="1" Top="3"/></ofd:Bookmark>'
    doc = read(tmp_path, ofd([page], outline=tree, bookmarks=marks))
    assert doc.values("/section::lemma") == ["Early", "One", "Marked"]
    assert doc.values("/section[2]/section/section::lemma") == ["Three"]
    assert doc.values("/section[1]::text") == [None]


def test_metadata_and_a_custom_text_shadowing_the_joined_text(tmp_path):
    info = ('<ofd:Title>T &amp; U</ofd:Title><ofd:Author>A</ofd:Author><ofd:Keywords><ofd:Keyword>k1</ofd:Keyword>'
            '<ofd:Keyword>k2</ofd:Keyword></ofd:Keywords><ofd:CustomDatas>'
            '<ofd:CustomData Name="text">custom</ofd:CustomData></ofd:CustomDatas>')
    doc = read(tmp_path, ofd([content(text("0 0 9 9", "body"))], info=info))
    assert doc.values("::title") == ["T & U"]
    assert doc.values("::author") == ["A"]
    assert doc.values("::keywords") == ["k1; k2"]
    assert doc.values("::text") == ["custom"]
    assert doc.values("/page::text") == ["body"]


def test_templates_and_text_positions(tmp_path):
    tpl = content(text("0 5 9 9", "header", 0, 1))
    page = content(text("0 5 9 9", "&lt;x&lt;") + text("20 5 9 9", "own", 0, 1), templates=("T1", "T2", "T1", "T9"))
    members = ofd([page], templates={"T1": "Tpls/Tpl_0/Content.xml", "T2": "/Doc_0/Tpls/Tpl_1/Content.xml"})
    members += [("Doc_0/Tpls/Tpl_0/Content.xml", tpl), ("Doc_0/Tpls/Tpl_1/Content.xml", content(text("0 0 9 9", "top")))]
    doc = read(tmp_path, members)
    # a TextCode without X and Y sits at the box's top-left corner
    assert doc.values("/page/line::text") == ["top", "<x<", "headerheader own"]
    assert doc.values("/page/line::::baseline") == [0.0, 5.0, 6.0]


def test_a_second_document_numbers_its_pages_after_the_first(tmp_path):
    first = document([("1", "P/a.xml")])
    # the second document's outline names page ID 1 of its own pages, not of the first's
    second = document([("1", "P/b.xml"), ("2", "P/c.xml")], outline=outline("Second", 1))
    members = [("OFD.xml", ofd_xml(("A/Document.xml", "B/Document.xml"), "<ofd:Title>first</ofd:Title>")),
               ("A/Document.xml", first), ("B/Document.xml", second),
               ("A/P/a.xml", content(text("0 0 9 9", "a"))), ("B/P/b.xml", content(text("0 0 9 9", "b"))),
               ("B/P/c.xml", content(text("0 0 9 9", "c")))]
    doc = read(tmp_path, members)
    assert doc.values("/line::text") == ["a"]
    assert doc.values("/section::text") == ["b\nc"]
    assert doc.values("/section/line::::page") == [2, 3]
    assert doc.values("::title") == ["first"]
    assert doc.values("::::n-pages") == [3]


@pytest.mark.parametrize("root", ["./Doc_0/Document.xml ", "/Doc_0/Document.xml"])
def test_doc_roots_name_the_bare_entry(tmp_path, root):
    assert read(tmp_path, ofd([content(text("0 0 9 9", "x"))], root=root)).values("/page/line::text") == ["x"]


@pytest.mark.parametrize("members, expected", [
    ([("OFD.xml", ofd_xml(()))], "OFD.xml names no DocRoot"),
    ([("a.xml", "<a/>")], "no OFD.xml entry"),
    ([("OFD.xml", ofd_xml())], "DocRoot Doc_0/Document.xml is not in the package"),
    ([("OFD.xml", "<a></b>")], "OFD.xml: "),
    (ofd([content()])[:2], "page Doc_0/Pages/Page_0/Content.xml is not in the package"),
    (ofd([content(), "<ofd:Page>&x</ofd:Page>"]), "page 2: "),
    ([("OFD.xml", ofd_xml()), ("Doc_0/Document.xml", "<d><e></d>")], "Document.xml: "),
    (ofd(["<p>caf\xe9</p>".encode("latin-1")]), "Doc_0/Pages/Page_0/Content.xml: not valid UTF-8 at byte 6"),
    (b"PK junk", ""),
])
def test_errors(tmp_path, members, expected):
    assert f"as OFD: not an OFD package: {expected}" in failure(tmp_path, members)


def test_hostile_packages_fail_cleanly_under_a_memory_limit(tmp_path):
    many = content(templates=["T"] * 1_000_000)
    pieces = content("".join(text("0 nan 9 9", "x", k) for k in range(20_000)) * 25)
    full = g.package(ofd([content(text("0 0 9 9", "x"))]))
    cases = {
        # stored, so that the million reads of the template cost no inflating; together they pass the
        # budget of a document's model
        "many.ofd": (g.package(ofd([many], templates={"T": "t.xml"}) + [("Doc_0/t.xml", content(text("0 0 9 9", "t")))],
                               compression=zipfile.ZIP_STORED),
                     "Doc_0/t.xml: 209 more bytes would take the parts read past the 67108864-byte budget"),
        "nan.ofd": (g.package(ofd([pieces])), "opened"),
        "cut.ofd": (full[:full.find(b"PK\x01\x02")], "as OFD: not an OFD package: "),
    }
    lines = open_limited(tmp_path, {name: data for name, (data, _) in cases.items()})
    for line, (_, fragment) in zip(lines, cases.values()):
        assert fragment in line


def test_right_to_left_lines_read_in_logical_order(tmp_path):
    # The words of an Arabic line stand left to right on the page, each drawn from its last letter.
    page = content(text("40 20 30 5", "ابحرم", 0, 4) + text("10 20 28 5", "ملاعلاب", 0, 4)
                   + text("10 30 40 5", "Latin 123", 0, 4))
    doc = read(tmp_path, ofd([page]))
    assert doc.values("/page/line::text") == ["مرحبا بالعالم", "Latin 123"]
