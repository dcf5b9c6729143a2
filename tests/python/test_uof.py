"""Uniform Office Format documents read through text: — fixtures built with zipfile."""
import struct
import subprocess
import sys

import pytest

import _tolvo
import officegen as g
from memory_limit import open_limited

NS = 'xmlns:uof="urn:u" xmlns:字="urn:w" xmlns:表="urn:t"'


def uof(body="", sets="", meta=""):
    """A document: metadata elements, style/numbering/link/bookmark definitions, body XML."""
    return (f'<?xml version="1.0" encoding="UTF-8"?><uof:UOF {NS}>'
            f'<uof:元数据>{meta}</uof:元数据>'
            f'<uof:文字处理>{sets}<字:主体>{body}</字:主体></uof:文字处理></uof:UOF>')


def run(text):
    return f"<字:句><字:文本串>{text}</字:文本串></字:句>"


def p(text="", props="", inner="", style=None):
    """A paragraph: properties XML (inside 段落属性, with `style` as its 式样引用), one run of `text`, then `inner`."""
    ref = f' 字:式样引用="{style}"' if style else ""
    head = f"<字:段落属性{ref}>{props}</字:段落属性>" if props or style else ""
    return f"<字:段落>{head}{run(text) if text else ''}{inner}</字:段落>"


def numbered(ref, level, text):
    return p(text, f'<字:自动编号信息 字:编号引用="{ref}" 字:级别="{level}"/>')


def numbering(ident, bullet):
    inner = "<字:项目符号>\u2022</字:项目符号>" if bullet else "<字:编号格式>decimal</字:编号格式>"
    return f'<字:自动编号 字:标识符="{ident}"><字:级别 字:级别值="1">{inner}</字:级别></字:自动编号>'


def style(ident, level):
    return f'<字:段落式样 字:标识符="{ident}"><字:大纲级别>{level}</字:大纲级别></字:段落式样>'


def read(tmp_path, data, name="d.uof"):
    (tmp_path / name).write_bytes(data if isinstance(data, bytes) else uof(data).encode())
    return _tolvo.open(f"text:{tmp_path / name}")


def failure(tmp_path, data, name="bad.uof"):
    (tmp_path / name).write_bytes(data)
    with pytest.raises(ValueError) as raised:
        _tolvo.open(f"text:{tmp_path / name}")
    return str(raised.value)


def test_loading_candidates_in_a_package(tmp_path):
    doc = uof(p("found")).encode()
    data = g.package([("a.xml", "<x/>"), ("b/uof.xml", doc), ("c.XML", doc)])
    assert read(tmp_path, data).format == "text"
    assert read(tmp_path, data).values("/paragraph::text") == ["found"]
    # the preferred name is tried first and passed over; upper-case .XML is no candidate
    data = g.package([("x.xml", uof(p("x")).encode()), ("uof.xml", "<plain/>")])
    assert read(tmp_path, data).values("/paragraph::text") == ["x"]
    data = g.package([("c.XML", doc), ("t.uot", uof(p("template")).encode())])
    assert read(tmp_path, data, name="d.uot").values("/paragraph::text") == ["template"]
    # a candidate that is not UTF-8 is passed over even with the marker
    bad = uof(p("caf\u00e9")).encode().replace("\u00e9".encode(), b"\xe9")
    data = g.package([("uof.xml", bad), ("z/document.xml", uof(p("good")).encode())])
    assert read(tmp_path, data).values("/paragraph::text") == ["good"]


def test_a_single_document_reads_bad_bytes_as_replacement_characters(tmp_path):
    data = uof(p("a\u00e9b")).encode().replace("\u00e9".encode(), b"\xff")
    assert read(tmp_path, data).values("/paragraph::text") == ["a\ufffdb"]


@pytest.mark.parametrize("level, heading", [(" 2 ", 2), ("+3", 3), ("-1", None), ("256", None), ("", None)])
def test_style_outline_levels(tmp_path, level, heading):
    doc = read(tmp_path, uof(p("Title", style="S"), f"<字:式样集>{style('S', level)}</字:式样集>").encode())
    if heading:
        assert doc.values("/section::level") == [heading]
        assert doc.values("/section::lemma") == ["Title"]
    else:
        assert doc.values("/paragraph::text") == ["Title"]


