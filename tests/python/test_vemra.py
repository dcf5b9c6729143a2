"""Vemra documents (.vmd, .vmk) opened as trees: blocks, verse, inline sims, their properties and
metadata, references as links and `-->`, and parse errors with the file, place and text."""
import pytest

import _tolvo
from hostile_kit import Row, check

BOOK = """@@@!koine@1.2

@#() Intro
See @^(n1) and @>(s1), @/em/@(e1).red.

Second @*strong*@.
#@(s1)

@^
The note.
^@(n1)

@"
Quoted line.
"@ Somebody

@@@= Song
  one
two

three
=@@@

@@@.
inside
.@@@(d1).x

@@@:
stated
:@@@(ax1)
@@@(:ax1:)
@@@(chapter2.vmd)
@@@@(pic.png)
@@@\"
 raw @/
\"@@@.python
last @>(nowhere) @(anchor1) @("page:12") @@(:ax1:)
"""


@pytest.fixture(scope="module")
def book(tmp_path_factory):
    path = tmp_path_factory.mktemp("vemra") / "book.vmd"
    path.write_text(BOOK, encoding="utf-8")
    return _tolvo.open(str(path))


@pytest.mark.parametrize("query, values", [
    ("/*:::name", ["section", "footnote", "blockquote", "stichoi", "diaphane", "axioma", "axioma-ref",
                   "anaphor", "enmedia", "verbatim", "paragraph"]),
    ("/section/*:::name", ["lemma", "paragraph", "paragraph"]),
    ("/section::ord", [1]), ("/section::taxis", [1]), ("/section::onym", ["s1"]),
    ("/section::lemma", ["Intro"]), ("/section::title", ["Intro"]), ("/section::sim", ["section"]),
    ("/section::symbol", ["#"]),
    ("/section::text", ["Intro\nSee  and , em.\nSecond strong."]),
    ("/section::grammata", ["See  and , em.\nSecond strong."]),
    ("/section::::form", ["para"]), ("/section::::short-desc", ["Section; the lemma is its heading."]),
    ("/section::::bracket-matching", [True]),
    ("/section::genoses", [[]]), ("//emphasis::genoses", [["red"]]), ("//emphasis::onym", ["e1"]),
    ("//emphasis::text", ["em"]), ("//emphasis::::form", ["endo"]),
    ("/blockquote::hypograph", ["Somebody"]), ("/blockquote::attribution", ["Somebody"]),
    ("/blockquote::grammata", ["Quoted line."]),
    ("/stichoi::lemma", ["Song"]), ("/stichoi::text", ["Song\n  one\ntwo\nthree"]),
    ("/stichoi/strophe::text", ["  one\ntwo", "three"]), ("/stichoi/strophe/stichos::", ["  one", "two", "three"]),
    ("/diaphane::onym", ["d1"]), ("/diaphane::genoses", [["x"]]), ("/diaphane::", ["inside"]),
    ("/axioma::onym", ["ax1"]), ("/axioma-ref::param", ["ax1"]), ("/axioma-ref::target-->::", ["stated"]),
    ("/anaphor::param", ["chapter2.vmd"]), ("/anaphor::::resolved", [False]), ("/anaphor::", ["chapter2.vmd"]),
    ("/enmedia::::media", ["pic.png"]), ("/verbatim::", [" raw @/"]),
    ("/verbatim::::lang", ["python"]),
    ("//milestone::scheme", ["page"]), ("//milestone::value", ["12"]),
    ("//anchor::", [""]), ("//anchor::onym", ["anchor1"]),
    ("::dialect", ["koine"]), ("::::dialect", ["koine"]), ("::::dialect-version", ["1.2"]),
    ("//ref::param", ["s1", "nowhere"]), ("//ref::::keyword", ["onym", "onym"]),
])
def test_tree_and_properties(book, query, values):
    assert book.values(query) == values


