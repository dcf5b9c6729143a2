import pathlib
import threading

import pytest

import _tolvo
from conftest import FIXTURES, run_refusal

SHOP = ('{"store": {"book": [{"title": "A", "price": 8}, {"title": "B", "price": 12},'
        ' {"title": "C", "price": 15}], "bicycle": {"color": "red", "price": 20}}}')
SHOP_YAML = """\
store:
  book:
    - {title: A, price: 8}
    - {title: B, price: 12}
    - {title: C, price: 15}
  bicycle: {color: red, price: 20}
"""
SHOP_TOML = """\
[[store.book]]
title = "A"
price = 8
[[store.book]]
title = "B"
price = 12
[[store.book]]
title = "C"
price = 15
[store.bicycle]
color = "red"
price = 20
"""
ROWS = '{"n": 1, "tag": "x"}\n{"n": 2}\n{"n": 3, "tag": "y"}\n'

QUERIES = [
    ("/store/book/*", ["/store/book/0", "/store/book/1", "/store/book/2"]),
    ("/store/book/*[::price > 10]", ["/store/book/1", "/store/book/2"]),
    ("/store/book/*::title", ["A", "B", "C"]),
    ("/store/* | ::price", ["", "20"]),
    ("/store/book/* @| count", ["3"]),
    ("/store/book/*::title @| json", ['["A", "B", "C"]']),
    ("/store/book/*::title @| jsonl", ['"A"\n"B"\n"C"']),
    ("/nothing/*", []),
    ("/store/book/* | ^/store", ["/store"]),
    # A data-aware macro reads the document itself while the query is prepared.
    ('macro &last!: ^/data/store/book/* @| count | "/store/book/${$_ - 1}"; &last!', ["/store/book/2"]),
    ('macro &at($i): ^ | "/store/book/${$i}"; &at(1)::title', ["B"]),
]


@pytest.mark.parametrize("fmt, text", [("json", SHOP), ("json2", SHOP), ("yaml", SHOP_YAML),
                                       ("toml", SHOP_TOML)])
@pytest.mark.parametrize("query, lines", QUERIES)
def test_run_lines(fmt, text, query, lines):
    assert _tolvo.run(query, text, fmt) == lines
    assert _tolvo.run(query=query, input=text, format=fmt) == lines


@pytest.mark.parametrize("fmt", ["jsonl", "ndjson"])
@pytest.mark.parametrize("query, lines", [
    ("/*", ["/0", "/1", "/2"]),
    ("/*::tag", ["x", "", "y"]),
    ("/*[::n >= 2] @| count", ["2"]),
])
def test_run_json_lines(fmt, query, lines):
    assert _tolvo.run(query, ROWS, fmt) == lines


def test_run_root_is_a_slash():
    assert _tolvo.run("^", "{}", "json") == ["/"]
    assert _tolvo.run("/a/* | ^", '{"a": [1]}', "json") == ["/"]


# Rows of scalars are written straight into the text, nested ones through the writer's stack: both
# in the one text the closing gives, escapes and all.
@pytest.mark.parametrize("query, text", [
    ("/* | %(a = ::a; b = ::b) @| jsonl",
     '{"a": "q\\"b\\\\s\\n\\u0001\\t\\r\\u001f\u00e9", "b": null}\n{"a": 1.5, "b": true}'),
    ("/* | %(a = ::a; b = ::b) @| json",
     '[{"a": "q\\"b\\\\s\\n\\u0001\\t\\r\\u001f\u00e9", "b": null}, {"a": 1.5, "b": true}]'),
    ("/* | %(a = ::a; l = @(1; ::a); r = %(x = ::b)) @| jsonl",
     '{"a": "q\\"b\\\\s\\n\\u0001\\t\\r\\u001f\u00e9", "l": [1, "q\\"b\\\\s\\n\\u0001\\t\\r\\u001f\u00e9"], '
     '"r": {"x": null}}\n{"a": 1.5, "l": [1, 1.5], "r": {"x": true}}'),
    ("/*::a | @(::a; 2) @| jsonl", '["q\\"b\\\\s\\n\\u0001\\t\\r\\u001f\u00e9", 2]\n[1.5, 2]'),
])
def test_json_closings_write_every_row_into_one_text(query, text):
    rows = '[{"a": "q\\"b\\\\s\\n\\u0001\\t\\r\\u001f\u00e9", "b": null}, {"a": 1.5, "b": true}]'
    assert _tolvo.run(query, rows, "json") == [text]


def test_run_keeps_a_multiline_value_as_one_line():
    assert _tolvo.run("/a/*::t @| jsonl", '{"a": [{"t": 1}, {"t": 2}]}', "json") == ["1\n2"]