def test_explicit_outline_levels_and_level_zero(tmp_path):
    sets = f"<字:式样集>{style('S', '1')}</字:式样集>"
    body = (p("Two", "<字:大纲级别>2</字:大纲级别>", style="S") + p("Plain", "<字:大纲级别>0</字:大纲级别>")
            + p("Styled", "<字:大纲级别>x</字:大纲级别>", style="S"))
    doc = read(tmp_path, uof(body, sets).encode())
    assert doc.values("//section::level") == [2, 1]
    assert doc.values("//paragraph::text") == ["Plain"]


def test_metadata(tmp_path):
    meta = ("<uof:标题>One</uof:标题><uof:标题>Two</uof:标题><uof:主题>S1</uof:主题><uof:主题>S2</uof:主题>"
            "<uof:关键字>x; y, X ,, y</uof:关键字><uof:作者>Ann</uof:作者><uof:创建日期>2020-01-02</uof:创建日期>"
            "<uof:摘要> a\n b </uof:摘要>")
    doc = read(tmp_path, uof(p("x"), meta=meta).encode())
    assert doc.values("::::title") == [["One", "Two"]]
    assert doc.values("::::subject") == [["S1", "S2"]]
    assert doc.values("::::keyword") == ["x; y, X ,, y"]
    assert doc.values("::tags") == [["x", "y", "X"]]
    assert doc.values("::title") == ["Two"]
    assert doc.values("::category") == ["S1"]
    assert doc.values("::published") == ["2020-01-02"]
    assert doc.values("::::作者") == ["Ann"]
    assert doc.values("::::description") == ["a b"]


def test_numbering_levels_and_kinds(tmp_path):
    sets = "<字:自动编号集>" + numbering("b", True) + numbering("o", False) + "</字:自动编号集>"
    body = numbered("o", 0, "one") + numbered("o", 1, "inner") + numbered("o", 0, "two") + p("break")
    body += numbered("b", 2, "deep") + numbered("o", 0, "other")
    doc = read(tmp_path, uof(body, sets).encode())
    assert doc.values("/ordered-list[1]/ordered-item::text") == ["one\ninner", "two"]
    assert doc.values("/ordered-list[1]/ordered-item/ordered-list/ordered-item::text") == ["inner"]
    assert doc.values("/paragraph::text") == ["break"]
    assert doc.values("/unordered-list//unordered-list/unordered-item/unordered-list/unordered-item::text") == ["deep"]
    assert doc.values("/ordered-list[2]/ordered-item::text") == ["other"]


def cell(*paras):
    return "<字:单元格>" + "".join(p(t) for t in paras) + "</字:单元格>"


def table(rows, header=None):
    out = "<字:文字表>"
    for k, r in enumerate(rows):
        flag = f'<字:表头行 字:值="{header}"/>' if k == 0 and header is not None else ""
        out += "<字:行>" + flag + "".join(r) + "</字:行>"
    return out + "</字:文字表>"


def test_tables_header_rows_and_nested_tables(tmp_path):
    body = table([[cell("H1"), cell("H2")], [cell("a", "b"), cell(" ")], [cell("c"), cell("d")]], header="true")
    body += table([[cell("only")]], header="true")
    nested = "<字:单元格>" + p("outer") + table([[cell("inner")]]) + "</字:单元格>"
    body += table([[nested, cell("next")]])
    # a table right inside a row, outside any cell, is skipped whole
    body += table([["<字:文字表><字:行>" + cell("skipped") + "</字:行></字:文字表>" + cell("kept")]])
    body += p("after")
    doc = read(tmp_path, uof(body).encode())
    assert doc.values("/ordered-list[1]/ordered-item::text") == ["H1: a b", "H1: c\nH2: d"]
    assert doc.values("/ordered-list[2]/ordered-item::text") == ["only"]
    assert doc.values("/ordered-list[3]/ordered-item/unordered-list/unordered-item::text") == ["outer inner", "next"]
    assert doc.values("/ordered-list[4]/ordered-item::text") == ["kept"]
    assert doc.values("/paragraph::text") == ["after"]


