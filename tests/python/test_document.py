import codecs
import os
import pathlib
import re
import threading

import pytest

import _tolvo

STORE = '{"store": {"book": [{"price": 8}, {"price": 12}, {"price": 30}], "name": "x"}}'


def test_class_object():
    cls = _tolvo.Document
    assert cls.__module__ == "tolvo" and cls.__name__ == "Document"
    assert cls.__doc__.splitlines() == [
        "A parsed document: parse once with [`loads`] / [`load`], query",
        "many times. Query errors raise `ValueError`.",
        "",
        "`unsendable`: the HTML adapter's DOM is not thread-safe, so a",
        "Document is bound to the thread that created it.",
    ]
    with pytest.raises(TypeError) as raised:
        cls()
    assert str(raised.value) == "cannot create 'tolvo.Document' instances"
    with pytest.raises(TypeError):
        class Sub(cls):
            pass
    with pytest.raises(TypeError):
        cls.plan(3, "/a")


@pytest.mark.parametrize("fmt, text", [
    ("json", STORE),
    ("json2", STORE),
    ("jsonl", '{"a": 1}\n{"a": 2}\n'),
    ("ndjson", '{"a": 1}\n'),
    ("yaml", "a: 1\nb: [1, 2]\n"),
    ("toml", "a = 1\n[b]\nc = 2\n"),
])
def test_loads_keeps_the_format(fmt, text):
    doc = _tolvo.loads(text, fmt)
    assert doc.format == fmt
    assert repr(doc) == f"<tolvo.Document format='{fmt}'>"


@pytest.mark.parametrize("fmt, text, prefix", [
    ("json", "{", "parsing JSON: "),
    ("jsonl", "{\n", "parsing JSONL: "),
    ("yaml", "a: [", "parsing YAML: "),
    ("toml", "a = ", "parsing TOML: "),
])
def test_loads_reader_errors(fmt, text, prefix):
    with pytest.raises(ValueError) as raised:
        _tolvo.loads(text, fmt)
    assert str(raised.value).startswith(prefix)


def test_loads_unknown_format():
    with pytest.raises(ValueError) as raised:
        _tolvo.loads("{}", "JSON")
    assert str(raised.value) == "unknown format: JSON"


def test_loads_arguments():
    with pytest.raises(TypeError) as raised:
        _tolvo.loads(b"{}", "json")
    assert str(raised.value) == "argument 'text': 'bytes' object is not an instance of 'str'"
    with pytest.raises(TypeError) as raised:
        _tolvo.loads("{}")
    assert str(raised.value) == "loads() missing 1 required positional argument: 'format'"
    assert _tolvo.loads(format="json", text="{}").format == "json"


def test_load_files(tmp_path):
    path = tmp_path / "data.JSON"
    path.write_text(STORE, encoding="utf-8")
    assert _tolvo.load(path).format == "json"
    assert _tolvo.load(str(path), "json2").format == "json2"
    assert _tolvo.load(path, format=None).format == "json"
    yml = tmp_path / "c.yml"
    yml.write_text("a: 1\n")
    assert _tolvo.load(yml).format == "yaml"


@pytest.mark.parametrize("fmt, text, query, expected", [
    ("toml", "a = 1\n[b]\nc = 2\n", "/b::c", [2]),
    ("yaml", "a: 1\nb: {c: 2}\n", "/b::c", [2]),
])
def test_a_byte_order_mark_reads_alike_from_text_and_file(tmp_path, fmt, text, query, expected):
    path = tmp_path / f"data.{fmt}"
    path.write_bytes(b"\xef\xbb\xbf" + text.encode())
    assert _tolvo.load(path).values(query) == expected
    assert _tolvo.loads("\ufeff" + text, fmt).values(query) == expected


@pytest.mark.parametrize("suffix, expected", [
    ("", "stream did not contain valid UTF-8"),
    ("?encoding=latin1", ["caf\u00e9"]),
])
def test_load_decodes_by_the_label_its_path_names(tmp_path, suffix, expected):
    path = tmp_path / "menu.json"
    path.write_bytes(b'{"dish": "caf\xe9"}')
    try:
        answer = _tolvo.load(str(path) + suffix).values("/dish::")
    except OSError as e:
        answer = str(e)
    assert answer == expected


