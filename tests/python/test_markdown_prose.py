import subprocess

import pytest

import _tolvo


def md(text):
    return _tolvo.loads(text, "text-markdown")


def test_empty_text_is_only_the_root():
    doc = md("")
    assert doc.nodes("//*") == []
    assert doc.nodes("^") == ["/"]


@pytest.mark.parametrize("text, nodes, texts", [
    ("- a\n- b\n",
     ["/unordered-list", "/unordered-list/unordered-item[1]", "/unordered-list/unordered-item[2]"],
     ["a\nb", "a", "b"]),
    ("- a\n\n- b\n",
     ["/unordered-list", "/unordered-list/unordered-item[1]", "/unordered-list/unordered-item[1]/paragraph",
      "/unordered-list/unordered-item[2]", "/unordered-list/unordered-item[2]/paragraph"],
     ["a\nb", "a", "a", "b", "b"]),
    ("3. x\n4. y\n", ["/ordered-list", "/ordered-list/ordered-item[1]", "/ordered-list/ordered-item[2]"],
     ["x\ny", "x", "y"]),
    ("> quoted\n", ["/blockquote", "/blockquote/paragraph"], ["quoted", "quoted"]),
    ("> # H\n", ["/blockquote", "/blockquote/paragraph"], ["H", "H"]),
    ("---\ntitle: x\n---\n", ["/section"], ["title: x"]),
    ("a <b>bold</b> word\n", ["/paragraph"], ["a bold word"]),
    ("[see](#intro) and ![alt](pic.png)\n", ["/paragraph", "/paragraph/ref"], ["see and", "see"]),
    ("line one  \nline *two* ~~x~~\n", ["/paragraph"], ["line one line two x"]),
    ("- [ ] task\n- [x] done\n",
     ["/unordered-list", "/unordered-list/unordered-item[1]", "/unordered-list/unordered-item[2]"],
     ["task\ndone", "task", "done"]),
])
def test_blocks(text, nodes, texts):
    doc = md(text)
    assert doc.nodes("//*") == nodes
    assert doc.values("//*::text") == texts


@pytest.mark.parametrize("text, anchors", [
    ("# A\n## B\n# C\n# A\n# A\n", ["a", "b", "c", "a-1", "a-2"]),
    ("# Intro\n# Intro\n# Intro-1\n", ["intro", "intro-1", "intro-1-1"]),
    ("# 1. Getting Started!\n# 123\n# C++ & Rust\n", ["getting-started", "section", "c--rust"]),
    ("# Title {#custom}\n# custom\n", ["custom", "custom-1"]),
    ("# Styled {.wide data-x=1}\n", ["styled"]),
])
def test_heading_ids(text, anchors):
    assert md(text).values("//*::anchor") == anchors


def test_heading_attributes_leave_the_text():
    doc = md("# Title {#custom .c k=v}\n# Set {x}\n")
    assert doc.values("/*::title") == ["Title", "Set {x}"]


def test_sections_nest_by_level():
    doc = md("# A\n## B\ntext\n# C\n")
    assert doc.nodes("//*") == ["/section[1]", "/section[1]/section", "/section[1]/section/paragraph", "/section[2]"]


def test_fenced_code_keeps_language_and_trailing_space():
    doc = md("```rust ignore\nfn x() {}  \n\n```\n\n    indented\n")
    assert doc.nodes("/*") == ["/verbatim[1]", "/verbatim[2]"]
    assert doc.values("/*::lang") == ["rust", None]
    assert doc.values("/*::text") == ["fn x() {}  ", "indented"]


def test_footnotes_referenced_and_not():
    doc = md("Text[^n].\n\n[^n]: Note.\n")
    assert doc.nodes("//*") == ["/paragraph", "/paragraph/footnote", "/footnote", "/footnote/paragraph"]
    assert doc.values("/paragraph::text") == ["Text."]
    # A definition nothing references is kept, where it was written.
    doc = md("Text.\n\n[^u]: Unused.\n\nAfter.\n")
    assert doc.nodes("/*") == ["/paragraph[1]", "/footnote", "/paragraph[2]"]
    assert doc.values("/footnote::text") == ["Unused."]


NOTED = ("Text[^n] and again[^Zed].\n\n- item[^k]\n\n> quoted[^n] and [^none]\n\n"
         "[^n]: First note.\n\n[^zed]: Second\n    note.\n\n> [^k]: Third.\n")