@pytest.mark.parametrize("document", [
    f'<uof:UOF {NS}><uof:文字处理>{p("outside")}</uof:文字处理></uof:UOF>',
    f'<uof:UOF {NS}><uof:文字处理><字:主体/>{p("after an empty body")}</uof:文字处理></uof:UOF>',
])
def test_a_document_without_a_body_is_empty(tmp_path, document):
    assert read(tmp_path, document.encode()).values("//paragraph") == []


def test_paragraph_content(tmp_path):
    sets = '<字:超级链接 字:链源="L" 字:链宿="https://example.org/"/><字:超级链接 字:链源="I" 字:链宿="#top"/>'
    inner = (run("a") + "<字:空格符 字:个数=\"3\"/>" + run("b") + "<字:换行符/>" + run("c") + "<字:制表符/>"
             + '<字:修订开始 字:类型="delete"/>' + run("gone") + "<字:空格符/>" + "<字:修订结束/>"
             + '<字:区域开始 字:类型="hyperlink" 字:标识符="L"/>' + run(" link ")
             + '<字:区域开始 字:类型="hyperlink" 字:标识符="I"/>' + run("in")
             + '<字:区域结束 字:标识符="L"/>' + "<字:区域结束/>"
             + '<字:区域开始 字:类型="bookmark" 字:标识符="B" 字:名称="mark"/>' + run("&amp;") + "<字:区域结束/>")
    doc = read(tmp_path, uof(p(inner=inner), sets).encode())
    # the tab and the blank of the deleted stretch stay, the model collapses them
    assert doc.values("/paragraph::text") == ["a b c link in&"]
    # "区域结束" with L closes the outer link though the inner one opened later
    assert doc.values("//ref::target") == ["https://example.org/", "#top"]
    assert doc.values("//ref::text") == ["link in", "in"]
    assert doc.values("//anchor::onym") == ["mark"]


def test_footnotes_with_offsets(tmp_path):
    note = "<字:脚注><字:段落>" + run("Note one.") + "</字:段落></字:脚注>"
    end = "<字:尾注><字:段落>" + run("End.") + "</字:段落></字:尾注>"
    doc = read(tmp_path, uof(p(inner=run("first ") + note + run(" second") + end + "<字:脚注/>")).encode())
    assert doc.values("/paragraph::text") == ["first second"]
    assert doc.values("/footnote::text") == ["Note one.", ""]
    assert doc.values("/endnote::text") == ["End."]
    assert doc.values("/footnote::onym") == ["n1", "n3"]
    assert doc.values("/paragraph/footnote::::at") == [5, 13]
    assert doc.values("/paragraph/endnote::::at") == [13]


def test_notes_in_cells_keep_their_references_after_the_table(tmp_path):
    note = "<字:脚注><字:段落>" + run("In a cell.") + "</字:段落></字:脚注>"
    body = p("before") + table([["<字:单元格>" + p(inner=run("x") + note) + "</字:单元格>"]]) + p("after")
    doc = read(tmp_path, uof(body).encode())
    assert doc.values("/paragraph[1]/footnote::onym") == ["n1"]
    assert doc.values("/footnote::text") == ["In a cell."]
    assert doc.values("/paragraph[2]/footnote") == []


def test_a_paragraph_of_a_callout_alone_keeps_it(tmp_path):
    def note(text):
        return "<字:脚注><字:段落>" + run(text) + "</字:段落></字:脚注>"
    doc = read(tmp_path, uof(p(inner=note("One.")) + p("Text") + p(inner=note("Two."))).encode())
    assert doc.values("/footnote @| count") == [2]
    assert doc.values("/footnote::text") == ["One.", "Two."]
    assert doc.values("/paragraph/footnote::::resolved") == [True, True]
    assert doc.values('/paragraph[::text = "Text"]/footnote @| count') == [0]