def test_load_errors(tmp_path):
    with pytest.raises(ValueError) as raised:
        _tolvo.load(tmp_path / "data.bin")
    assert str(raised.value) == f"cannot infer format from extension: {tmp_path / 'data.bin'}"
    with pytest.raises(ValueError):
        _tolvo.load(tmp_path / ".json")
    with pytest.raises(FileNotFoundError) as raised:
        _tolvo.load(tmp_path / "missing.json")
    # Named as `open` names it.
    assert str(raised.value) == f"reading {tmp_path / 'missing.json'}: No such file or directory (os error 2)"
    with pytest.raises(IsADirectoryError):
        _tolvo.load(tmp_path, "json")
    bad = tmp_path / "bad.json"
    bad.write_bytes(b'"\xff"')
    with pytest.raises(OSError) as raised:
        _tolvo.load(bad)
    assert str(raised.value) == "stream did not contain valid UTF-8"
    if os.geteuid() != 0:
        locked = tmp_path / "locked.json"
        locked.write_text("{}")
        locked.chmod(0)
        with pytest.raises(PermissionError):
            _tolvo.load(locked)


# A document format that only the text model reads: the message names the opens that read it.
@pytest.mark.parametrize("call, message", [
    (lambda: _tolvo.load("notes.rst"), 'cannot infer format from extension: notes.rst; only the text model reads it: '
                                       'open("koine:notes.rst") or open("text:notes.rst")'),
    (lambda: _tolvo.run_file("/*", "paper.tex"), 'cannot infer format from extension: paper.tex; only the text model '
                                                 'reads it: open("text:paper.tex")'),
])
def test_a_file_only_the_text_model_reads_names_the_opens_that_read_it(tmp_path, monkeypatch, call, message):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "notes.rst").write_text("Title\n=====\n\nA paragraph.\n")
    (tmp_path / "paper.tex").write_text("\\section{One}\nText.\n")
    with pytest.raises(ValueError) as raised:
        call()
    assert str(raised.value) == message


NESTED = '{"a": ["x", "\u00e9"], "b": {"c": [1, [2, 3], {"d": 4}], "e": null}}'


# A plain UTF-8 file is parsed where it lies; the others are decoded first. Both roads give the
# same document, down to the nested siblings.
@pytest.mark.parametrize("data", [
    NESTED.encode(),
    codecs.BOM_UTF8 + NESTED.encode(),
    codecs.BOM_UTF16_LE + NESTED.encode("utf-16-le"),
    codecs.BOM_UTF16_BE + NESTED.encode("utf-16-be"),
])
def test_load_reads_as_loads_does(tmp_path, data):
    path = tmp_path / "nested.json"
    path.write_bytes(data)
    doc = _tolvo.load(path)
    assert doc.values("/a/*::") == ["x", "\u00e9"]
    assert doc.nodes("/b/*") == ["/b/c", "/b/e"]
    assert doc.nodes("/b/c/*") == ["/b/c/0", "/b/c/1", "/b/c/2"]
    assert doc.nodes("/b/c/1/*") == ["/b/c/1/0", "/b/c/1/1"]
    assert doc.values("/b/c/2::d") == [4]


def outcome(read, query):
    try:
        return read().values(query)
    except ValueError as failure:
        return str(failure)