@pytest.mark.parametrize("query, values", [
    ("//*<deixis>:::traits", [["inline", "deixis", "ref"]]),
    ("/footnote:::traits", [["block", "para", "target", "note", "noted"]]),
    ("//ref:::traits", [["mono", "mono", "ref"], ["mono", "mono", "ref", "dangling"]]),
    ("/anaphor:::traits", [["block", "anaphor", "ref"]]),
    ("//anchor:::traits", [["inline", "anchor", "target"]]),
    ("//milestone:::traits", [["inline", "milestone", "target"]]),
    ("//emphasis:::traits", [["inline", "endo", "target", "red"]]),
    ("//*<dangling>::", ["nowhere"]),
    ("//*<deixis>::::resolved", [True]),
    ("//*<deixis>::", ["The note."]),
    ("//ref::", ["Intro", "nowhere"]),
])
def test_traits_and_default_values(book, query, values):
    assert book.values(query) == values


@pytest.mark.parametrize("query, nodes", [
    ("//*<deixis>->*", ["/footnote"]),
    ("//*<deixis>::param-->", ["/footnote"]),
    ("//*<ref>::target-->", ["/footnote", "/section", "/axioma"]),
    ("/footnote<-*", ["/section/paragraph/footnote"]),
    ("/section<-*", ["/section/paragraph/ref"]),
    ("/axioma<-*", ["/axioma-ref", "/paragraph/axioma-ref"]),
    ("/paragraph/ref[2]->*", []),
    ("/footnote<--(//*::target)", ["/section/paragraph/footnote"]),
    ("/section<--(//ref::param)", ["/section/paragraph/ref"]),
])
def test_references_and_links(book, query, nodes):
    assert book.nodes(query) == nodes


@pytest.mark.parametrize("name, text, query, values", [
    ("only.vmd", "@@@!koine\n", "//*:::name", []),
    ("only.vmd", "@@@!koine\n", "::", [""]),
    ("pad.vmk", "#!/usr/bin/env vemra\n@@@!koine\n\nplain  text\n", "/paragraph::", ["plain  text"]),
    # The backslash sigil: the "@" escapes it.
    ("back.vmd", "\\\\\\!koine\n\\/a/\\ @\\\n", "//emphasis::", ["a"]),
    ("back.vmd", "\\\\\\!koine\n\\/a/\\ @\\\n", "/paragraph::", ["a \\"]),
    # The first of two nodes with one onym is the target; a mono naming a later onym is none.
    ("twice.vmd", "@@@!koine\n@^\na\n^@(n)\n@^\nb\n^@(n)\n@/x/@(m) @>(n)\n", "//ref::target-->::", ["a"]),
    ("twice.vmd", "@@@!koine\n@^\na\n^@(n)\n@^\nb\n^@(n)\n@/x/@(m) @>(n)\n", "/footnote:::traits",
     [["block", "para", "target"], ["block", "para", "target"]]),
    # Sibling blocks number on from 1: an empty taxis takes its place in the run.
    ("run.vmd", "@@@!koine\n@#() A\n#@\n@#(2) B\n#@\n@#() C\n#@\n", "/section::ord", [1, 2, 3]),
    # A shorthand table takes its header, rows and cells; a short row is padded.
    ("table.vmd", "@@@!solmira\n@+\na | b\n--|--\n1 | 2\n3\n+@\n", "/table/*:::name",
     ["header-row", "row", "row"]),
    ("table.vmd", "@@@!solmira\n@+\na | b\n--|--\n1 | 2\n3\n+@\n", "/table/row/cell::", ["1", "2", "3", ""]),
    # Verse under a verse sim: strophes and lines, the lemma its title.
    ("poem.vmd", "@@@!ve-poesia\n@~ Title\n  line one\nline two\n\nline three\n~@ Poet\n",
     "/verse/strophe::", ["  line one\nline two", "line three"]),
    ("poem.vmd", "@@@!ve-poesia\n@~ Title\n  line one\n~@ Poet\n", "/verse::::form", ["stichoi"]),
    ("poem.vmd", "@@@!ve-poesia\n@~ Title\n  line one\n~@ Poet\n", "/verse::hypograph", ["Poet"]),
    # A block opened by its sim's name closes by it.
    ("named.vmd", "@@@!koine\n@{footnote}\nnote\n{footnote}@(f1)\n", "/footnote::onym", ["f1"]),
    # An autonym entry carries the onym its lemma and taxis make.
    ("dict.vmd", "@@@!dexmira\n@!(1) word\nmeaning\n!@\n", "/entry:::traits",
     [["block", "para", "target", "autonym"]]),
    ("dict.vmd", "@@@!dexmira\n@!(1) word\nmeaning\n!@\n", "/entry::onym", ["word-1"]),
    # A citation key resolves against the lemmas of a bibliography island only.
    ("cite.vmd", "@@@!solmira\n@@@!(refmira)\n@& smith2020 \nbody\n&@.book\n!@@@\n\nSee @>[(smith2020) "
                 "and @>[(other).\n", "//cite::target-->:::name", ["entry"]),
    ("cite.vmd", "@@@!solmira\n@@@!(refmira)\n@& smith2020 \nbody\n&@.book\n!@@@\n\nSee @>[(smith2020) "
                 "and @>[(other).\n", "//cite:::traits", [["mono", "mono", "ref"], ["mono", "mono", "ref"]]),
    # A vemra text under a USFM file name opens as one.
    ("notes.usfm", "@@@!koine\nverse\n", "/paragraph::", ["verse"]),
    ("island.vmd", "@@@!koine\n@@@!(ve-poesia)\ntext\n!@@@(i1)\n", "/englossis::dialect", ["ve-poesia"]),
    ("island.vmd", "@@@!koine\n@@@!(ve-poesia)\ntext\n!@@@(i1)\n", "/englossis::::dialect", ["ve-poesia"]),
])
def test_small_documents(tmp_path, name, text, query, values):
    (tmp_path / name).write_text(text, encoding="utf-8")
    assert _tolvo.open(str(tmp_path / name)).values(query) == values