def test_notes_nested_too_deep_are_refused(tmp_path):
    deep = p(inner="<字:脚注><字:段落>" * 100_000 + run("x") + "</字:段落></字:脚注>" * 100_000)
    assert "note: notes nested deeper than 64 levels" in failure(tmp_path, uof(deep).encode())
    ok = p(inner="<字:脚注><字:段落>" * 64 + run("x") + "</字:段落></字:脚注>" * 64)
    doc = read(tmp_path, uof(ok).encode())
    # The paragraph holds the outermost callout alone, and keeps it.
    assert doc.values("/paragraph/footnote::onym") == ["n1"]
    assert doc.values("/footnote @| count") == [64]


@pytest.mark.parametrize("body, context", [
    ("", "sets: "),
    (p("a") + "<字:段落>" + run("b") + "</字:句>", "paragraph: "),
    ("<字:文字表><字:行></字:文字表>", "table: "),
    ("<字:文字表><字:行><字:单元格></字:行>", "cell: "),
    ("<字:段落><字:脚注></字:段落>", "note: "),
    ("<字:段落><字:批注></字:段落>", "skip: "),
])
def test_xml_errors_name_their_loop(tmp_path, body, context):
    sets = "<a></b>" if context == "sets: " else ""
    assert f"as Uniform Office Format: {context}" in failure(tmp_path, uof(body, sets).encode())


def test_a_document_that_is_no_uof_is_not_read_as_one(tmp_path):
    # The marker lies past the sniffed head: the file is read by its content,
    # as markup, and no UOF failure reaches the caller.
    (tmp_path / "late.uof").write_bytes(b"<r>" + b" " * 5000 + b"<uof:UOF/></r>")
    doc = _tolvo.open(f"text:{tmp_path / 'late.uof'}")
    assert doc.format == "text"


def declared_sizes(data, size, count):
    """The package with the first `count` members' declared uncompressed sizes set to `size`."""
    data = bytearray(data)
    at = 0
    for _ in range(count):
        at = data.find(b"PK\x03\x04", at)
        struct.pack_into("<I", data, at + 22, size)
        at += 30
    at = data.find(b"PK\x01\x02")
    for _ in range(count):
        struct.pack_into("<I", data, at + 24, size)
        at = data.find(b"PK\x01\x02", at + 46)
    return bytes(data)


def test_hostile_documents_fail_cleanly_under_a_memory_limit(tmp_path):
    # each candidate declares 1 MiB, 10,000 of them far past the bound of one package read
    members = [(f"m{k}.xml", "<x/>") for k in range(10_000)] + [("z.xml", uof(p("last")))]
    candidates = declared_sizes(g.package(members), 1 << 20, len(members) - 1)
    full = g.package([("uof.xml", uof(p("x")))])
    cases = {
        "deep.uof": (uof(p(inner="<字:尾注><字:段落>" * 100_000)).encode(), "notes nested deeper than 64 levels"),
        "many.uof": (candidates, "opened"),
        "cut.uof": (full[:full.find(b"PK\x01\x02")], "as Uniform Office Format: not a UOF package: not a zip archive"),
    }
    lines = open_limited(tmp_path, {name: data for name, (data, _) in cases.items()})
    for line, (_, fragment) in zip(lines, cases.values()):
        assert fragment in line


def test_a_long_keyword_list_reads_in_linear_time(tmp_path):
    # Each keyword was once compared with every keyword kept before it.
    words = ";".join(f"k{i}" for i in range(200_000))
    path = tmp_path / "many.uof"
    path.write_bytes(uof(p("x"), meta=f"<uof:关键字>{words}; k7</uof:关键字>").encode())
    script = ("import resource, sys\nresource.setrlimit(resource.RLIMIT_CPU, (20, 20))\nimport _tolvo\n"
              "tags = _tolvo.open('text:' + sys.argv[1]).values('::tags')[0]\nprint(len(tags), tags[-1])")
    done = subprocess.run([sys.executable, "-c", script, str(path)], capture_output=True, text=True, timeout=120)
    assert done.stdout.split() == ["200000", "k199999"], done.stderr