# A file given to load answers, and fails, as its text given to loads does: JSON Lines with
# blank lines and CR, an empty file, a text named otherwise and read by the format given, and
# failures at the start, in the middle and at the last byte.
@pytest.mark.parametrize("name, fmt, text, query", [
    ("lines.jsonl", "jsonl", '{"a": 1}\r\n\n  \n{"a": 2}\n[3]\r\n', "/*::a"),
    ("empty.json", "json", "", "."),
    ("empty.jsonl", "jsonl", "", "/* @| count"),
    ("page.html", "json", '{"a": "<meta charset=latin1>"}', "/::a"),
    ("open.json", "json", '{"a": [1, 2', "/::a"),
    ("late.jsonl", "jsonl", "\n".join('{"k": %d}' % i for i in range(300_000)) + "\n{\"k\": }\n", "/*::k"),
    ("last.json", "json", '[1, 2]x', "/*"),
])
def test_load_answers_as_loads_does(tmp_path, name, fmt, text, query):
    path = tmp_path / name
    path.write_bytes(text.encode())
    loaded = outcome(lambda: _tolvo.load(path, fmt), query)
    assert loaded == outcome(lambda: _tolvo.loads(text, fmt), query)


# Members compared with a number: where each child holds a number there the document applies the
# test itself; a member that is missing, a text, a boolean, a list or an object, or a child that
# is no object, leaves the whole step to the executor. Either way the answer is the executor's.
FILTERED = {
    "numbers": '{"items": [{"id": 1, "p": 60}, {"id": 2, "p": 50.5}, {"id": 3, "p": -7}, {"id": 4, "p": 50},'
               ' {"id": 5, "p": 1e2}, {"id": 6, "p": 50.0}, {"id": 7, "p": 9007199254740993}]}',
    "missing": '{"items": [{"id": 1, "p": 60}, {"id": 2}, {"id": 3, "p": 70}]}',
    "texts": '{"items": [{"id": 1, "p": "60"}, {"id": 2, "p": 40}, {"id": 3, "p": "abc"}, {"id": 4, "p": 80}]}',
    "others": '{"items": [{"id": 1, "p": true}, {"id": 2, "p": [60]}, {"id": 3, "p": {"q": 1}},'
              ' {"id": 4, "p": null}, {"id": 5, "p": 90}]}',
    "scalars": '{"items": [{"id": 1, "p": 60}, 70, "x", {"id": 2, "p": 80}]}',
    "twice": '{"items": [{"id": 1, "p": 60, "p": 10}, {"id": 2, "p": 10, "p": 60}]}',
    "members": '{"items": {"a": {"id": 1, "p": 60}, "b": {"id": 2, "p": 10}}}',
}


@pytest.mark.parametrize("fmt", ["json", "json2"])
@pytest.mark.parametrize("doc, query, expected", [
    ("numbers", "/items/*[::p > 50]::id", [1, 2, 5, 7]),
    ("numbers", "/items/*[::p = 50]::id", [4, 6]),
    ("numbers", "/items/*[::p != 50]::id", [1, 2, 3, 5, 7]),
    ("numbers", "/items/*[::p <= 50]::id", [3, 4, 6]),
    ("numbers", "/items/*[::p < 50.5][::id > 3]::id", [4, 6]),
    ("numbers", "/items/*[::p > 9007199254740992]::id", [7]),
    ("numbers", "/items/*[::p >= 50.5] @| count", [4]),
    ("missing", "/items/*[::p > 50]::id", [1, 3]),
    ("missing", "/items/*[::p != 50]::id", [1, 2, 3]),
    ("texts", "/items/*[::p > 50]::id", [1, 4]),
    ("others", "/items/*[::p > 50]::id", [2, 5]),
    ("scalars", "/items/*[::p > 50]::id", [1, 2]),
    ("twice", "/items/*[::p > 50]::id", [1]),
    ("members", "/items/*[::p > 50]::id", [1]),
    # under a join, each child the test keeps holds with the joined children
    ("numbers", "/items/*[::p > 99] | $$1::id <=> /items/*[::p < 0]", [3, 3]),
])
def test_member_filters_answer_as_the_executor_does(fmt, doc, query, expected):
    loaded = _tolvo.loads(FILTERED[doc], fmt)
    assert loaded.values(query) == expected
    # behind a first bracket the document cannot apply, the executor tests every child itself
    assert loaded.values(query.replace("*[", "*[true][", 1)) == expected