@pytest.mark.parametrize("query, message", [
    ("/store/book/*::title | substr(0)", "refused: substr(0): positions are 1-based — 1 is the first character, -1 the last"),
    # A character past ASCII that is no operator is most likely part of a name: the message says to quote it.
    ("/store/😀", "not yet supported: operator '😀' is not implemented yet (a name holding it is written in quotes: "
                  "\"😀\")"),
    ("/store/a→b", "not yet supported: operator '→' is not implemented yet (a name holding it is written in quotes: "
                   "\"→\")"),
    ("/store}", "not yet supported: operator '}' is not implemented yet"),
])
def test_run_failures_are_refused(query, message):
    assert run_refusal(query, SHOP, "json") == message


def test_run_query_errors_show_kind_and_position():
    with pytest.raises(ValueError) as raised:
        _tolvo.run("/store[", SHOP, "json")
    text = str(raised.value)
    assert text.startswith(("parse error: ", "lex error: "))
    assert text.endswith(")") and " (at character " in text
    assert run_refusal("/store | sh(\"ls\")", SHOP, "json") == ("not yet supported: the sh(...) command runs external commands; "
                                 "from Python no call allows them, so sh(...) cannot run here")


@pytest.mark.parametrize("fmt, text, message", [
    ("json", "{", "parsing JSON: "),
    ("yaml", "a: [", "parsing YAML: "),
    ("toml", "a = ", "parsing TOML: "),
    ("jsonl", "{\n", "parsing JSONL: "),
    ("JSON", "{}", "unknown format: JSON"),
    ("nope", "{}", "unknown format: nope"),
    ("csv", "a,b\n1\n", "parsing CSV: CSV error: record 1 (line: 2, byte: 4): found record with 1 fields, "
                         "but the previous record has 2 fields"),
])
def test_run_format_errors(fmt, text, message):
    with pytest.raises(ValueError) as raised:
        _tolvo.run("^", text, fmt)
    assert str(raised.value).startswith(message)
    assert message.endswith(": ") or str(raised.value) == message


@pytest.mark.parametrize("call, message", [
    (lambda: _tolvo.run("/"), "run() missing 2 required positional arguments: 'input' and 'format'"),
    (lambda: _tolvo.run("/", "{}", "json", 1), "run() takes 3 positional arguments but 4 were given"),
    (lambda: _tolvo.run("/", "{}", fmt="json"), "run() got an unexpected keyword argument 'fmt'"),
    (lambda: _tolvo.run("/", "{}", "json", query="/"), "run() got multiple values for argument 'query'"),
    (lambda: _tolvo.run(5, "{}", "json"),
     "argument 'query': 'int' object is not an instance of 'str'"),
    (lambda: _tolvo.run("/", None, "json"), "argument 'input': 'None' is not an instance of 'str'"),
    (lambda: _tolvo.run("/", "{}", b"json"), "argument 'format': 'bytes' object is not an instance of 'str'"),
    (lambda: _tolvo.run_file("/"), "run_file() missing 1 required positional argument: 'path'"),
    (lambda: _tolvo.run_file("/", b"x.json"), "argument 'path': 'bytes' object is not an instance of 'str'"),
    (lambda: _tolvo.run_file("/", 3), "argument 'path': expected str, bytes or os.PathLike object, not int"),
])
def test_run_arguments(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value) == message


def test_run_file_formats_by_extension(tmp_path):
    cases = [("shop.json", SHOP), ("shop.JSON", SHOP), ("shop.yml", SHOP_YAML), ("shop.yaml", SHOP_YAML),
             ("shop.toml", SHOP_TOML)]
    for name, text in cases:
        path = tmp_path / name
        path.write_text(text, encoding="utf-8")
        assert _tolvo.run_file("/store/book/*::title", str(path)) == ["A", "B", "C"], name
        assert _tolvo.run_file("/store/book/*", path) == ["/store/book/0", "/store/book/1", "/store/book/2"]
    rows = tmp_path / "rows.ndjson"
    rows.write_text(ROWS, encoding="utf-8")
    assert _tolvo.run_file("/* @| count", rows) == ["3"]


def test_run_file_errors(tmp_path):
    with pytest.raises(ValueError) as raised:
        _tolvo.run_file("^", str(tmp_path / "README"))
    assert str(raised.value) == "cannot infer format from extension: " + str(tmp_path / "README")
    with pytest.raises(FileNotFoundError) as raised:
        _tolvo.run_file("^", str(tmp_path / "missing.json"))
    assert str(raised.value).endswith(" (os error 2)")
    (tmp_path / "dir.json").mkdir()
    with pytest.raises(IsADirectoryError) as raised:
        _tolvo.run_file("^", str(tmp_path / "dir.json"))
    assert str(raised.value).endswith(" (os error 21)")
    (tmp_path / "page.csv").write_text("a,b\n1,2,3\n")
    with pytest.raises(ValueError) as raised:
        _tolvo.run_file("^", tmp_path / "page.csv")
    assert str(raised.value).startswith("parsing CSV: CSV error: record 1 ")
    bad = tmp_path / "bad.json"
    bad.write_text("{")
    with pytest.raises(ValueError) as raised:
        _tolvo.run_file("^", bad)
    assert str(raised.value).startswith("parsing JSON: ")


