import os
import subprocess
import sys

import pytest

import _tolvo
from memory_limit import LIMIT_SOURCE, child_env

DASH = "\u2014"
PY = sys.executable
# The children run in other folders: a relative entry must still find the module.
BUILD = os.pathsep.join(os.path.abspath(entry)
                        for entry in os.environ.get("PYTHONPATH", "").split(os.pathsep) if entry)


@pytest.fixture
def files(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "a.json").write_text('{"a": "\u00e9"}', encoding="utf-8")
    (tmp_path / "t.toml").write_text("a = 1\n")
    (tmp_path / "log").write_text('{"x": 1}\n{"x": 2}\n{"x": 3}\n')
    (tmp_path / "notes.txt").write_text("one\ntwo\n")
    (tmp_path / "notes.usfm").write_text("\\id GEN\n")
    (tmp_path / "w.txt").write_bytes(b"caf\xe9\n")
    (tmp_path / "feed.xml").write_text("{}")
    (tmp_path / "data.csv").write_text("a;b\n1;2\n")
    (tmp_path / "notes.rst").write_text("Title\n=====\n\nA paragraph.\n")
    (tmp_path / "notes.org").write_text("* Heading\nA line.\n")
    (tmp_path / "paper.tex").write_text("\\section{One}\nText.\n")
    (tmp_path / "bad.json").write_bytes(b'{"a": "\xff"}')
    return tmp_path


@pytest.mark.parametrize("target, kind, query, values", [
    ("a.json", "json", "^::a", ["\u00e9"]),
    ("t.toml", "json", "^::a", [1]),
    ("log", "json", "/*::x", [1, 2, 3]),
    ("json2:a.json", "json", "^::a", ["\u00e9"]),
    ("lines:notes.txt", "lines", "/*::", ["one", "two"]),
])
def test_kind_of_each_target(files, target, kind, query, values):
    doc = _tolvo.open(target)
    assert doc.format == kind
    assert doc.values(query) == values


def test_an_opened_document_names_nodes_by_names_path(files):
    # The boxed source's own locator is not kept: node texts are names paths.
    assert _tolvo.open("a.json").nodes("/a") == ["/a"]
    assert _tolvo.open("lines:notes.txt").nodes("/*") == ["/line", "/line"]


def test_standard_input(tmp_path):
    script = "import _tolvo; d = _tolvo.open('-'); print(d.format, d.values('/*::x'))"
    done = subprocess.run([PY, "-c", script], input='[{"x": 1}, {"x": 2}]', capture_output=True, text=True,
                          env={**os.environ, "PYTHONPATH": BUILD}, cwd=tmp_path, timeout=60)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "json [1, 2]\n"