def cmark_gfm(text):
    """The text as cmark-gfm writes it back: notes last, each body indented under its label."""
    return subprocess.run(["cmark-gfm", "-e", "footnotes", "-t", "commonmark"], input=text.encode(),
                          capture_output=True, check=True).stdout


@pytest.mark.parametrize("target", ["text", "corpus"])
@pytest.mark.parametrize("data", [NOTED.encode(), cmark_gfm(NOTED), NOTED.replace("\n", "\r\n").encode()],
                         ids=["by hand", "by cmark-gfm", "crlf"])
def test_footnote_markers_meet_their_notes(tmp_path, target, data):
    (tmp_path / "n.md").write_bytes(data)
    doc = _tolvo.open(f"{target}:{tmp_path / 'n.md'}")
    # A label matches its definition's in any case, as the parser matches them.
    assert doc.values("//footnote<deixis>::") == ["First note.", "Second note.", "Third.", "First note."]
    assert doc.values("//footnote<deixis>::::resolved") == [True] * 4
    assert sorted(doc.values("//footnote<note>::anchor")) == ["k", "n", "zed"]
    assert doc.values("/blockquote/paragraph::text") == ["quoted and [^none]"]


def test_unclosed_fence_with_a_definition_stays_code():
    doc = md("```\n[^a]: inside\n")
    assert doc.nodes("//*") == ["/verbatim"]
    assert doc.values("/verbatim::text") == ["[^a]: inside"]


def test_table_cells_titled_by_header():
    doc = md("| a | b |\n|---|---|\n| 1 |   |\n")
    cells = "/ordered-list/ordered-item/unordered-list/unordered-item"
    assert doc.nodes("//*")[-1] == cells
    assert doc.values(cells + "::text") == ["a: 1"]


@pytest.mark.parametrize("text, host", [
    ("- [link](http://x)\n\nPara\n", "/unordered-list/unordered-item/ref"),
    ("- item[^n]\n\n[^n]: Body.\n", "/unordered-list/unordered-item/footnote"),
    ("| a |\n|---|\n| [c](#z) |\n\nAfter\n", "/ref"),
])
def test_links_in_tight_items_and_cells_stay_with_them(text, host):
    doc = md(text)
    assert host in doc.nodes("//*")
    assert doc.nodes("//paragraph/*") == []


def test_citations_in_paragraphs():
    doc = md("Claim [see @doe99, p. 33; @roe04].\n")
    assert doc.nodes("/paragraph/*") == ["/paragraph/cit[1]", "/paragraph/cit[2]"]
    assert doc.values("/paragraph/*::target") == ["doe99", "roe04"]
    assert doc.values("/paragraph/*::locator") == ["p. 33", None]


def test_text_prefix_and_corpus(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "n.MD").write_text("# Intro\n\nBody.\n")
    doc = _tolvo.open("text:n.MD")
    assert doc.nodes("//*") == ["/section", "/section/paragraph"]
    assert doc.values("/section::anchor") == ["intro"]


def test_corpus_markdown_gives_sections_their_sentences():
    doc = _tolvo.loads("# Intro\n\nOne. Two here.\n", "corpus-markdown")
    assert doc.nodes("/section/paragraph/sentence") == [
        "/section/paragraph/sentence[1]", "/section/paragraph/sentence[2]"]
    assert doc.values("/section/paragraph/sentence[2]/token::text") == ["Two", "here", "."]


def test_markdown_format_is_the_html_page(tmp_path, monkeypatch):
    text = "# Top\n\n| a |\n|---|\n| 1 |\n\nSee[^f].\n\n[^f]: Foot.\n\n<div class=\"raw\">kept</div>\n"
    monkeypatch.chdir(tmp_path)
    (tmp_path / "n.md").write_text(text)
    for doc in (_tolvo.loads(text, "markdown"), _tolvo.open("n.md")):
        assert doc.values("//h1::") == ["Top"]
        assert doc.values("//td::") == ["1"]
        assert doc.values("//section/ol/li/p::") == ["Foot. \u21a9"]
        assert doc.values("//div::") == ["kept"]


@pytest.mark.parametrize("text, first", [
    (">" * 100000 + " x\n", "/blockquote"),
    ("- " * 100000 + "x\n", "/unordered-list"),
    ("*a" * 200000, "/paragraph"),
    ("[" * 200000, "/paragraph"),
    ("# " + "{" * 100000 + "\n", "/section"),
])
def test_hostile_markdown_reads_whole(text, first):
    doc = md(text)
    assert doc.nodes("/*") == [first]
    assert doc.values("^::text")[0].endswith(text.strip()[-1])