@pytest.mark.parametrize("fmt", ["json", "json2"])
def test_member_filter_provenance_is_the_executors(fmt):
    loaded = _tolvo.loads(FILTERED["numbers"], fmt)
    kept = loaded.values("/items/*[::p > 50] @| count | $_:::@origin")
    assert kept == loaded.values("/items/*[true][::p > 50] @| count | $_:::@origin")
    assert len(kept[0]) == 4
    # inside a value, every child whose number the test read is of its provenance
    read = loaded.values("^ | %(n = /items/*[::p > 50]::id) | $_:::@origin")
    assert read == loaded.values("^ | %(n = /items/*[true][::p > 50]::id) | $_:::@origin")
    assert len(read[0]) == 7


# Objects grouped by a member: texts, numbers of both kinds, booleans, nulls, a missing member,
# a member given twice; a list or an object there, or a child that is no object, leaves the
# grouping to the executor.
GROUPED = {
    "texts": '[{"c": "a"}, {"c": "b"}, {"c": "a"}, {"c": "1"}, {"c": "1.0"}, {"c": "A"}]',
    "numbers": '[{"c": 1}, {"c": 1.0}, {"c": 2}, {"c": -0.0}, {"c": 0}, {"c": 1e2}, {"c": "100"}]',
    "mixed": '[{"c": true}, {"c": null}, {"d": 1}, {"c": false}, {"c": true}, {}, {"c": null}, {"c": "true"}]',
    "twice": '[{"c": "x", "c": "y"}, {"c": "y", "c": "x"}, {"c": "x"}]',
    "lists": '[{"c": [1]}, {"c": [1]}, {"c": 1}]',
    "objects": '[{"c": {"d": 1}}, {"c": "x"}, {"c": "x"}]',
    "scalars": '[{"c": "x"}, 3, {"c": "x"}]',
}


@pytest.mark.parametrize("fmt", ["json", "json2"])
@pytest.mark.parametrize("doc", sorted(GROUPED))
def test_member_groups_answer_as_the_executor_does(fmt, doc):
    loaded = _tolvo.loads(GROUPED[doc], fmt)
    query = "/* @| group(::c) | count | %(k = $.c; n = $_)"
    grouped = loaded.values(query)
    assert grouped
    # a key in brackets is read node by node
    assert grouped == loaded.values(query.replace("(::c)", "((::c))", 1))
    origin = "/* @| group(::c) | count | $_:::@origin"
    assert loaded.values(origin) == loaded.values(origin.replace("(::c)", "((::c))", 1))


def test_member_groups_join_texts_that_read_as_one_number():
    loaded = _tolvo.loads(GROUPED["numbers"], "json")
    assert loaded.values("/* @| group(::c) | count | %(k = $.c; n = $_)") == [
        {"k": 1, "n": 2}, {"k": 2, "n": 1}, {"k": -0.0, "n": 2}, {"k": 100.0, "n": 2}]


# Records of the items' own members: a member missing on some items, a list or an object there,
# a member given twice, items that are no objects.
RECORDED = ('{"items": [{"id": 1, "name": "a", "p": 60}, {"id": 2, "p": [1, "x"]},'
            ' {"id": 3, "name": {"q": 1}, "p": [{"r": 1}]}, 70, "x", [1], {"name": "b", "id": "7", "p": null},'
            ' {"id": 4, "id": 5, "name": true}]}')


@pytest.mark.parametrize("fmt", ["json", "json2", "yaml"])
@pytest.mark.parametrize("fields", [
    "id = ::id; name = ::name",
    "::id; ::name; ::p",
    "id = ::id; k = :::@name; line = ::::line",
    # fields that are not all plain member reads go the general road throughout
    "id = ::id; n = ::id + 1",
    "id = ::id; k = 3",
])
def test_member_records_answer_as_the_executor_does(fmt, fields):
    loaded = _tolvo.loads(RECORDED, fmt)
    query = "/items/* | %(" + fields + ")"
    records = loaded.records(query)
    assert len(records) >= 5
    # a field in brackets is evaluated as any operand is
    bracketed = re.sub(r"(:{2,4}@?\w+)", r"(\1)", query)
    assert bracketed != query
    assert records == loaded.records(bracketed)
    assert loaded.records(query.replace("| %(", "| %%(", 1)) == records
    assert loaded.values(query + " | $_:::@origin") == loaded.values(bracketed + " | $_:::@origin")