@pytest.mark.parametrize("target, message", [
    ("x.csv?delimiter=", 'unknown delimiter "" (a character, or comma, semicolon, tab, pipe)'),
    ("x.csv?delimiter=Tab", 'unknown delimiter "Tab" (a character, or comma, semicolon, tab, pipe)'),
    ("x.csv?decimal=dot", 'unknown decimal convention "dot" (point or comma)'),
    ("x.csv?header=1", f'unknown option "header=1" on x.csv {DASH} a file or folder takes encoding=, delimiter=, '
                       "decimal="),
    ("x.csv?strict", f'unknown option "strict" on x.csv {DASH} a file or folder takes encoding=, delimiter=, '
                     "decimal="),
    ("x.json?encoding=nope", 'x.json?encoding=nope: unknown encoding label "nope"'),
    ("lines:w.txt?encoding=nope", 'unknown encoding label "nope"'),
    ("lines:w.txt?x=1", f'unknown option "x=1" on w.txt {DASH} this reader takes encoding=, references='),
    ("text:report.md?references=apa", f"references=apa {DASH} references= takes gost, gb7714, cmos, ams"),
    # A file's table is refused when its header lacks the delimiter but holds another throughout.
    ("data.csv", "parsing CSV: the header has no ',' but ';' throughout; say the delimiter with "
                 "?delimiter=semicolon"),
    ("x.csv?a?delimiter=tab", "reading x.csv?a: No such file or directory (os error 2)"),
    ("nothing.json", "reading nothing.json: No such file or directory (os error 2)"),
    ("lines:", "reading lines:: No such file or directory (os error 2)"),
    ("scan.djvu", f"scan.djvu: a DjVu reads through the text model {DASH} text:scan.djvu"),
    # A document format that only the text model reads names the targets that read it.
    ("notes.rst", "notes.rst: no plain reader takes a .rst file; open it through the text model, koine:notes.rst "
                  "or text:notes.rst"),
    ("notes.org", "notes.org: no plain reader takes a .org file; open it through the text model, koine:notes.org "
                  "or text:notes.org"),
    ("paper.tex", "paper.tex: no plain reader takes a .tex file; open it through the text model, text:paper.tex"),
    ("feed.xml", "parsing XML: no root element"),
    ("main.py", "parsing source file: tree-sitter: No such file or directory (os error 2)"),
    ("code:main.py", "parsing main.py through the code model: code: No such file or directory (os error 2)"),
    ("a\0b.json", "embedded null byte"),
    # Readers still to come say so; an unknown scheme is a file name.
    ("notes.usfm", "parsing vemra document: the usfm adapter is not available yet"),
    ("koine:notes.txt", f"no vemra import for this format yet {DASH} the native reading is text:notes.txt"),
    # A missing file named like a target says which scheme it resembles, or that there is none.
    ("mysql://u@h/x", "reading mysql://u@h/x: No such file or directory (os error 2) ('mysql:' is not a scheme "
                      "that open knows; help(_tolvo.open) lists the targets)"),
    ("redis:/localhost:6379", "reading redis:/localhost:6379: No such file or directory (os error 2) (a target "
                              "of this scheme begins 'redis://')"),
    ("Neo4J:/h", "reading Neo4J:/h: No such file or directory (os error 2) (a target of this scheme begins "
                 "'neo4j://')"),
    ("c:notes.json", "reading c:notes.json: No such file or directory (os error 2)"),
])
def test_refusals(files, target, message):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    assert str(raised.value) == message


def test_no_graft_refuses_the_code_prefix(files):
    with pytest.raises(ValueError) as raised:
        _tolvo.open("code:main.py", no_graft=True)
    assert str(raised.value) == ("--no-graft refuses the code: prefix: the prefix's whole meaning is the grafted "
                                 "code-level view")


@pytest.mark.parametrize("target", [
    "host=db password=pw?x=1",
    "mysql://root:pw@db/x",
    "mysql://root:p/w@db/x?encoding=utf-8",
    "x.json?password=pw",
])
def test_secrets_stay_out_of_messages(files, target):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    assert "pw" not in str(raised.value) and "p/w" not in str(raised.value)
    assert "***" in str(raised.value)


def test_decoding_by_label(files):
    doc = _tolvo.open("lines:w.txt?encoding=windows-1252")
    assert doc.values("/*::") == ["caf\u00e9"]
    assert doc.values("^::::encoding") == ["windows-1252"]
    doc = _tolvo.open("lines:notes.txt")
    assert doc.values("^::::encoding") == ["UTF-8"]
    assert doc.values("^::::replaced") == [0]


@pytest.mark.parametrize("name, data", [
    ("plain.json", '{"a": "\u00e9"}'.encode("utf-8")),
    ("marked.json", b"\xef\xbb\xbf" + '{"a": "\u00e9"}'.encode("utf-8")),
    ("twice.json", b"\xef\xbb\xbf\xef\xbb\xbf" + '{"a": "\u00e9"}'.encode("utf-8")),
    ("le.json", b"\xff\xfe" + '{"a": "\u00e9"}'.encode("utf-16-le")),
    ("be.json", b"\xfe\xff" + '{"a": "\u00e9"}'.encode("utf-16-be")),
])
def test_load_and_open_agree(tmp_path, name, data):
    path = tmp_path / name
    path.write_bytes(data)
    assert _tolvo.load(path).values("^::a") == ["\u00e9"]
    assert _tolvo.open(str(path)).values("^::a") == ["\u00e9"]


def test_bad_utf8(files):
    with pytest.raises(OSError):
        _tolvo.load("bad.json")
    with pytest.raises(ValueError) as raised:
        _tolvo.open("bad.json")
    assert str(raised.value).startswith("reading bad.json: not valid UTF-8 at byte 7")


