# HTML pages through the Python interface: elements by tag name, attributes as
# properties, text content as values, traits, links, the page's own tables, the
# charset of a file, and hostile pages that must parse.
import socket

import pytest

import _tolvo

PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Shop</title>
<link rel="stylesheet" href="site.css"></head>
<body>
<h1 id="top">Books</h1>
<p class="intro  lead" title="t">Two <b>fine</b> books.</p>
<ul><li><a href="#top" rel="up">up</a></li><li><a href="https://Example.COM:443/a/../b#sec">ext</a></li></ul>
<p>last</p>
</body></html>"""


@pytest.mark.parametrize("query, expected", [
    ("/html/head/title::", ["Shop"]),
    ("//p[1]::", ["Two fine books."]),
    ("//p[1]::class", ["intro  lead"]),
    ("//p[1]::CLASS", [None]),
    ("//p[1]::::classes", [["intro", "lead"]]),
    ("//p[1]::::attrs", [["class", "title"]]),
    ("//p[1]::::n-attrs", [2]),
    ("//li/a::::tag", ["a", "a"]),
    ("//*<heading>::", ["Books"]),
    ("//*<link>::", ["up", "ext"]),
    ("//li[2]/a::href", ["https://Example.COM:443/a/../b#sec"]),
])
def test_values(query, expected):
    assert _tolvo.loads(PAGE, "html").values(query) == expected


def test_nodes_and_locators():
    doc = _tolvo.loads(PAGE, "html")
    assert doc.format == "html"
    assert doc.nodes("//p") == ["/html/body/p[1]", "/html/body/p[2]"]
    assert doc.nodes("//li") == ["/html/body/ul/li[1]", "/html/body/ul/li[2]"]
    assert doc.nodes("/html/head/*") == ["/html/head/meta", "/html/head/title", "/html/head/link"]
    assert doc.nodes("//*<block>")[:3] == ["/html", "/html/body", "/html/body/h1"]
    assert _tolvo.run("//h1", PAGE, "html") == ["/html/body/h1"]


@pytest.mark.parametrize("text", ["", "<<<>>>&&&", "<p>a<b cla", "</html></body><td>x", "\x00\ufeff"])
def test_every_text_parses(text):
    doc = _tolvo.loads(text, "html")
    assert doc.nodes("/html/*") == ["/html/head", "/html/body"]


def test_fragment_links_resolve_and_external_ones_reach_nothing(tmp_path, monkeypatch):
    doc = _tolvo.loads(PAGE, "html")
    assert doc.nodes("//li[1]/a-->") == ["/html/body/h1"]
    assert doc.nodes("//li[1]/a::href-->") == ["/html/body/h1"]
    # A page names a local file and a server: the run opens and fetches neither.
    (tmp_path / "other.html").write_text("<p id=x>secret</p>")
    monkeypatch.chdir(tmp_path)
    with socket.socket() as server:
        server.bind(("127.0.0.1", 0))
        server.listen(1)
        server.settimeout(0.2)
        port = server.getsockname()[1]
        page = f'<a href="other.html#x">local</a><a href="http://127.0.0.1:{port}/p#x">web</a>'
        assert _tolvo.loads(page, "html").values("//a-->::") == []
        with pytest.raises(socket.timeout):
            server.accept()


def test_noscript_content_is_text():
    doc = _tolvo.loads("<head><noscript><img src=x></noscript><title>t</title>", "html")
    assert doc.nodes("/html/head/*") == ["/html/head/noscript", "/html/head/title"]
    assert doc.values("//noscript::") == ["<img src=x>"]
    assert doc.nodes("//img") == []
    body = _tolvo.loads("<body><noscript><p>a</p></noscript>", "html")
    assert body.values("//noscript::") == ["<p>a</p>"]
    assert body.nodes("//noscript/*") == []



@pytest.mark.parametrize("page, forms, body", [
    ("<form><input name=q> Go</form> after", [" Go"], " Go after"),
    ("<noscript><p>n</p></noscript><form>a &amp; b</form>c", ["a & b"], "a & bc"),
    ("<form>one</form><form>two</form>", ["one", "two"], "onetwo"),
])
def test_the_text_before_a_form_end_tag_is_the_forms(page, forms, body):
    doc = _tolvo.loads(page, "html")
    assert doc.values("//form::") == forms
    assert doc.values("/html/body::") == [body]


SPANS = """<table>
<thead><tr><th>name</th><th>q1</th><th>q2</th><th>note</th></tr></thead>
<tbody>
<tr><td>Ann</td><td colspan="2">5</td><td rowspan="3">same</td></tr>
<tr><td>Bo</td><td>1</td><td>2</td></tr>
<tr><td>Cy</td><td>3</td><td>4</td></tr>
</tbody></table>"""


def test_document_table_reads_the_page_table():
    rows, text, html = _tolvo.loads(SPANS, "html").table("//table @| table")
    assert rows == [
        {"name": "Ann", "q1": 5, "q2": 5, "note": "same"},
        {"name": "Bo", "q1": 1, "q2": 2, "note": "same"},
        {"name": "Cy", "q1": 3, "q2": 4, "note": "same"},
    ]
    lines = html.splitlines()
    assert lines[2] == '<tr><th>name</th><th class="num">q1</th><th class="num">q2</th><th>note</th></tr>'
    assert lines[5] == '<tr><td>Ann</td><td class="num">5</td><td class="num">5</td><td>same</td></tr>'
    assert text.splitlines()[0].split() == ["name", "q1", "q2", "note"]
    assert [line.split()[0] for line in text.splitlines()[-3:]] == ["Ann", "Bo", "Cy"]


def test_table_command_types_the_page_table():
    assert _tolvo.run("//table | #", SPANS, "html") == [
        '#(@(name; q1; q2; note);\n  %("Ann"; 5; 5; "same");\n  %("Bo"; 1; 2; "same");\n  %("Cy"; 3; 4; "same"))']


def test_table_without_header_and_clamped_spans():
    rows, _, _ = _tolvo.loads('<table><tr><td colspan="99999999999">x</td><td>y</td></tr></table>', "html").table(
        "//table @| table")
    assert len(rows) == 1
    assert len(rows[0]) == 1001
    assert rows[0]["1"] == "x" and rows[0]["1000"] == "x" and rows[0]["1001"] == "y"


def test_nested_table_beside_the_rows_is_refused():
    page = "<table><tr><td>a</td></tr><caption><table><tr><td>b</td></tr></table></caption></table>"
    with pytest.raises(ValueError, match="a nested table is not read with its outer one"):
        _tolvo.loads(page, "html").table("/html/body/table @| table")
    # A table inside a cell is its own.
    rows, _, _ = _tolvo.loads("<table><tr><td><table><tr><td>in</td></tr></table></td></tr></table>", "html").table(
        "/html/body/table @| table")
    assert rows == [{"1": "in"}]


@pytest.mark.parametrize("tag, prose", [("span", ["xy"]), ("div", ["xy"]), ("blockquote", ["x", "y"])])
def test_deep_nesting_parses(tag, prose):
    # Elements nested past 512 levels are left out and their text kept in the deepest one:
    # a page nested 200,000 deep reads in linear time.
    text = f"<{tag}>" * 200000 + "x" + f"</{tag}>" * 200000 + "y"
    assert _tolvo.run(f"//{tag} @| count", text, "html") == ["512"]
    doc = _tolvo.loads(text, "html")
    assert doc.values(f"/html/body/{tag}::") == ["x"]
    assert doc.values("/html/body::") == ["xy"]
    assert _tolvo.loads(text, "text-html").values("/*::text") == prose


def test_files_sniff_their_charset(tmp_path):
    latin = tmp_path / "page.html"
    latin.write_bytes(b'<meta charset="windows-1252"><p>caf\xe9 \x80</p>')
    assert _tolvo.load(str(latin)).values("//p::") == ["caf\u00e9 \u20ac"]
    assert _tolvo.open(str(latin)).values("//p::") == ["caf\u00e9 \u20ac"]
    old = tmp_path / "old.htm"
    old.write_bytes(b'<meta http-equiv="Content-Type" content="text/html; charset=ISO-8859-2"><p>\xb1</p>')
    assert _tolvo.open(str(old)).values("//p::") == ["\u0105"]
    plain = tmp_path / "page.txt.html"
    plain.write_text("<p>\u00e9t\u00e9</p>", encoding="utf-8")
    assert _tolvo.run_file("//p::", str(plain)) == ["\u00e9t\u00e9"]


# A row span ends with its row group: the second tbody's first cell takes the first column again.
GROUPED_SPANS = """<table><thead><tr><th>a</th><th>b</th></tr></thead>
<tbody><tr><td rowspan="3">x</td><td>1</td></tr><tr><td>2</td></tr></tbody>
<tbody><tr><td>y</td><td>3</td></tr></tbody></table>"""


def test_a_row_span_ends_with_its_row_group(tmp_path):
    rows, _, _ = _tolvo.loads(GROUPED_SPANS, "html").table("//table @| table")
    assert rows == [{"a": "x", "b": 1}, {"a": "x", "b": 2}, {"a": "y", "b": 3}]
    page = tmp_path / "spans.html"
    page.write_text(GROUPED_SPANS)
    rows = _tolvo.open(f"koine:{page}").values("//*::")
    assert "a: y\nb: 3" in rows
    assert not any("y" in row and "a: y" not in row for row in rows)