def test_member_records_read_each_items_members():
    loaded = _tolvo.loads(RECORDED, "json")
    assert loaded.records("/items/* | %(id = ::id; name = ::name)") == [
        {"id": 1, "name": "a"}, {"id": 2, "name": None}, {"id": 3, "name": None}, {"id": None, "name": None},
        {"id": None, "name": None}, {"id": None, "name": None}, {"id": "7", "name": "b"}, {"id": 4, "name": True}]


def test_load_places_a_late_error_in_a_large_file(tmp_path):
    # The reader gives the pages it has read back as it goes (some MB at a time); the place of a
    # late error is still counted from the first byte.
    text = "[\n" + ",\n".join('{"k": "%06d"}' % i for i in range(400_000)) + ",\n]"
    path = tmp_path / "big.json"
    path.write_text(text)
    with pytest.raises(ValueError) as loaded:
        _tolvo.load(path)
    with pytest.raises(ValueError) as parsed:
        _tolvo.loads(text, "json")
    assert str(loaded.value) == str(parsed.value)
    assert "line 400002 column 1" in str(loaded.value)


def test_load_paths_that_are_not_utf8(tmp_path):
    name = os.fsdecode(os.fsencode(str(tmp_path)) + b"/d\xff.json")
    with open(name, "w") as f:
        f.write("{}")
    assert _tolvo.load(name).format == "json"
    odd = os.fsdecode(os.fsencode(str(tmp_path)) + b"/d\xff.bin")
    with pytest.raises(ValueError) as raised:
        _tolvo.load(odd)
    assert str(raised.value) == f"cannot infer format from extension: {tmp_path}/d\ufffd.bin"


def test_load_refuses_bytes_paths(tmp_path):
    path = tmp_path / "data.json"
    path.write_text("{}")
    with pytest.raises(TypeError) as raised:
        _tolvo.load(os.fsencode(path))
    assert str(raised.value) == "argument 'path': 'bytes' object is not an instance of 'str'"
    with pytest.raises(TypeError) as raised:
        _tolvo.load(3)
    assert str(raised.value).startswith("argument 'path': ")


PLAN_HEAD = ".!lusp\n.!verbatim\n\n# tolvo/plan payload \u2014 engine-emitted.\n(/meta)\ncontract=tolvo/plan\nversion=1\n"


def test_plan_document():
    doc = _tolvo.loads(STORE, "json")
    text = doc.plan("/store/book")
    assert text.startswith(PLAN_HEAD + "query=/store/book\n()\n\n[/plan/@steps]\nbranch=0\n!int\nstep=0\n")
    assert "name=book\nscope=/store\n!int\nresidual=0\n!int\nnodes-min=1\n!int\nnodes-max=1\n" in text
    assert text.endswith("[]\n\n(/plan/estimate)\n!int\nnodes-min=1\n!int\nnodes-max=1\n!int\nrequests=0\n"
                         "latency=memory\nconfidence=exact\n()\n")
    # An unplaceable step leaves the plan without an estimate.
    assert "(/plan/estimate)" not in doc.plan("/store/*//?x")
    # The query is written on one line, as given.
    assert "query=/store  /book\n" in doc.plan("/store\t\n/book")


def test_plan_budget_caps_the_estimators_and_never_refuses():
    doc = _tolvo.loads(STORE, "json")
    text = doc.plan("//price", budget="nodes=1")
    assert "nodes-min=2\n" in text and "nodes-max" not in text
    assert doc.plan(query="//price", budget=None) == doc.plan("//price")
    with pytest.raises(ValueError) as raised:
        doc.plan("/a", "nodes=1q")
    assert str(raised.value) == "budget nodes: a count with an optional k/M/G/T or Ki/Mi/Gi/Ti unit; got '1q'"
    with pytest.raises(ValueError) as raised:
        doc.plan("/a[")
    assert str(raised.value).startswith("parse error: ")
    with pytest.raises(TypeError) as raised:
        doc.plan("/a", budget=5)
    assert str(raised.value) == "argument 'budget': 'int' object is not an instance of 'str'"


