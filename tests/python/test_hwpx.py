"""HWPX packages read through text: — fixtures built with officegen.package."""

import pytest

import _tolvo
import officegen as g
from memory_limit import open_limited

HP = 'xmlns:hp="http://www.hancom.co.kr/hwpml/2011/paragraph"'
OPF = 'xmlns:opf="http://www.idpf.org/2007/opf/"'


def hpf(items=(("section0", "Contents/section0.xml"),), meta=""):
    manifest = "".join(f'<opf:item id="{i}" href="{h}" media-type="application/xml"/>' for i, h in items)
    return (f'<?xml version="1.0" encoding="UTF-8"?><opf:package {OPF}><opf:metadata>{meta}</opf:metadata>'
            f'<opf:manifest>{manifest}</opf:manifest></opf:package>')


def section(body):
    return f'<?xml version="1.0" encoding="UTF-8"?><hs:sec xmlns:hs="s" {HP}>{body}</hs:sec>'


def p(inner="", pr=None):
    ref = f' paraPrIDRef="{pr}"' if pr is not None else ""
    return f"<hp:p{ref}>{inner}</hp:p>"


def t(text):
    return f"<hp:run><hp:t>{text}</hp:t></hp:run>"


def header(*parts):
    return f'<hh:head xmlns:hh="h">{"".join(parts)}</hh:head>'


def para_pr(pid, kind="NONE", level=0, ref=0):
    return f'<hh:paraPr id="{pid}"><hh:heading type="{kind}" idRef="{ref}" level="{level}"/></hh:paraPr>'


def hwpx(body="", head="", members=None, package=None, container=None):
    files = {"mimetype": "application/hwp+zip"}
    if container is not None:
        files["META-INF/container.xml"] = container
    files["Contents/content.hpf"] = package if package is not None else hpf()
    if head:
        files["Contents/header.xml"] = head
    files["Contents/section0.xml"] = section(body)
    files.update(members or {})
    return g.package({k: v for k, v in files.items() if v is not None})


def read(tmp_path, data, name="d.hwpx"):
    (tmp_path / name).write_bytes(data)
    return _tolvo.open(f"text:{tmp_path / name}")


def failure(tmp_path, data):
    (tmp_path / "bad.hwpx").write_bytes(data)
    with pytest.raises(ValueError) as raised:
        _tolvo.open(f"text:{tmp_path / 'bad.hwpx'}")
    return str(raised.value)


def container(*rootfiles):
    files = "".join(rootfiles)
    return f'<ocf:container xmlns:ocf="c"><ocf:rootfiles>{files}</ocf:rootfiles></ocf:container>'


def rootfile(path, media=None):
    attr = f' full-path="{path}"' if path is not None else ""
    return f'<ocf:rootfile{attr} media-type="{media or "text/xml"}"/>'


def one_section(package_path, href, text):
    return {package_path: hpf([("s", href)]), href if not href.startswith("/") else href[1:]: section(p(t(text)))}


@pytest.mark.parametrize("members, expected", [
    # the second root file has the package media type
    ({"META-INF/container.xml": container(rootfile("A/a.hpf"), rootfile("B/b.hpf", "application/hwpml-package+xml")),
      **one_section("A/a.hpf", "A/s1.xml", "first"), **one_section("B/b.hpf", "B/section1.xml", "second")}, ["second"]),
    ({"META-INF/container.xml": container(rootfile("A/a.hpf"), rootfile("B/b.hpf")),
      "A/a.hpf": hpf([("s", "A/section1.xml")]), "A/section1.xml": section(p(t("first")))}, ["first"]),
    # a root file without full-path: the default package file
    ({"META-INF/container.xml": container(rootfile(None), rootfile("B/b.hpf")),
      "Contents/content.hpf": hpf([("s", "Contents/section7.xml")]), "Contents/section7.xml": section(p(t("default")))},
     ["default"]),
    # hrefs naming bare files in the package file's folder; a leading "/"
    ({"META-INF/container.xml": container(rootfile("Pkg/p.hpf")), "Pkg/p.hpf": hpf([("a", "section1.xml"), ("b", "/Pkg/section2.xml")]),
      "Pkg/section1.xml": section(p(t("bare"))), "Pkg/section2.xml": section(p(t("slash")))}, ["bare", "slash"]),
])
def test_package_files_and_hrefs(tmp_path, members, expected):
    data = g.package({"mimetype": "application/hwp+zip", **members})
    assert read(tmp_path, data).values("/paragraph::text") == expected