def test_format_and_content_test(tmp_path):
    (tmp_path / "plain").write_text("#!/usr/bin/env vemra\n@@@!koine\nx\n", encoding="utf-8")
    doc = _tolvo.open(str(tmp_path / "plain"))
    assert doc.format == "vemra"
    assert doc.values("/paragraph::") == ["x"]


def test_dialektos_from_the_documents_folder(tmp_path):
    (tmp_path / "mine.dia").write_text("@@@!vemra\n@=== shout\n@! grammata !@\n===@\n", encoding="utf-8")
    (tmp_path / "a.vmd").write_text("@@@!mine\nsay @!it!@\n", encoding="utf-8")
    doc = _tolvo.open(str(tmp_path / "a.vmd"))
    assert doc.values("//shout::") == ["it"]
    assert doc.values("//shout::::bracket-matching") == [True]


@pytest.mark.parametrize("text, message", [
    ("", "missing dialektos declaration on the first content line"),
    ("\n@@@!koine\n", "{path}:1:1: missing dialektos declaration on the first content line"),
    ("@@@!koine@\n", "{path}:1:1: invalid dialektos declaration: koine@"),
    ("@@@!nowhere\n", "cannot resolve dialektos `nowhere`: no local .lektos/.dia file"),
    ("@@@!vemra\n", "input is an vemra dialektos definition, not a document"),
    ("@@@!vemra\nnonsense\n", "{path}:2:1: invalid dialektos definition: unexpected line: `nonsense`"),
    ("@@@!koine\n\nuser@example\n", "{path}:3:5: undefined sim `@`"),
    ("@@@!koine\n  @/open\n  and on\n", "{path}:3:9: unmatched sim `@/` (episim not found)"),
    ("@@@!koine\n@#(18446744073709551615) T\n#@\n", "{path}:2:1: invalid taxis `18446744073709551615`"),
    ("@@@!koine\n@#(9223372036854775808) T\n#@\n", "{path}:2:1: invalid taxis `9223372036854775808`"),
    ("@@@!koine\n@.- item\n-.@\n", "{path}:2:1: sim `ordered-item` requires a taxis"),
    # The check after parsing: a run of sibling blocks counts from 1, even from the top of the range.
    ("@@@!koine\n@#(1) A\n#@\n@#(3) B\n#@\n", "inconsistent taxis: expected 2, found 3"),
    ("@@@!koine\n@#(9223372036854775807) T\n#@\n", "inconsistent taxis: expected 1, found 9223372036854775807"),
    ("@@@!koine\n@>(a b)\n", "{path}:2:8: monosim parameter contains whitespace: `a b`"),
    ("@@@!koine\n@@@.\nx\n", "{path}:2:1: unmatched sim `block closed by `.@@@` (opened near here)` "
                             "(episim not found)"),
    ("@@@!koine\n@@@@@x\n", "{path}:2:1: sigil run of 5 characters (maximum is four)"),
    # Dialektos names of islands are never joined onto the folder as paths.
    ("@@@!koine\n@@@!(../secret)\nx\n!@@@\n", "cannot resolve dialektos `../secret`: no local .lektos/.dia file"),
    ("@@@!koine\n@@@!(/etc/x)\nx\n!@@@\n", "cannot resolve dialektos `/etc/x`: no local .lektos/.dia file"),
])
def test_parse_errors(tmp_path, text, message):
    path = tmp_path / "bad.vmd"
    path.write_text(text, encoding="utf-8")
    (tmp_path.parent / "secret.dia").write_text("@@@!vemra\n", encoding="utf-8")
    with pytest.raises(ValueError) as raised:
        _tolvo.open(str(path))
    assert str(raised.value) == "parsing vemra document: " + message.replace("{path}", str(path))


