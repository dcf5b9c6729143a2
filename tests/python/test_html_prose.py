import datetime

import pytest

import _tolvo


def html(text):
    return _tolvo.loads(text, "text-html")


@pytest.mark.parametrize("text, nodes, texts", [
    ("", [], []),
    ("<p>a<b>b</b> c</p>", ["/paragraph"], ["ab c"]),
    ("<p>one<br>two</p>", ["/paragraph"], ["one two"]),
    ("<div>one<br>two</div><div>a</div>b", ["/paragraph[1]", "/paragraph[2]"], ["one two", "ab"]),
    ("<h1>A</h1><p>x</p><h2>B</h2><p>y</p><h1>C</h1>",
     ["/section[1]", "/section[1]/paragraph", "/section[1]/section", "/section[1]/section/paragraph", "/section[2]"],
     ["A\nx\nB\ny", "x", "B\ny", "y", "C"]),
    ("<nav>menu</nav><main><p>kept<script>x</script><img alt=i></p><div aria-hidden=true>gone</div></main>",
     ["/paragraph"], ["kept"]),
    # a form is left out with its content, also the text right before its end tag, as a search
    # box writes it; a "</form>" in a raw text is no end tag
    ("<form>Fo</form>", [], []),
    ("<p>a</p><form action=/s><input name=q> Search <b>all</b> pages</form>after<p>b</p>",
     ["/paragraph[1]", "/paragraph[2]", "/paragraph[3]"], ["a", "after", "b"]),
    ("<div><form>F&amp;o</FORM >x</div>", ["/paragraph"], ["x"]),
    ("<p>x<textarea></form></textarea>y</p>", ["/paragraph"], ["xy"]),
    ("<ul><li>a</li><li>b<ol start=3><li>c</li></ol></li></ul>",
     ["/unordered-list", "/unordered-list/unordered-item[1]", "/unordered-list/unordered-item[2]",
      "/unordered-list/unordered-item[2]/ordered-list", "/unordered-list/unordered-item[2]/ordered-list/ordered-item"],
     ["a\nb\nc", "a", "b\nc", "c", "c"]),
    ("<blockquote><p>q</p><footer>who</footer></blockquote>", ["/blockquote", "/blockquote/paragraph"], ["q\nwho", "q"]),
    ("<pre><code class='language-py'>x = 1\n  y</code></pre>", ["/verbatim"], ["x = 1\n  y"]),
    ("<table><tr><th>Name</th><td>Ann</td></tr></table>",
     ["/ordered-list", "/ordered-list/ordered-item", "/ordered-list/ordered-item/unordered-list",
      "/ordered-list/ordered-item/unordered-list/unordered-item"],
     ["Name: Ann", "Name: Ann", "Name: Ann", "Name: Ann"]),
    # a header introduces its nearest sectioning element and a footer ends it, headings and
    # all; only the page's own header and footer are chrome
    ("<header><h1>Site</h1></header><article><header><h1>Chapter 1</h1><p>by Ann</p></header><p>x</p>"
     "<footer>f</footer></article><footer>Site footer</footer>",
     ["/section", "/section/paragraph[1]", "/section/paragraph[2]", "/section/paragraph[3]"],
     ["Chapter 1\nby Ann\nx\nf", "by Ann", "x", "f"]),
    ("<article><h1>Paper</h1><p>body</p><footer><h2>References</h2><p>[1] Lee.</p></footer></article>",
     ["/section", "/section/paragraph", "/section/section", "/section/section/paragraph"],
     ["Paper\nbody\nReferences\n[1] Lee.", "body", "References\n[1] Lee.", "[1] Lee."]),
    ("<body><div><header>Masthead</header></div><main><section><header><h2>Part</h2></header>"
     "<div><header><h3>Deep</h3></header></div></section><aside><header>side</header></aside>"
     "<nav><header>menu</header></nav></main></body>",
     ["/section", "/section/section"], ["Part\nDeep", "Deep"]),
    # the blocks of a cell keep their words apart, never glued
    ("<table><tr><td><div>A trademark battle</div><div>The Arduino has been.</div>Second part.</td>"
     "<td><div>one</div><div>two</div><ul><li>three</li></ul>four<br>five</td></tr></table>",
     ["/ordered-list", "/ordered-list/ordered-item", "/ordered-list/ordered-item/unordered-list",
      "/ordered-list/ordered-item/unordered-list/unordered-item[1]",
      "/ordered-list/ordered-item/unordered-list/unordered-item[2]"],
     ["A trademark battle The Arduino has been. Second part.\none two three four five"] * 3
     + ["A trademark battle The Arduino has been. Second part.", "one two three four five"]),
    # a page laid out in a table: the cells' headings open sections, their paragraphs are paragraphs
    ("<table><tr><td>menu</td><td><h1>A trademark battle</h1><p>The Arduino has been.</p><h2>Then</h2>"
     "<p>Second paragraph.</p></td></tr><tr><td colspan=2>footer</td></tr></table>",
     ["/paragraph", "/section", "/section/paragraph", "/section/section", "/section/section/paragraph[1]",
      "/section/section/paragraph[2]"],
     ["menu", "A trademark battle\nThe Arduino has been.\nThen\nSecond paragraph.\nfooter",
      "The Arduino has been.", "Then\nSecond paragraph.\nfooter", "Second paragraph.", "footer"]),
    ("<table><tr><td><p>One.</p><p>Two.</p></td></tr></table>", ["/paragraph[1]", "/paragraph[2]"], ["One.", "Two."]),
    # head cells, a head row group or a caption mark a table of data, whatever its cells hold
    ("<table><tr><th>Name</th><th>Notes</th></tr><tr><td>tea</td><td><p>green</p><p>hot</p></td></tr></table>",
     ["/ordered-list", "/ordered-list/ordered-item", "/ordered-list/ordered-item/unordered-list",
      "/ordered-list/ordered-item/unordered-list/unordered-item[1]",
      "/ordered-list/ordered-item/unordered-list/unordered-item[2]"],
     ["Name: tea\nNotes: green hot"] * 3 + ["Name: tea", "Notes: green hot"]),
    ("<table><caption>Teas</caption><tr><td>tea</td><td><h3>green</h3><p>hot</p></td></tr></table>",
     ["/ordered-list", "/ordered-list/ordered-item", "/ordered-list/ordered-item/unordered-list",
      "/ordered-list/ordered-item/unordered-list/unordered-item[1]",
      "/ordered-list/ordered-item/unordered-list/unordered-item[2]"],
     ["Teas\ntea\ngreen hot", "tea\ngreen hot", "tea\ngreen hot", "tea", "green hot"]),
    # a data cell may wrap its text in one paragraph
    ("<table><tr><th><p>Name</p></th><td><p>Ann</p></td></tr></table>",
     ["/ordered-list", "/ordered-list/ordered-item", "/ordered-list/ordered-item/unordered-list",
      "/ordered-list/ordered-item/unordered-list/unordered-item"],
     ["Name: Ann", "Name: Ann", "Name: Ann", "Name: Ann"]),
    # a formula keeps its text in the sentence: its alttext, else its content without annotations
    ("<p>Given a set of <math alttext='N'><mi>M</mi></math> high-dimensional objects</p>", ["/paragraph"],
     ["Given a set of N high-dimensional objects"]),
    ("<p>so <math><semantics><mrow><mi>x</mi><mo>+</mo><mn>1</mn></mrow>"
     "<annotation encoding='application/x-tex'>x+1</annotation></semantics></math> holds</p>", ["/paragraph"],
     ["so x+1 holds"]),
    ("<div>loose <math display='block'><mi>y</mi></math> text</div>", ["/paragraph"], ["loose y text"]),
    ("<h1>Ti<div>tle</div></h1><p>in<span>line</span> kept</p>", ["/section", "/section/paragraph"],
     ["Ti tle\ninline kept", "inline kept"]),
])
def test_blocks(text, nodes, texts):
    doc = html(text)
    assert doc.nodes("//*") == nodes
    assert doc.values("//*::text") == texts


