import zipfile

import pytest

import _tolvo


def row(id_, form, head="_", misc="_"):
    return "\t".join([id_, form, "_", "_", "_", "_", head, "_", "_", misc])


def conllu(*sentences):
    return "".join("\n".join(s) + "\n\n" for s in sentences)


@pytest.fixture
def files(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "a.txt").write_text("Mr. Smith left. He went home.\n")
    (tmp_path / "h.txt").write_text("Hello, world. It\n\nrains.\n")
    (tmp_path / "h.conllu").write_text(conllu(
        [row("1", "Hello"), row("2", ","), row("3", "world"), row("4", ".")],
        [row("1", "It"), row("2", "rains", "1"), row("2.1", "x"), row("3", " "), row("4", ".")]))
    (tmp_path / "bad.conllu").write_text(conllu([row("1", "Hello"), row("2", "earth")]))
    (tmp_path / "s.txt").write_text("Mr. Smith left.\nHe went home.\n")
    (tmp_path / "x.nodix").write_text("#!cldr en\n")
    (tmp_path / "y.nodix").write_text("left.\n")
    (tmp_path / "broken.nodix").write_text("ok\n/(/\n")
    (tmp_path / "blank.txt").write_text("  \n")
    tb = tmp_path / "tb"
    (tb / "b").mkdir(parents=True)
    (tb / "a.conllu").write_text(conllu([row("1", "Eins")]))
    (tb / "b" / "c.CONLLU").write_text(conllu([row("1", "Zwei"), row("2", "Drei", "1")]))
    (tb / "notes.txt").write_text("not a treebank\n")
    (tb / "b" / "loop").symlink_to("..")
    (tmp_path / "prose").mkdir()
    (tmp_path / "book.pdf").write_bytes(b"%PDF-1.4\n")
    with zipfile.ZipFile(tmp_path / "books.zip", "w") as archive:
        archive.writestr("a.txt", "One.")
    (tmp_path / "plain").write_text(row("1", "Ohne") + "\n" + row("2", "Endung") + "\n")
    return tmp_path


@pytest.mark.parametrize("target, message", [
    ("corpus:a.txt?lang=en", 'unknown corpus option "lang=en" — supported: conllu=, sentences=, annotate=, '
                             "nodix=, cast=, places=, modernize=, notes=, format=, encoding=, references="),
    ("corpus:a.txt?nodix", 'unknown corpus option "nodix" — supported:'),
    ("corpus:a.txt?format=CoNLL-U", "corpus: format=CoNLL-U is not a treebank format — format= takes conllu"),
    ("corpus:a.txt?encoding=nope", "unknown encoding label nope"),
    ("corpus:a.txt?notes=keep", "corpus: notes=keep — notes= takes omit (a note is part of the text by default)"),
    ("corpus:a.txt?modernize=zz", "corpus: modernize: unknown spelling table 'zz'"),
    ("corpus:a.txt?sentences=s.txt&conllu=h.conllu",
     "corpus: sentences= is a given segmentation of its own; it takes neither conllu= nor annotate="),
    ("corpus:a.txt?sentences=s.txt&nodix=x.nodix", "corpus: sentences= gives the sentences as they are; nodix= does not apply"),
    ("corpus:a.txt?conllu=h.conllu&annotate=tagger", "corpus: takes conllu= or annotate=, not both"),
    ("corpus:tb/a.conllu?annotate=x", "corpus: tb/a.conllu is its own annotation — conllu= and annotate= apply to prose"),
    ("corpus:tb?conllu=h.conllu", "corpus: tb is its own annotation"),
    # Python never grants the shell, so a command is never started.
    ("corpus:a.txt?annotate=touch%20ran", "corpus: annotate= runs a command, which no call allows from Python; run the annotator yourself and give its CoNLL-U output with conllu=FILE"),
    ("corpus:book.pdf", "corpus: needs a prose reading, and a PDF's is line geometry — text:book.pdf reads its lines"),
    ("corpus:books.zip", "corpus: over an archive is not supported yet — mount it as text:books.zip, or corpus: one member"),
    ("corpus:prose", "corpus: over a directory reads its treebank — prose holds no .conllu file"),
    ("corpus:a.txt?nodix=x.nodix&nodix=broken.nodix", "reading broken.nodix: line 2: bad regex: "),
    ("corpus:a.txt?sentences=missing.txt", "reading missing.txt as sentences: "),
    ("corpus:h.txt?conllu=missing.conllu", "reading missing.conllu as CoNLL-U: "),
    ("corpus:blank.txt?conllu=h.conllu", "corpus: the document has no prose to annotate"),
    ("corpus:h.txt?conllu=bad.conllu",
     'corpus: CoNLL-U sentence 1, token 2: "earth" does not align with the text at offset 5 (", world. It\\n\\nrains.")'),
])
def test_refusals(files, target, message):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    assert str(raised.value).startswith(message), str(raised.value)
    assert not (files / "ran").exists()


def test_misalignment_names_the_sentence_being_aligned(files):
    (files / "late.conllu").write_text(conllu([row("1", "Hello"), row("2", ",")],
                                              [row("1", "world"), row("2", "!")]))
    with pytest.raises(ValueError) as raised:
        _tolvo.open("corpus:h.txt?conllu=late.conllu")
    assert str(raised.value).startswith('corpus: CoNLL-U sentence 2, token 2: "!"')