def test_sections_by_the_numbers_in_their_names(tmp_path):
    # section4 is missing and section5 is not UTF-8: both are left out
    names = ["section2.xml", "section10.xml", "section1.xml", "section+3.xml", "section-1.xml", "sectionA.xml",
             "section.xml", "section4.xml", "section5.xml"]
    members = {f"Contents/{n}": section(p(t(n))) for n in names if n != "section4.xml"}
    members["Contents/section5.xml"] = section(p(t("caf\u00e9"))).encode("latin-1")
    package = hpf([(str(i), f"Contents/{n}") for i, n in enumerate(names)])
    doc = read(tmp_path, hwpx(package=package, members={**members, "Contents/section0.xml": None}))
    assert doc.values("/paragraph::text") == ["section1.xml", "section2.xml", "section+3.xml", "section10.xml"]


def test_metadata(tmp_path):
    meta = ('<opf:title>  Tom &amp; Jerry \n</opf:title><opf:language>ko</opf:language>'
            '<opf:meta name="creator" content="text">Kim</opf:meta><opf:meta name="subject">Subj</opf:meta>'
            '<opf:meta name="description">Desc</opf:meta><opf:meta name="keyword">a; b,a,</opf:meta>'
            '<opf:meta name="CreatedDate">2024-05-06</opf:meta><opf:meta name="empty"/>')
    doc = read(tmp_path, hwpx(p(t("x")), package=hpf(meta=meta)))
    assert doc.values("::::title") == ["Tom & Jerry"]
    assert doc.values("::title") == ["Tom & Jerry"]
    assert doc.values("::::creator") == ["Kim"]
    assert doc.values("::author") == ["Kim"]
    assert doc.values("::description") == ["Subj"]
    assert doc.values("::::description") == ["Desc"]
    assert doc.values("::::keyword") == ["a; b,a,"]
    assert doc.values("::::CreatedDate") == ["2024-05-06"]
    assert doc.values("::published") == ["2024-05-06"]
    assert doc.values("::::language") == ["ko"]


def test_header_styles(tmp_path):
    head = header('<hh:numberings><hh:numbering id="2" start="5"/><hh:numbering id="3" start="0"/></hh:numberings>',
                  para_pr(1, "OUTLINE", 2), para_pr(5, "NUMBER", 0, 2), para_pr(6, "NUMBER", 0, 3),
                  para_pr(7, "BULLET", 0, 1), para_pr(8, "NONE"), '<hh:paraPr id="9"/>',
                  para_pr(10, "OUTLINE"), para_pr(10, "BULLET"))
    body = (p(t("Head"), 1) + p(t("five"), 5) + p(t("six"), 5) + p(t("one"), 6) + p(t("dot"), 7)
            + p(t("none"), 8) + p(t("bare"), 9) + p(t("unknown"), 99) + p(t("twice"), 10))
    doc = read(tmp_path, hwpx(body, head))
    assert doc.values("/section::::level") == [3]
    assert doc.nodes("/section/*") == ["/section/ordered-list[1]", "/section/ordered-list[2]",
                                       "/section/unordered-list[1]", "/section/paragraph[1]", "/section/paragraph[2]",
                                       "/section/paragraph[3]", "/section/unordered-list[2]"]
    assert doc.values("/section/ordered-list/ordered-item::text") == ["five", "six", "one"]
    # numbering 2 starts at 5, numbering 3 (start 0) at 1
    assert doc.values("/section/ordered-list/ordered-item::ord") == [5, 6, 1]
    assert doc.values("/section/paragraph::text") == ["none", "bare", "unknown"]
    assert doc.values("/section/unordered-list[2]/unordered-item::text") == ["twice"]