def test_blocks_keep_their_details():
    doc = html("<pre><code class='hl language-json'>{}</code></pre><blockquote>q<footer>who</footer></blockquote>"
               "<table><tr><th>Name</th><td>Ann</td></tr></table>")
    assert doc.values("/verbatim::lang") == ["json"]
    assert doc.values("/blockquote::attribution") == ["who"]
    assert doc.values("//unordered-item::title") == ["Name"]


def test_notes_links_and_ids():
    doc = html("<h1 id=s1>Start</h1><p id=p1>see <a href='#s1'>there</a><a epub:type=noteref href='#fn1'>1</a></p>"
               "<aside epub:type=footnote id=fn1><p>The note.</p></aside>")
    assert doc.nodes("//*") == ["/section", "/section/paragraph", "/section/paragraph/ref",
                                "/section/paragraph/footnote", "/footnote", "/footnote/paragraph"]
    assert doc.values("//ref::target") == ["#s1"]
    assert doc.values("/section/paragraph::anchor") == ["p1"]
    # The link and the note mark both lead to their targets.
    assert doc.nodes("//ref::target-->") == ["/section"]
    assert doc.values("/section/paragraph/footnote->footnote::text") == ["The note."]


def test_head_metadata():
    doc = html("""<html lang=en><head><title> Hello
        world </title>
        <meta name=Keywords content='a, b,,a'><meta property=article:tag content=A>
        <meta name=AUTHOR content=X><meta name=dc.creator content=Y>
        <meta name=description content='About it.'><meta property=article:section content=News>
        <meta property=article:published_time content=2024-03-01T10:00:00Z>
        <script type=application/ld+json>{"@context": "x", "author": {"@type": "Person", "name": "Ann"}}</script>
        </head><body><p>x</p><a rel=tag href=/t>Tagged</a></body></html>""")
    assert doc.values("::title") == ["Hello world"]
    assert doc.values("::author") == ["X"]
    assert doc.values("::description") == ["About it."]
    assert doc.values("::category") == ["News"]
    assert doc.values("::tags") == [["a", "b", "Tagged"]]
    assert doc.values("::published") == [datetime.datetime(2024, 3, 1, 10, 0, tzinfo=datetime.timezone.utc)]
    assert doc.values("::::lang") == ["en"]