def test_a_name_that_is_not_utf8(tmp_path):
    name = os.fsdecode(b"caf\xe9.json")
    (tmp_path / name).write_text('{"a": 1}')
    assert _tolvo.open(str(tmp_path / name)).values("^::a") == [1]


# Reading stops at what the file system says a source is, and at a size cap:
# each case runs in a child under memory and processor limits, so a read that
# is not bounded fails the test instead of the machine.
BOUNDED = LIMIT_SOURCE + """
import resource, sys
resource.setrlimit(resource.RLIMIT_CPU, (20, 20))
import _tolvo
limit_memory(900)
for call in (lambda: _tolvo.load(sys.argv[1]), lambda: _tolvo.run_file("^", sys.argv[1]),
             lambda: _tolvo.open(sys.argv[1])):
    try:
        call()
        print("read")
    except (OSError, ValueError) as e:
        print(type(e).__name__, e)
"""


def bounded_read(path, cwd, **env):
    done = subprocess.run([PY, "-c", BOUNDED, str(path)], capture_output=True, text=True, cwd=cwd,
                          env=child_env(900, {**os.environ, "PYTHONPATH": BUILD, **env}), timeout=120)
    assert done.returncode == 0, done.stderr
    return done.stdout.splitlines()


def test_a_device_is_not_read(tmp_path):
    (tmp_path / "zero.json").symlink_to("/dev/zero")
    assert bounded_read("zero.json", tmp_path) == [
        "OSError not a regular file or FIFO",
        "OSError not a regular file or FIFO",
        "ValueError reading zero.json: not a regular file or FIFO",
    ]


def test_a_sparse_file_past_the_cap_is_refused_before_reading(tmp_path):
    with open(tmp_path / "sparse.json", "wb") as f:
        f.truncate((1 << 32) + 1)
    cap = "larger than the size cap of 4294967296 bytes (TOLVO_MAX_SOURCE_BYTES sets it)"
    assert bounded_read("sparse.json", tmp_path) == [f"ValueError {cap}", f"ValueError {cap}",
                                                     f"ValueError reading sparse.json: {cap}"]


def test_an_endless_fifo_stops_at_the_cap(tmp_path):
    fifo = tmp_path / "endless.json"
    os.mkfifo(fifo)
    # Held open for reading and writing, the FIFO always has a writer: no
    # reader meets an end of file between two calls, and the writes never fail.
    feeder = subprocess.Popen([PY, "-c", f"""
import os
out = os.open({str(fifo)!r}, os.O_RDWR)
while True:
    os.write(out, b"[" * 65536)
"""])
    try:
        cap = "larger than the size cap of 1000000 bytes (TOLVO_MAX_SOURCE_BYTES sets it)"
        assert bounded_read("endless.json", tmp_path, TOLVO_MAX_SOURCE_BYTES="1000000") == [
            f"ValueError {cap}", f"ValueError {cap}", f"ValueError reading endless.json: {cap}"]
    finally:
        feeder.kill()
        feeder.wait()


@pytest.mark.parametrize("text, target, query, expected", [
    ("n;t\n1.234,5;abc\n", "t.csv?delimiter=;&decimal=comma", "/row::n", ["1234.5"]),
    ("n;t\n1.234,5;abc\n", "t.csv?delimiter=semicolon&decimal=comma", "/row::t", ["abc"]),
    ("n,t\n1.5,x\n2,y\n", "t.csv", "/row[::n > 1.7]::t", ["y"]),
    ("n\tt\n1\tx\n", "t.tsv", "/row::t", ["x"]),
])
def test_csv_targets(tmp_path, monkeypatch, text, target, query, expected):
    (tmp_path / target.split("?")[0]).write_text(text)
    monkeypatch.chdir(tmp_path)
    assert _tolvo.open(target).values(query) == expected


def test_csv_record_of_another_length(tmp_path, monkeypatch):
    (tmp_path / "d.csv").write_text("a;b\n1,2\n")
    monkeypatch.chdir(tmp_path)
    with pytest.raises(ValueError) as raised:
        _tolvo.open("d.csv")
    assert str(raised.value) == ("parsing CSV: CSV error: record 1 (line: 2, byte: 4): found record with 2 fields, "
                                 "but the previous record has 1 fields")