def test_paragraph_content(tmp_path):
    fn = '<hp:ctrl><hp:footNote><hp:subList>' + p(t("n1 body")) + '</hp:subList></hp:footNote></hp:ctrl>'
    en = '<hp:ctrl><hp:endNote><hp:subList>' + p(t("n2 body")) + '</hp:subList></hp:endNote></hp:ctrl>'
    link = ('<hp:ctrl><hp:fieldBegin type="HYPERLINK"><hp:parameters><hp:stringParam name="Command">'
            'http://x.org/a;1;0;0;</hp:stringParam></hp:parameters></hp:fieldBegin></hp:ctrl>')
    inner = ('<hp:ctrl><hp:fieldBegin type="HYPERLINK"><hp:parameters><hp:stringParam name="Command">#Intro'
             '</hp:stringParam></hp:parameters></hp:fieldBegin></hp:ctrl>')
    mark = '<hp:ctrl><hp:fieldBegin type="BOOKMARK" name="Intro"></hp:fieldBegin></hp:ctrl>' \
           '<hp:ctrl><hp:fieldBegin type="BOOKMARK"><hp:parameters><hp:stringParam name="Name">Two</hp:stringParam>' \
           '</hp:parameters></hp:fieldBegin></hp:ctrl>'
    end = '<hp:ctrl><hp:fieldEnd/></hp:ctrl>'
    body = (p("<hp:run><hp:t>x</hp:t><hp:lineBreak/><hp:t>y</hp:t><hp:tab/><hp:t>z</hp:t></hp:run>")
            + p(t("keep") + "<hp:run><hp:deleteBegin/><hp:t>gone</hp:t><hp:tab/><hp:t>also</hp:t><hp:deleteEnd/></hp:run>"
                + t("end"))
            + p(t("Note") + "<hp:run>" + fn + "</hp:run>" + t(" more") + "<hp:run>" + en + "</hp:run>")
            + p(t("see ") + link + t("two words") + end + t(" and ") + inner + t("here") + end + mark)
            + p("<hp:run><hp:rect><hp:drawText>" + p(t("boxed")) + "</hp:drawText></hp:rect></hp:run>" + t("after")))
    doc = read(tmp_path, hwpx(body))
    # the tab in the deleted text stays: the model makes it one blank with its neighbours
    assert doc.values("/paragraph::text") == ["x y z", "keep end", "Note more",
                                              "see two words and here", "after"]
    assert doc.values("/paragraph[3]/footnote::onym") == ["n1"]
    assert doc.values("/paragraph[3]/footnote::::at") == [4]
    assert doc.values("/paragraph[3]/endnote::onym") == ["n2"]
    assert doc.values("/footnote::text") == ["n1 body"]
    assert doc.values("/endnote::text") == ["n2 body"]
    assert doc.nodes("/*")[-2:] == ["/footnote", "/endnote"]
    assert doc.values("//ref::target") == ["http://x.org/a", "#Intro"]
    assert doc.values("//ref::text") == ["two words", "here"]
    assert doc.values("//ref::::resolved") == [None, True]
    assert doc.values("//anchor::onym") == ["Intro", "Two"]


def tbl(rows):
    """`rows`: lists of (paragraph texts, header flag, span)."""
    # Joined, not appended: under the sanitizer's allocator every append copies the whole text.
    def cell(texts, head, span):
        return (f'<hp:tc header="{1 if head else 0}"><hp:subList>' + "".join(p(t(x)) for x in texts) +
                f'</hp:subList><hp:cellSpan colSpan="{span}" rowSpan="1"/></hp:tc>')
    return "<hp:tbl>" + "".join("<hp:tr>" + "".join(cell(*c) for c in row) + "</hp:tr>" for row in rows) + "</hp:tbl>"


def table_para(rows):
    return p("<hp:run>" + tbl(rows) + "</hp:run>")


@pytest.mark.parametrize("rows, header, texts", [
    ([[(["H1"], 1, 1), (["H2"], 1, 1)], [(["a"], 0, 1), (["b"], 0, 1)], [(["c"], 0, 1)]],
     ["H1", "H2"], ["H1: a", "H2: b", "H1: c"]),
    ([[(["H1"], 1, 1), (["plain"], 0, 1)], [(["a"], 0, 1)]], None, ["H1", "plain", "a"]),
    ([[(["H1"], 1, 1), (["H2"], 1, 1)]], None, ["H1", "H2"]),
    ([[(["wide"], 0, 3), (["next"], 0, 1)]], None, ["wide", "next"]),
    ([[(["one", "", "two"], 0, 1)]], None, ["one two"]),
])
def test_tables(tmp_path, rows, header, texts):
    doc = read(tmp_path, hwpx(table_para(rows)))
    assert doc.nodes("/*") == ["/ordered-list"]
    assert doc.values("//unordered-item::text") == texts
    if header is None:
        assert doc.values("//unordered-item::title") == [None] * len(texts)
    if rows[0][0][2] == 3:
        # the span's two empty cells keep their places
        assert doc.nodes("//unordered-item") == ["/ordered-list/ordered-item/unordered-list/unordered-item[1]",
                                                 "/ordered-list/ordered-item/unordered-list/unordered-item[2]"]