DOC_TEXT = {"k": "Grüße 😀", "n": [1, 2]}
JSON_TEXT = '{"k": "Grüße 😀", "n": [1, 2]}'


@pytest.mark.parametrize("encode", [
    lambda t: t.encode("utf-8"),
    lambda t: b"\xef\xbb\xbf" + t.encode("utf-8"),
    lambda t: b"\xff\xfe" + t.encode("utf-16-le"),
    lambda t: b"\xfe\xff" + t.encode("utf-16-be"),
])
def test_files_decode_by_their_byte_order_mark(tmp_path, encode):
    path = tmp_path / "doc.json"
    path.write_bytes(encode(JSON_TEXT))
    assert _tolvo.run_file("^::k", path) == ["Grüße 😀"]
    assert _tolvo.load(path).nodes("/n/*") == ["/n/0", "/n/1"]


def test_utf16_fixture_reads_through_its_mark(tmp_path):
    path = tmp_path / "grusse.yaml"
    path.write_bytes((FIXTURES / "encoding" / "grusse-utf-16le-bom.txt").read_bytes())
    assert _tolvo.run_file("^::", path) == ["Grüße 😀"]


def test_nodes():
    doc = _tolvo.loads(SHOP, "json")
    assert doc.nodes("/store/book/*[::price > 10]") == ["/store/book/1", "/store/book/2"]
    assert doc.nodes(query="^") == ["/"]
    assert doc.nodes("/nothing/*") == []
    assert doc.nodes("/store/book/*", None) == ["/store/book/0", "/store/book/1", "/store/book/2"]
    yaml = _tolvo.loads(SHOP_YAML, "yaml")
    assert yaml.nodes("/store/bicycle") == ["/store/bicycle"]


def test_nodes_errors():
    doc = _tolvo.loads(SHOP, "json")
    with pytest.raises(TypeError) as raised:
        doc.nodes("/store/book/*::title")
    assert str(raised.value) == "nodes() expects a node result; the query projected values (use values())"
    with pytest.raises(ValueError) as raised:
        doc.nodes("/store/book/*::title | substr(0)")
    assert str(raised.value) == "refused: substr(0): positions are 1-based — 1 is the first character, -1 the last"
    with pytest.raises(ValueError) as raised:
        doc.nodes("/store[")
    assert " (at character " in str(raised.value)
    with pytest.raises(TypeError) as raised:
        doc.nodes()
    assert str(raised.value) == "Document.nodes() missing 1 required positional argument: 'query'"
    with pytest.raises(TypeError) as raised:
        doc.nodes(1)
    assert str(raised.value) == "argument 'query': 'int' object is not an instance of 'str'"


def test_nodes_budget():
    doc = _tolvo.loads(SHOP, "json")
    assert doc.nodes("/store/book/*", "nodes=1M") == ["/store/book/0", "/store/book/1", "/store/book/2"]
    with pytest.raises(ValueError) as raised:
        doc.nodes("/store/book/*", "nodes=1")
    assert str(raised.value).startswith("refused: ")
    with pytest.raises(ValueError):
        doc.nodes("/store/book/*", "nodes=lots")


def test_nodes_thread_guard():
    doc = _tolvo.loads(SHOP, "json")
    outcome = {}

    def worker():
        try:
            doc.nodes(7)
        except TypeError as e:
            outcome["bad argument"] = str(e)
        try:
            doc.nodes("/store")
        except Exception as e:  # must not catch the panic
            outcome["caught"] = e
        except BaseException as e:
            outcome["panic"] = e

    t = threading.Thread(target=worker)
    t.start()
    t.join()
    assert outcome["bad argument"] == "argument 'query': 'int' object is not an instance of 'str'"
    assert "caught" not in outcome
    panic = outcome["panic"]
    assert not isinstance(panic, Exception)
    assert "_tolvo::Document is unsendable, but sent to another thread" in str(panic)
    assert doc.nodes("/store") == ["/store"]


def test_run_functions_come_last():
    names = [n for n in vars(_tolvo) if not n.startswith("_") and callable(getattr(_tolvo, n))]
    assert names[-4:] == ["parse_defs", "highlight", "run", "run_file"]
    assert _tolvo.run.__text_signature__ == "(query, input, format)"
    assert _tolvo.run_file.__text_signature__ == "(query, path)"
    assert _tolvo.Document.nodes.__text_signature__ == "(query, budget=None)"
