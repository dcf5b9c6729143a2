import pytest

import _tolvo
import officegen

TEXT = "One  two\r\nthree\n\n\n\t four \n"


@pytest.fixture
def files(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "a.txt").write_text(TEXT, newline="")
    (tmp_path / "notes.TXT").write_text("<p>x</p>\n")
    (tmp_path / "data.csv").write_text("a,b\n1,2\n")
    (tmp_path / "page").write_text("  <p>x</p>\n")
    (tmp_path / "report.DOCX").write_text("not a package")
    (tmp_path / "x.pdf").write_bytes(b"%PDF-1.4\n")
    (tmp_path / "w.txt").write_bytes(b"caf\xe9\n")
    (tmp_path / "rtf.doc").write_text("{\\rtf1 hello}\n")
    (tmp_path / "old.doc").write_bytes(b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(504))
    (tmp_path / "book.zip").write_bytes(officegen.package({"mimetype": "application/vnd.oasis.opendocument.text"}))
    (tmp_path / "other.zip").write_bytes(officegen.package({"mimetype": "text/plain", "a.json": '{"x": [1, 2]}'}))
    (tmp_path / "Dict.DSL.DZ").write_bytes(b"\x1f\x8b")
    (tmp_path / "corpus").mkdir()
    return tmp_path


def documents():
    return [
        _tolvo.loads(TEXT, "text"),
        _tolvo.load("a.txt"),
        _tolvo.open("a.txt"),
        _tolvo.open("text:a.txt"),
    ]


def test_plain_text_by_every_road(files):
    for doc in documents():
        assert doc.format == "text"
        assert doc.nodes("/*") == ["/paragraph[1]", "/paragraph[2]"]
        assert doc.values("/paragraph[1]::text") == ["One two three"]
        assert doc.values("^::text") == ["One two three\nfour"]
        assert doc.nodes("/*<block>") == ["/paragraph[1]", "/paragraph[2]"]
        assert doc.values("/paragraph[1]::href") == [None]


@pytest.mark.parametrize("text, nodes", [
    ("just one\n", ["/paragraph"]),
    (" \n\t\n", []),
    ("", []),
])
def test_paragraph_counts(text, nodes):
    doc = _tolvo.loads(text, "text")
    assert doc.nodes("/*") == nodes
    assert doc.nodes("^") == ["/"]


@pytest.mark.parametrize("target, values", [
    ("text:notes.TXT", ["<p>x</p>"]),
    ("text:page", ["x"]),
    ("text:data.csv", ["a,b 1,2"]),
    ("text:w.txt?encoding=windows-1252", ["caf\u00e9"]),
    ("text:rtf.doc", ["{\\rtf1 hello}"]),
])
def test_text_prefix_reads_plain_text(files, target, values):
    assert _tolvo.open(target).values("/*::text") == values


@pytest.mark.parametrize("target, message", [
    ("text:report.DOCX", "reading report.DOCX: as Word: not a docx (zip) container: "),
    ("text:x.pdf", "reading x.pdf as PDF: "),
    ("text:gone.txt", "reading gone.txt: No such file or directory (os error 2)"),
    ("text:w.txt", "reading w.txt: "),
    ("text:old.doc", "reading old.doc: as Word 97: not an OLE2 compound file: the byte-order mark is not 0xFFFE"),
    ("text:book.zip", "reading book.zip: as OpenDocument: content.xml is missing \u2014 not an OpenDocument package"),
    ("text:other.zip?encoding=nope", 'unknown encoding label "nope"'),
    ("text:Dict.DSL.DZ", "reading Dict.DSL.DZ: as a Lingvo DSL dictionary: gzip: "),
    ("text:report.DOCX?encoding=nope", 'unknown encoding label "nope"'),
])
def test_text_prefix_failures(files, target, message):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    assert str(raised.value).startswith(message)
    assert message.endswith(": ") or str(raised.value) == message


@pytest.mark.parametrize("no_graft", [False, True])
def test_text_prefix_composes_an_archive_without_a_document_kind(files, no_graft):
    doc = _tolvo.open("text:other.zip", no_graft=no_graft)
    assert doc.nodes("/*") == ["/mimetype", "/a.json"]
    assert doc.values("/a.json/x/*::") == [1, 2]
    assert doc.values("/mimetype::") == ["text/plain"]
    assert doc.nodes("//*") == _tolvo.open("other.zip").nodes("//*")