def test_a_note_in_a_cell_keeps_its_callout(tmp_path):
    fn = '<hp:ctrl><hp:footNote><hp:subList>' + p(t("cell note")) + '</hp:subList></hp:footNote></hp:ctrl>'
    cell = '<hp:tbl><hp:tr><hp:tc><hp:subList>' + p(t("c") + "<hp:run>" + fn + "</hp:run>") + "</hp:subList></hp:tc></hp:tr></hp:tbl>"
    doc = read(tmp_path, hwpx(p(t("lead")) + p("<hp:run>" + cell + "</hp:run>")))
    assert doc.values("/footnote::text") == ["cell note"]
    assert doc.values("/paragraph/footnote::onym") == ["n1"]
    assert doc.values("/paragraph/footnote::::resolved") == [True]


def test_a_paragraph_of_a_callout_alone_keeps_it(tmp_path):
    def fn(text):
        return '<hp:run><hp:ctrl><hp:footNote><hp:subList>' + p(t(text)) + '</hp:subList></hp:footNote></hp:ctrl></hp:run>'
    doc = read(tmp_path, hwpx(p(fn("One.")) + p(t("Text")) + p(fn("Two."))))
    assert doc.values("/footnote @| count") == [2]
    assert doc.values("/footnote::text") == ["One.", "Two."]
    assert doc.values("/paragraph/footnote::::resolved") == [True, True]
    assert doc.values('/paragraph[::text = "Text"]/footnote @| count') == [0]


@pytest.mark.parametrize("data, message", [
    (b"PK\x03\x04 not a zip", "as Hangul Word Processor: not an HWPX package: "),
    (g.package({"mimetype": "x"}), "as Hangul Word Processor: not an HWPX package: no Contents/content.hpf (the OWPML package file)"),
    (hwpx(package="<opf:package><opf:manifest></opf:package>"), "as Hangul Word Processor: content.hpf: "),
    (hwpx(p(t("x")), head="<hh:head><hh:paraPr id='1'></hh:head>"), "as Hangul Word Processor: header.xml: "),
    (hwpx(p(t("x")), head="<hh:head a='1' a='2'/>"), "as Hangul Word Processor: header.xml: "),
    (hwpx(p(t("x")) + "<hp:p><hp:run"), "as Hangul Word Processor: section: "),
    # each span clamps to 1,000 columns; 1,002 of them pass the read's budget of added cells
    (hwpx(table_para([[(["x"], 0, 18446744073709551615)]]) * 1002),
     "as Hangul Word Processor: section: tables past the reader's bound"),
    (hwpx("<hp:p><hp:run><hp:tbl><hp:tr><hp:tc>" * 65), "as Hangul Word Processor: section: notes and tables nested deeper than 64 levels"),
], ids=["zip", "no-package-file", "content", "header", "header-attributes", "section", "spans", "nesting"])
def test_errors(tmp_path, data, message):
    assert message in failure(tmp_path, data)


def test_hostile_packages_under_a_memory_limit(tmp_path):
    from test_docx import patched_sizes
    deep_tables = "<hp:p><hp:run><hp:tbl><hp:tr><hp:tc>" * 100_000
    deep_notes = "<hp:p><hp:run><hp:ctrl><hp:footNote>" * 100_000
    cases = {
        "spans.hwpx": hwpx(table_para([[(["x"], 0, 1000)] * 100_000])),
        "tables.hwpx": hwpx(deep_tables),
        "notes.hwpx": hwpx(deep_notes),
        "cut.hwpx": hwpx(p(t("x")) + "<hp:p><hp:ru"),
        # a section declaring 3 GiB is refused unread, so it is left out
        "bomb.hwpx": patched_sizes(hwpx(p(t("x"))), "Contents/section0.xml", 0xC0000000),
    }
    lines = open_limited(tmp_path, cases, count=True)
    assert lines[0].endswith("section: tables past the reader's bound")
    assert lines[1].endswith("section: notes and tables nested deeper than 64 levels")
    assert lines[2].endswith("section: notes and tables nested deeper than 64 levels")
    assert ": section: " in lines[3]
    assert lines[4] == "opened 0"