def test_bond_files_apply_in_order(files):
    assert _tolvo.open("corpus:a.txt").values("//sentence::text") == ["Mr.", "Smith left.", "He went home."]
    doc = _tolvo.open("corpus:a.txt?nodix=x.nodix&nodix=y.nodix")
    assert doc.values("//sentence::text") == ["Mr. Smith left. He went home."]
    assert _tolvo.open("corpus:a.txt?nodix=x.nodix").values("//sentence::text") == ["Mr. Smith left.", "He went home."]


def test_given_sentences(files):
    doc = _tolvo.open("corpus:a.txt?sentences=s.txt")
    assert doc.values("//sentence::text") == ["Mr. Smith left.", "He went home."]
    # A treebank has its own sentences: sentences= is passed over.
    assert _tolvo.open("corpus:tb/a.conllu?sentences=s.txt").values("//sentence::text") == ["Eins"]


def test_annotation_over_prose(files):
    doc = _tolvo.open("corpus:h.txt?conllu=h.conllu")
    assert doc.values("//sentence::text") == ["Hello, world.", "It", "rains."]
    assert doc.nodes("/paragraph[1]/sentence") == ["/paragraph[1]/sentence[1]", "/paragraph[1]/sentence[2]"]
    # The second sentence runs into the next paragraph under the same number.
    assert doc.values("//sentence::::n") == [1, 2, 2]
    assert doc.values("//token::text") == ["Hello", ",", "world", ".", "It", "rains", "x", "."]
    assert doc.values("//token::::at") == [0, 5, 7, 12, 14, 0, None, 5]
    assert doc.values("//token::::n") == [1, 2, 3, 4, 5, 6, None, 7]
    assert doc.values('//token[::text = "rains"]->head::text') == ["It"]


def test_treebank_folder_is_sorted_named_sections(files):
    doc = _tolvo.open("corpus:tb/")
    assert doc.values("/*::title") == ["a.conllu", "b/c.CONLLU"]
    assert doc.values("//sentence::text") == ["Eins", "Zwei Drei"]
    assert doc.values("//token::::n") == [1, 2, 3]
    assert doc.values('//token[::text = "Drei"]->head::text') == ["Zwei"]


def test_treebank_by_format_and_by_content(files):
    (files / "t.txt").write_text(conllu([row("1", "Als"), row("2", "Text")]))
    assert _tolvo.open("corpus:t.txt?format=conllu").values("//token::text") == ["Als", "Text"]
    assert _tolvo.open("corpus:plain").values("//token::text") == ["Ohne", "Endung"]
    # As a text document: the sentences, no tokens.
    doc = _tolvo.open("tb/a.conllu")
    assert doc.values("//sentence::text") == ["Eins"]
    assert doc.nodes("//token") == []


@pytest.fixture
def tables(files):
    (files / "story.txt").write_text("Mary met Mrs, Bell and Omar. Martha saw Mrs\n\nBell in Rome.\n")
    (files / "cast.csv").write_text(
        "id,name,stem,mention,pattern\n"
        "mary,Mary Ann,Mar,,\n"
        "bell,,,Mrs Bell,\n"
        "omar,Omar,,,Om\\w+\n"
        " ,Nobody,Bell,,\n")
    (files / "places.csv").write_text("id,form,cluster\nrome,Rome,c1\nrome,Roma,\n")
    (files / "noid.csv").write_text("name,stem\nMary,Mar\n")
    (files / "badpattern.csv").write_text("id,pattern\nx,(\n")
    (files / "slow.csv").write_text("id,pattern\nslow,(a+)+$\n")
    (files / "slow.txt").write_text("a" * 40 + "b\n")
    return files


def test_cast_and_places_tag_tokens_and_link(tables):
    doc = _tolvo.open("corpus:story.txt?cast=cast.csv&places=places.csv")
    assert doc.values("/character::title") == ["Mary Ann", "bell", "Omar"]
    assert doc.values("/place::title") == ["rome"]
    # A stem matches a beginning; a two-word mention tags its first word,
    # across punctuation but not across sentences.
    assert doc.values("//token[::prosopon]::text") == ["Mary", "Mrs", "Omar", "Martha"]
    assert doc.values("//token[::prosopon]::prosopon") == ["mary", "bell", "omar", "mary"]
    assert doc.values('//token[::text = "Rome"]::chora') == ["rome"]
    assert doc.values('//token[::text = "Mary"]->character::title') == ["Mary Ann"]
    assert doc.values('/character[1]<-character::text') == ["Mary", "Martha"]
    assert doc.values('/place<-place::text') == ["Rome"]


@pytest.mark.parametrize("target, message", [
    ("corpus:story.txt?cast=noid.csv",
     "corpus: reading the cast table noid.csv: a cast table needs an id column (found: name, stem)"),
    ("corpus:story.txt?places=noid.csv",
     "corpus: reading the places table noid.csv: a cast table needs an id column (found: name, stem)"),
    ("corpus:story.txt?cast=badpattern.csv", "corpus: reading the cast table badpattern.csv: cast pattern for x: "),
    ("corpus:story.txt?cast=missing.csv", "corpus: reading the cast table missing.csv: "),
    ("corpus:slow.txt?cast=slow.csv", "corpus: cast pattern for slow needs more than the match limit"),
    ("corpus:tb/a.conllu?cast=noid.csv", "corpus: reading the cast table noid.csv: a cast table needs an id column"),
])
def test_cast_table_refusals(tables, target, message):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    assert str(raised.value).startswith(message), str(raised.value)


def test_cast_over_a_treebank(tables):
    doc = _tolvo.open("corpus:h.conllu?cast=cast.csv")
    assert doc.values("/character::title") == ["Mary Ann", "bell", "Omar"]
    assert doc.values("//token[::prosopon]") == []
