"""Folders read through text:, corpus: and lit:: a treebank, or a tree of documents."""
import os
import signal

import pytest

import _tolvo
import officegen

TEI = '<TEI xmlns="http://www.tei-c.org/ns/1.0"><text><body><p>Hi</p></body></text></TEI>'


def row(id_, form, head="_"):
    return "\t".join([id_, form, "_", "_", "_", "_", head, "_", "_", "_"])


def conllu(*sentences):
    return "".join("\n".join(s) + "\n\n" for s in sentences)


def write(root, files):
    for rel, content in files.items():
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        if isinstance(content, bytes):
            path.write_bytes(content)
        else:
            path.write_text(content)
    return root


def docx(text):
    body = officegen.para(text=text)
    return officegen.docx(body)


@pytest.fixture
def here(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    home = tmp_path / "home"
    home.mkdir()
    monkeypatch.setenv("HOME", str(home))
    monkeypatch.delenv("XDG_CONFIG_HOME", raising=False)
    return tmp_path


def test_text_over_a_treebank_folder_is_one_model(here):
    write(here / "tb", {
        "b.conllu": conllu([row("1", "Zwei"), row("2", "Drei", "1")]),
        "a.conllu": conllu([row("1", "Eins")]),
        "readme.md": "# not read\n",
    })
    doc = _tolvo.open("text:tb")
    assert doc.format == "text"
    assert doc.values("/*::title") == ["a.conllu", "b.conllu"]
    assert doc.values("//sentence::text") == ["Eins", "Zwei Drei"]
    # A treebank read as text has its sentences, not a corpus's tokens.
    assert doc.nodes("//token") == []


def test_text_over_a_broken_treebank_folder_names_it(here):
    write(here / "tb", {"a.conllu": "abc\tdef\n"})
    with pytest.raises(ValueError) as raised:
        _tolvo.open("text:tb")
    assert str(raised.value).startswith("reading tb as CoNLL-U: "), str(raised.value)


@pytest.fixture
def prose(here):
    return write(here / "docs", {
        "intro.md": "# Start\n\nFirst words.\n",
        "sub/notes.txt": "One.\n\nTwo.\n",
        "data.json": '{"k": 1}',
        "paper.rst": "plain words\n",
        "good.docx": docx("Inside Word."),
        "broken.docx": "not a package",
        "plain.xml": "<root><item>x</item></root>",
        "tei.xml": TEI,
        "what?.txt": "Asked.\n",
    })


def test_text_over_a_folder_grafts_a_model_under_each_file(prose):
    doc = _tolvo.open("text:docs")
    assert doc.format == "fs"
    # Markdown and plain text are left to the composition, which reads them as prose.
    assert doc.values("/intro.md/section::title") == ["Start"]
    assert doc.values("/intro.md//paragraph::text") == ["First words."]
    assert doc.values("/sub/notes.txt/paragraph::text") == ["One.", "Two."]
    assert doc.values("/good.docx//paragraph::text") == ["Inside Word."]
    assert doc.values("/paper.rst//paragraph::text") == ["plain words"]
    assert doc.values("/data.json::k") == [1]


def test_a_broken_document_is_an_empty_one_and_says_why(prose):
    doc = _tolvo.open("text:docs")
    assert doc.nodes("/broken.docx/*") == []
    assert doc.values("/broken.docx::title") == [None]
    path = os.path.realpath(prose / "broken.docx")
    note = doc.values("/broken.docx::::error")[0]
    assert note.startswith(f"text: {path} not read, its fields answer null: as Word: "), note
    assert doc.values("/good.docx::::error") == [None]


def test_xml_is_read_as_a_document_only_in_a_known_vocabulary(prose):
    doc = _tolvo.open("text:docs")
    # An unknown vocabulary is left to the composition: its elements show.
    assert doc.values("/plain.xml/root/item::") == ["x"]
    # A TEI file is the opener's: a text document, never its element tree.
    assert doc.nodes("/tei.xml/TEI") == []
    assert len(_tolvo.open("docs", graft=True).nodes("/tei.xml/TEI")) == 1


@pytest.mark.parametrize("text, root, known", [
    (TEI, "TEI", True),
    ('<teiCorpus><TEI/></teiCorpus>', "teiCorpus", True),
    ('<root xmlns="http://docbook.org/ns/docbook"/>', "root", True),
    ('<root xmlns="http://www.bibletechnologies.net/2003/OSIS/namespace"/>', "root", True),
    ('<root xmlns="http://example.org/other"/>', "root", False),
    ('<!DOCTYPE article PUBLIC "-//NLM//DTD Journal Publishing DTD v3.0//EN" "j.dtd"><article/>', "article", True),
    ('<!DOCTYPE article [<!ENTITY a "JATS">]><article/>', "article", True),
    ('<!DOCTYPE page [<!ENTITY a "x">]><page/>', "page", False),
    ('<?xml version="1.0"?><!-- FictionBook --><FictionBook/>', "FictionBook", True),
    ("<book><title>T</title></book>", "book", True),
    ("<usx/>", "usx", True),
    ("<annotation/>", "annotation", True),
    ("<html><body>words</body></html>", "html", False),
    ("<html><body><ana/></body></html>", "html", True),
    ("<Book/>", "Book", False),
])
def test_xml_vocabularies_the_text_model_knows(here, text, root, known):
    write(here / "x", {"f.xml": text})
    shown = _tolvo.open("text:x").nodes(f"/f.xml/{root}")
    assert (shown == []) == known, shown


def test_corpus_over_a_folder_opens_each_file_with_the_options(here):
    write(here / "books", {"a.txt": "Mr. Smith left. He went home.\n", "b.md": "Mr. Brown came.\n",
                           "what?.txt": "Mr. Who.\n", "data.json": '{"k": 2}'})
    (here / "x.nodix").write_text("#!cldr en\n")
    plain = _tolvo.open("corpus:books")
    assert plain.format == "fs"
    assert plain.values("/a.txt//sentence::text") == ["Mr.", "Smith left.", "He went home."]
    bonded = _tolvo.open("corpus:books?nodix=x.nodix")
    assert bonded.values("/a.txt//sentence::text") == ["Mr. Smith left.", "He went home."]
    assert bonded.values("/b.md//sentence::text") == ["Mr. Brown came."]
    # A name holding '?' is read by its whole name.
    assert bonded.values('/"what?.txt"//sentence::text') == ["Mr. Who."]
    # Not a prose document: the composition reads it.
    assert bonded.values("/data.json::k") == [2]
    assert bonded.values("/data.json::::error") == [None]


def test_corpus_folder_options_apply_to_every_read(here):
    write(here / "books", {"a.txt": "caf\xe9 au lait.\n".encode("cp1252"),
                           "d.json": '{"k": "caf\xe9"}'.encode("cp1252")})
    doc = _tolvo.open("corpus:books?encoding=windows-1252")
    assert doc.values("/a.txt//sentence::text") == ["caf\u00e9 au lait."]
    # The files the tree reads itself are decoded alike.
    assert doc.values("/d.json::k") == ["caf\u00e9"]
    assert doc.values("/d.json::::encoding") == ["windows-1252"]
    text = _tolvo.open("text:books?encoding=windows-1252")
    assert text.values("/a.txt/paragraph::text") == ["caf\u00e9 au lait."]


@pytest.mark.parametrize("target, message", [
    ("corpus:books?lang=en", 'unknown corpus option "lang=en" — supported: '),
    ("corpus:books?format=CoNLL-U", "corpus: format=CoNLL-U is not a treebank format"),
    ("corpus:books?encoding=nope", "unknown encoding label nope"),
    ("text:books?encoding=nope", 'unknown encoding label "nope"'),
])
def test_folder_options_are_checked_at_opening(here, target, message):
    write(here / "books", {"a.txt": "One.\n"})
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    assert str(raised.value).startswith(message), str(raised.value)


def test_an_option_a_reading_refuses_shows_on_the_file(here):
    write(here / "books", {"a.txt": "One.\n", "b.txt": "Two.\n"})
    doc = _tolvo.open("corpus:books?notes=keep")
    notes = doc.values("/*::::error")
    assert len(notes) == 2
    assert all("corpus: notes=keep — notes= takes omit" in note for note in notes), notes
    assert doc.values("//sentence") == []


@pytest.mark.parametrize("files", [
    {"a.json": "{}", "b.csv": "x\n1\n"},
    {},
])
def test_corpus_over_a_folder_without_prose_reads_it_as_a_treebank(here, files):
    write(here / "data", files).mkdir(exist_ok=True)
    with pytest.raises(ValueError) as raised:
        _tolvo.open("corpus:data")
    assert str(raised.value) == "corpus: over a directory reads its treebank — data holds no .conllu file"


def test_prose_found_deep_and_through_links_without_looping(here):
    write(here / "deep", {"a/b/c/only.md": "Deep words.\n"})
    (here / "deep" / "a" / "b" / "loop").symlink_to("..")
    (here / "deep" / "a" / "self").symlink_to(".")
    doc = _tolvo.open("corpus:deep")
    assert doc.format == "fs"
    assert doc.values("/a/b/c/only.md//sentence::text") == ["Deep words."]
    # Links lead back into the tree only: no prose there, no endless walk.
    write(here / "looping", {"x/data.json": "{}"})
    (here / "looping" / "x" / "back").symlink_to("..")
    with pytest.raises(ValueError, match="holds no .conllu file"):
        _tolvo.open("corpus:looping")


def test_an_office_package_found_by_its_content_makes_a_prose_folder(here):
    write(here / "pkg", {"book.zip": officegen.package({"mimetype": "application/vnd.oasis.opendocument.text"}),
                         "other.zip": officegen.package({"mimetype": "text/plain"})})
    assert _tolvo.open("corpus:pkg").format == "fs"
    write(here / "noprose", {"other.zip": officegen.package({"mimetype": "text/plain"})})
    with pytest.raises(ValueError, match="holds no .conllu file"):
        _tolvo.open("corpus:noprose")


def test_lit_over_a_folder_takes_only_the_literary_files(here):
    fb2 = '<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0"><body><p>Hi</p></body></FictionBook>'
    write(here / "lit", {"a.md": "Words.\n", "b.fb2": fb2, "c.txt": "Plain.\n"})
    doc = _tolvo.open("lit:lit")
    assert doc.format == "fs"
    # Files the literary reader does not take are the composition's prose.
    assert doc.values("/a.md//paragraph::text") == ["Words."]
    assert doc.values("/c.txt/paragraph::text") == ["Plain."]
    # FictionBook is the literary reader's: never its element tree.
    assert doc.nodes("/b.fb2/FictionBook") == []
    # A plain grafted folder shows it as XML.
    assert len(_tolvo.open(str(here / "lit"), graft=True).nodes("/b.fb2/FictionBook")) == 1


def test_pipes_devices_and_huge_files_named_like_documents_are_never_read(here):
    write(here / "books", {"a.txt": "One.\n"})
    os.mkfifo(here / "books" / "pipe.txt")
    os.mkfifo(here / "books" / "pipe.doc")
    os.symlink("/dev/zero", here / "books" / "zero.md")
    with open(here / "books" / "huge.txt", "wb") as f:
        f.truncate(10 << 30)
    previous = signal.signal(signal.SIGALRM, signal.default_int_handler)
    signal.alarm(20)
    try:
        doc = _tolvo.open("corpus:books")
        assert doc.values("//sentence::text") == ["One."]
        assert doc.values("/pipe.txt::::error") == [None]
        assert doc.values("/huge.txt::::error") == [None]
    finally:
        signal.alarm(0)
        signal.signal(signal.SIGALRM, previous)


def test_hidden_and_ignored_files_follow_the_open_switches(here):
    write(here / "docs", {".hidden.md": "Hidden.\n", "kept.md": "Kept.\n", "skip.md": "Skipped.\n",
                          ".gitignore": "skip.md\n"})
    doc = _tolvo.open("text:docs")
    assert doc.values("//paragraph::text") == ["Kept."]
    assert [os.path.basename(node) for node in doc.nodes("/*")] == ["kept.md"]