def test_thread_guard():
    doc = _tolvo.loads(STORE, "json")
    seen = {}

    def use():
        for name, call in (("plan", lambda: doc.plan("/a")), ("format", lambda: doc.format),
                           ("repr", lambda: repr(doc)), ("args", lambda: doc.plan(3))):
            try:
                call()
            except Exception as e:  # the guard's exception is no Exception
                seen[name] = ("Exception", type(e).__name__, str(e))
            except BaseException as e:
                seen[name] = ("BaseException", type(e).__name__, str(e))

    t = threading.Thread(target=use)
    t.start()
    t.join()
    for name in ("plan", "format", "repr"):
        kind, cls, text = seen[name]
        assert kind == "BaseException" and cls == "PanicException"
        assert "_tolvo::Document is unsendable, but sent to another thread" in text
    # Arguments are converted before the thread is checked.
    assert seen["args"][:2] == ("Exception", "TypeError")
    assert doc.format == "json"


def test_dropped_on_another_thread_reports_once(monkeypatch):
    import gc
    import sys
    # Documents left in reference cycles by earlier tests must not be
    # collected on the thread below, where they would report as well.
    gc.collect()
    reports = []
    monkeypatch.setattr(sys, "unraisablehook", lambda u: reports.append(u))
    holder = [_tolvo.loads(STORE, "json")]

    def drop():
        holder.clear()

    t = threading.Thread(target=drop)
    t.start()
    t.join()
    assert len(reports) == 1
    assert reports[0].exc_type is RuntimeError
    assert str(reports[0].exc_value) == "_tolvo::Document is unsendable, but is being dropped on another thread"


# A document dropped on another thread waits for its own: freed at that thread's next call into
# the module, or, once that thread has ended, at the next call of any thread.
DROPPED_ELSEWHERE = """
import concurrent.futures, gc, sys, threading
sys.unraisablehook = lambda report: None
TEXT = "id,name\\n" + "".join(f"{i},name {i}\\n" for i in range(100_000))
pool = concurrent.futures.ThreadPoolExecutor(1)

def mib():
    return int(open("/proc/self/statm").read().split()[1]) * 4096 / 2**20

def pool_round():
    # Made in the worker, dropped here; the worker's next load frees it.
    doc = pool.submit(_tolvo.loads, TEXT, "csv").result()
    del doc

def thread_round():
    # Made in a thread that then ends; dropped here after it.
    holder = []
    worker = threading.Thread(target=lambda: holder.append(_tolvo.loads(TEXT, "csv")))
    worker.start()
    worker.join()
    holder.clear()

def cycle_round():
    # Made here, in a cycle that the collector frees on another thread; this thread's next call
    # frees the document.
    loop = [_tolvo.loads(TEXT, "csv")]
    loop.append(loop)
    del loop
    collector = threading.Thread(target=gc.collect)
    collector.start()
    collector.join()

run = {pattern}_round
for _ in range(10):
    run()
before = mib()
for _ in range(90):
    run()
_tolvo.loads("[]", "json")
print(round(mib() - before))
"""


@pytest.mark.parametrize("pattern", ["pool", "thread", "cycle"])
def test_documents_dropped_on_other_threads_are_freed(pattern):
    from hostile_kit import run_limited
    [grown] = run_limited(DROPPED_ELSEWHERE.replace("{pattern}", pattern), memory_mib=800, cpu_seconds=60)
    # Each round's document holds several MiB: kept, ninety of them would take hundreds. The
    # sanitizer holds freed blocks back for a while, which the resident size counts.
    from memory_limit import QUARANTINE_MIB, SANITIZED
    assert int(grown) < 20 + (QUARANTINE_MIB if SANITIZED else 0), grown