def test_parent_definitions_are_looked_up_by_name_only(tmp_path):
    (tmp_path / "sub").mkdir()
    (tmp_path / "outside.dia").write_text("@@@!vemra\n", encoding="utf-8")
    (tmp_path / "sub" / "mine.dia").write_text("@@@!vemra\n@@:: ../outside\n", encoding="utf-8")
    (tmp_path / "sub" / "a.vmd").write_text("@@@!mine\nx\n", encoding="utf-8")
    with pytest.raises(ValueError) as raised:
        _tolvo.open(str(tmp_path / "sub" / "a.vmd"))
    assert "cannot resolve dialektos `../outside`" in str(raised.value)


def nested_brackets(folder):
    path = folder / "deep.vmd"
    path.write_text("@@@!koine\n" + "@/" * 100_000 + "\n", encoding="utf-8")
    return str(path)


def nested_blocks(folder):
    path = folder / "blocks.vmd"
    path.write_text("@@@!koine\n" + "@@@.\n" * 100_000, encoding="utf-8")
    return str(path)


def long_line(folder):
    path = folder / "long.vmd"
    path.write_text("@@@!koine\n" + "word " * 2_000_000 + "@/open\n", encoding="utf-8")
    return str(path)


def long_parameter(folder):
    path = folder / "param.vmd"
    path.write_text("@@@!koine\n@>(" + "(" * 5_000_000 + "\n", encoding="utf-8")
    return str(path)


@pytest.mark.parametrize("row", [
    Row("100,000 nested spans", nested_brackets, "_tolvo.open(target)",
        "ValueError: parsing vemra document: {target}:2:127: nesting deeper than 64 levels"),
    Row("100,000 nested blocks", nested_blocks, "_tolvo.open(target)",
        "ValueError: parsing vemra document: {target}:65:1: nesting deeper than 64 levels"),
    Row("a line of 10 MB ending in an open span", long_line, "_tolvo.open(target)",
        "ValueError: parsing vemra document: {target}:2:10000007: unmatched sim `@/` (episim not found)"),
    Row("5,000,000 open parentheses in a monosim", long_parameter, "_tolvo.open(target)",
        "ValueError: parsing vemra document: {target}:2:5000004: unterminated monosim parameter"),
], ids=lambda row: row.label)
def test_hostile_documents(tmp_path, row):
    check(row, tmp_path)