def test_json_ld_fills_what_meta_elements_leave_out():
    doc = html("""<script type=application/ld+json>[{"@context": "x", "headline": "H",
        "author": {"@type": "Person", "name": "Ann"}, "keywords": ["k1", "k2"]}, {"datePublished": "2020-02-03"}]
        </script><script type=application/ld+json>{"name": broken</script>""")
    assert doc.values("::title") == ["H"]
    assert doc.values("::author") == ["Ann"]
    assert doc.values("::tags") == [["k1", "k2"]]
    assert doc.values("::published") == [datetime.datetime(2020, 2, 3, 0, 0, tzinfo=datetime.timezone.utc)]


def test_head_metadata_falls_back():
    doc = html("<head><title></title><meta property=og:title content=T>"
               "<meta property=article:published_time content=yesterday>"
               "<meta name=dc.date content=2024-01-01></head>")
    assert doc.values("::title") == ["T"]
    assert doc.values("::::title") == [None]
    assert doc.values("::published") == [None]


def test_canonical_link_is_the_address():
    doc = html("<head><link rel=canonical href='https://ex.org/a/page.html'></head><h1 id=s>S</h1>")
    assert doc.values("::href") == ["https://ex.org/a/page.html"]
    assert doc.values("/section::href") == ["https://ex.org/a/page.html#s"]


def test_corpus_html_has_sentences():
    doc = _tolvo.loads("<p>One here. Two there.</p>", "corpus-html")
    assert doc.values("/paragraph/sentence::text") == ["One here.", "Two there."]
    assert doc.values("/paragraph/sentence[2]/token::text") == ["Two", "there", "."]


@pytest.fixture
def pages(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "a.html").write_text("<title>T</title><p>one<br>two</p>")
    (tmp_path / "b.HTM").write_text("plain words, <b>still</b> a page")
    (tmp_path / "c.txt").write_text("<p>not a page</p>")
    return tmp_path


@pytest.mark.parametrize("target, texts, title", [
    ("text:a.html", ["one two"], "T"),
    ("text:b.HTM", ["plain words, still a page"], None),
    ("text:c.txt", ["<p>not a page</p>"], None),
])
def test_text_prefix_reads_pages(pages, target, texts, title):
    doc = _tolvo.open(target)
    assert doc.values("/*::text") == texts
    assert doc.values("::title") == [title]


def test_deep_nesting_reads_whole():
    notes = "<span epub:type=footnote>" * 100000
    doc = html("<p>a" + notes + "x</p>")
    assert doc.nodes("//*") == ["/paragraph", "/footnote"]
    assert doc.values("/paragraph::text") == ["a"]
    doc = html("<span>" * 200000 + "deep")
    assert doc.values("/*::text") == ["deep"]


def test_a_long_keyword_list_reads_in_linear_time(tmp_path):
    # Each keyword was once compared with every keyword kept before it; a
    # repeat in another case is still left out.
    import subprocess
    import sys
    words = ",".join(f"k{i}" for i in range(200_000))
    path = tmp_path / "many.html"
    path.write_text(f"<html><head><meta name='keywords' content='{words},K7'></head><body><p>x</p></body></html>")
    script = ("import resource, sys\nresource.setrlimit(resource.RLIMIT_CPU, (20, 20))\nimport _tolvo\n"
              "tags = _tolvo.open('text:' + sys.argv[1]).values('::tags')[0]\nprint(len(tags), tags[-1])")
    done = subprocess.run([sys.executable, "-c", script, str(path)], capture_output=True, text=True, timeout=120)
    assert done.stdout.split() == ["200000", "k199999"], done.stderr
