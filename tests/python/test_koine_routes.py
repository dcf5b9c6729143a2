"""Documents imported through vemra: the koine: route and its options, the lit: opener of
literary editions, and the text:, corpus: and folder readings that hand files to them."""
import gzip
import os
import zipfile

import pytest

import _tolvo

DASH = "\u2014"
KNOWN = "md, html, rst, org, djot, tei, docbook, jats, usx, osis, fb2, usfm, docx, dsl, vmd"
KOINE_TAKES = f"{DASH} supported: format=, encoding=, references="
LIT_TAKES = (f"{DASH} supported: conllu=, sentences=, annotate=, nodix=, cast=, places=, format=, scheme=, "
             "modernize=, notes=, encoding=")
EDITIONS = f"lit: reads TEI, USX, OSIS, USFM, FictionBook, RNC, OpenCorpora, PROIEL and solmira {DASH} "
XML_EDITIONS = f"lit: reads TEI, USX, OSIS, FictionBook, RNC, OpenCorpora, PROIEL and solmira {DASH} "

BOOK = "@@@!koine\n\n@#() Intro\nFirst words. Second words.\n#@\n\nPlain para.\n"

GOST_PAPER = """Как показано в [1] и [2, с. 5], задача решена.

Список литературы

[1] Иванов И. И. Название книги. М. : Наука, 2010. 200 с.

[2] Петров П. П. Статья // Вестник науки. – 2015. – Т. 3, № 2. – С. 10-20.
"""

# One document in each vocabulary the text model tells apart, cut short after
# its opening, so that its importer has to refuse it.
VOCABULARIES = [
    ("tei", '<TEI xmlns="http://www.tei-c.org/ns/1.0"><text><body><p>Hi'),
    ("fb2", '<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0"><body><p>Hi'),
    ("docbook", '<article xmlns="http://docbook.org/ns/docbook"><para>Hi'),
    ("osis", '<osis xmlns="http://www.bibletechnologies.net/2003/OSIS/namespace"><osisText>'),
    ("jats", '<!DOCTYPE article PUBLIC "-//NLM//DTD JATS (Z39.96) Journal Publishing DTD v1.2//EN" '
             '"JATS-journalpublishing1.dtd"><article><body><p>Hi'),
    ("usx", '<usx version="3.0"><book code="GEN">'),
    ("rnc", "<html><body><se><w>Hi<ana lex='hi'/>"),
    ("opencorpora", '<annotation version="0.12"><text id="1">'),
    ("proiel", '<proiel schema-version="3.0"><source id="s">'),
]

NO_IDENTITY = (f"the file declares no XML identity the text model knows (no namespace, DOCTYPE, or unambiguous "
               f"root) {DASH} name the vocabulary with koine:FILE?format=tei|docbook|jats|usx|osis|fb2|rnc|"
               "opencorpora|proiel, or read the markup itself with xml:FILE")


def koine_identity(path):
    return (f"{path} declares no XML identity this route knows (no namespace, DOCTYPE, or unambiguous root) "
            f"{DASH} force one with koine:{path}?format=tei|docbook|jats|usx|osis|fb2|rnc|opencorpora|proiel")


@pytest.fixture
def here(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    files = {
        "book.vmd": BOOK,
        "book.VMK": BOOK,
        "paper.vmd": "@@@!koine\n\n" + GOST_PAPER,
        "bad.vmd": "\n@@@!koine\n",
        "bad.txt": "\n@@@!koine\n",
        "plain.xml": "<root><item>x</item></root>",
        "plain.XML": "<root><item>x</item></root>",
        "prolog.txt": '<?xml version="1.0"?><root/>',
        "notes.txt": "Just prose.\n",
        "page.html": "<p>Words.</p>",
        "words.txt": "plain words\n",
        "report.docx": "not a package",
        "data.bin": "\0\1",
        "x.nodix": "#!cldr en\n",
        "broken.nodix": "ok\n/(/\n",
    }
    for name, text in files.items():
        (tmp_path / name).write_text(text, encoding="utf-8")
    for key, text in VOCABULARIES:
        (tmp_path / f"{key}.xml").write_text(text)
    (tmp_path / "old.doc").write_bytes(bytes.fromhex("D0CF11E0A1B11AE1") + b"\0" * 8)
    (tmp_path / "old.hwp").write_bytes(bytes.fromhex("D0CF11E0A1B11AE1") + b"\0" * 8)
    (tmp_path / "text.uof").write_bytes(b"PK\3\4rest")
    (tmp_path / "books.zip").write_bytes(b"PK\3\4rest")
    return tmp_path


def refused(target):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    return str(raised.value)


def reaches(target, prefix):
    # The route hands the file to its importer: the importer's refusal under
    # the route's context, or, from an importer that reads a cut-short
    # document leniently, the model it built.
    try:
        doc = _tolvo.open(target)
    except ValueError as error:
        assert str(error).startswith(prefix), str(error)
    else:
        assert doc.format == "text"


@pytest.mark.parametrize("key, text", VOCABULARIES)
def test_an_xml_file_goes_to_the_importer_of_the_vocabulary_it_declares(here, key, text):
    reaches(f"text:{key}.xml", f"reading {key} through the koine route: ")
    # Under an extension no reader claims, markup is asked for its vocabulary too.
    (here / f"{key}.page").write_text(text)
    reaches(f"text:{key}.page", f"reading {key} through the koine route: ")
    reaches(f"koine:{key}.xml", f"importing {key}.xml through vemra: ")


@pytest.mark.parametrize("target, message", [
    ("text:plain.xml", NO_IDENTITY),
    ("koine:plain.xml", koine_identity("plain.xml")),
    ("koine:plain.XML", koine_identity("plain.XML")),
    ("lit:plain.xml", f"{XML_EDITIONS}plain.xml declares none of them (koine:plain.xml reads the other XML "
                      "vocabularies)"),
    ("lit:prolog.txt", f"{XML_EDITIONS}prolog.txt declares none of them (koine:prolog.txt reads the other XML "
                       "vocabularies)"),
])
def test_xml_of_no_known_vocabulary_is_refused_by_name(here, target, message):
    assert refused(target) == message


# The XML vocabularies that have an extension of their own reach their importer by it, and
# every vocabulary by its format key, whatever the file is called.
@pytest.mark.parametrize("key, extension", [("usx", "usx"), ("osis", "osis"), ("tei", "tei"),
                                            ("docbook", "docbook")])
def test_a_vocabulary_reaches_its_importer_by_its_extension_and_its_key(here, key, extension):
    text = dict(VOCABULARIES)[key]
    (here / f"{key}.{extension}").write_text(text)
    reaches(f"koine:{key}.{extension}", f"importing {key}.{extension} through vemra: ")
    (here / f"{key}.txt").write_text(text)
    reaches(f"koine:{key}.txt?format={key}", f"importing {key}.txt through vemra as {key}: ")


@pytest.mark.parametrize("name, text, query, answer", [
    ("a.docbook", '<article xmlns="http://docbook.org/ns/docbook"><para>Hi</para></article>',
     "/paragraph::text", ["Hi"]),
    ("a.tei", '<TEI xmlns="http://www.tei-c.org/ns/1.0"><text><body><p>Hi</p></body></text></TEI>',
     "/paragraph::text", ["Hi"]),
    # The entities its DOCTYPE declares read as the XML reader reads them.
    ("a.tei", '<?xml version="1.0"?>\n<!DOCTYPE TEI [\n<!ENTITY co "Company">\n<!ENTITY name "<hi>&co;</hi>">\n]>\n'
              '<TEI xmlns="http://www.tei-c.org/ns/1.0"><text><body><p>&name; &amp; Sons</p></body></text></TEI>',
     "/paragraph::text", ["Company & Sons"]),
    ("a.osis", '<osis><osisText><div type="book" osisID="Gen"><p>Hi</p></div></osisText></osis>',
     "//paragraph::text", ["gen", "Hi"]),
    ("a.usx", '<usx version="3.0"><book code="GEN"/><para style="p">Hi</para></usx>',
     "//paragraph::text", ["gen", "Hi"]),
])
def test_an_xml_vocabulary_opens_by_its_own_extension(here, name, text, query, answer):
    (here / name).write_text(text)
    assert _tolvo.open(f"koine:{name}").values(query) == answer
    assert _tolvo.open(f"koine:{name}?format={name.split('.')[1]}").values(query) == answer


def test_markup_of_no_vocabulary_under_another_extension_is_a_page(here):
    (here / "page.frag").write_text("<p>Words.</p><p>More.</p>")
    assert _tolvo.open("text:page.frag").values("//paragraph::text") == ["Words.", "More."]


@pytest.mark.parametrize("target, message", [
    ("koine:notes.txt", f"no vemra import for this format yet {DASH} the native reading is text:notes.txt"),
    ("koine:noext", f"no vemra import for this format yet {DASH} the native reading is text:noext"),
    ("koine:scan.PDF", f"vemra cannot import a PDF {DASH} the print reading is text:scan.PDF"),
    ("koine:scan.ofd", f"vemra cannot import an OFD {DASH} the print reading is text:scan.ofd"),
    ("koine:a.xml?format=TEI", f"unknown koine format TEI {DASH} known: {KNOWN}"),
    ("koine:a.htm?format=htm", f"unknown koine format htm {DASH} known: {KNOWN}"),
    ("koine:a.md?&", f"unknown koine option  {KOINE_TAKES}"),
    ("koine:a.md?lang=en", f"unknown koine option lang=en {KOINE_TAKES}"),
    ("koine:a.md?format", f"unknown koine option format {KOINE_TAKES}"),
    ("koine:a.md?format=md&x", f"unknown koine option x {KOINE_TAKES}"),
    # Options are refused before the file is looked for.
    ("koine:a.xml?references=apa", f"references=apa {DASH} references= takes gost, gb7714, cmos, ams"),
    ("koine:a.md?encoding=nope", "unknown encoding label nope"),
    ("koine:a.md?x=1&encoding=nope", f"unknown koine option x=1 {KOINE_TAKES}"),
    # Read failures keep their own words.
    ("koine:a.md", "reading a.md: No such file or directory (os error 2)"),
    ("koine:a.docx", "reading a.docx: No such file or directory (os error 2)"),
    ("koine:a.md?encoding=utf-8&format=tei", "reading a.md: No such file or directory (os error 2)"),
    ("koine:missing.dsl",
     f"importing missing.dsl as a Lingvo DSL dictionary: No such file or directory (os error 2)"),
    ("koine:Words.DSL.DZ", "importing Words.DSL.DZ as a Lingvo DSL dictionary: No such file or directory (os error 2)"),
    ("koine:gone.txt?format=dsl", "importing gone.txt through vemra as dsl: No such file or directory (os error 2)"),
    ("koine:bad.vmd", "reading bad.vmd as an vemra document: bad.vmd:1:1: missing dialektos declaration"),
    ("koine:bad.txt?format=vmk", "reading bad.txt as an vemra document: bad.txt:1:1: missing dialektos declaration"),
    ("koine:report.docx", "importing report.docx through vemra: "),
    ("koine:data.bin?format=docx", "importing data.bin through vemra as docx: "),
    ("koine:tei.xml?format=jats", "importing tei.xml through vemra as jats: "),
])
def test_koine_refusals_and_failures(here, target, message):
    text = refused(target)
    assert text.startswith(message), text
    assert message.endswith((": ", "declaration")) or text == message


# Each markup reaches its own importer: its model, or its importer's refusal under the route's context.
@pytest.mark.parametrize("name, text, format_key, importer", [
    ("a.md", "Words.\n", None, "markdown"),
    ("a.markdown", "Words.\n", None, "markdown"),
    ("a.dj", "Words.\n", None, "djot"),
    ("a.djot", "Words.\n", None, "djot"),
    ("a.HTML", "<p>Words.</p>", None, "html"),
    ("a.htm", "<p>Words.</p>", None, "html"),
    ("a.rst", "Words.\n", None, "rst"),
    ("a.org", "Words.\n", None, "org"),
    ("a.sfm", "\\id GEN\n\\p Words.\n", None, "usfm"),
    ("a.usfm", "\\id GEN\n\\p Words.\n", None, "usfm"),
    ("a.txt", "Words.\n", "md", "markdown"),
    ("a.txt", "Words.\n", "markdown", "markdown"),
    ("a.txt", "Words.\n", "dj", "djot"),
    ("a.txt", "<p>Words.</p>", "html", "html"),
    ("a.txt", "Words.\n", "rst", "rst"),
    ("a.txt", "Words.\n", "org", "org"),
    ("a.txt", "\\id GEN\n\\p Words.\n", "sfm", "usfm"),
])
def test_koine_chooses_the_importer_by_format_or_extension(here, name, text, format_key, importer):
    (here / name).write_text(text)
    target = f"koine:{name}" + (f"?format={format_key}" if format_key else "")
    context = f"importing {name} through vemra" + (f" as {format_key}" if format_key else "") + ": "
    try:
        doc = _tolvo.open(target)
    except ValueError as error:
        assert str(error).startswith(context), str(error)
        assert f"{importer} import: " in str(error), str(error)
    else:
        assert doc.format == "text"
        assert "Words." in " ".join(doc.values("//paragraph::text"))


TEI_EDITION = ('<TEI xmlns="http://www.tei-c.org/ns/1.0"><text><body><div><head>Intro</head>'
               "<p>First words.</p></div></body></text></TEI>")


# The importers that are built give a model whatever route reaches them.
@pytest.mark.parametrize("name, text, target, paragraphs", [
    ("a.md", "# Intro\n\nFirst *words*.\n", "koine:a.md", ["First words."]),
    ("a.txt", "# Intro\n\nFirst *words*.\n", "koine:a.txt?format=md", ["First words."]),
    ("a.org", "* Intro\nFirst words.\n", "koine:a.org", ["First words."]),
    ("a.dj", "# Intro\n\nFirst _words_.\n", "koine:a.dj", ["First words."]),
    ("a.rst", "Intro\n=====\n\nFirst words.\n", "koine:a.rst", ["First words."]),
    ("a.xml", TEI_EDITION, "koine:a.xml", ["First words."]),
    ("a.txt", TEI_EDITION, "koine:a.txt?format=tei", ["First words."]),
    ("a.xml", TEI_EDITION, "text:a.xml", ["First words."]),
    ("a.tei", TEI_EDITION, "text:a.tei", ["First words."]),
    ("a.xml", TEI_EDITION, "corpus:a.xml", ["First words."]),
    ("a.xml", TEI_EDITION, "lit:a.xml", ["First words."]),
    ("a.txt", TEI_EDITION, "lit:a.txt?format=tei", ["First words."]),
])
def test_a_built_importer_gives_a_text_model(here, name, text, target, paragraphs):
    (here / name).write_text(text)
    doc = _tolvo.open(target)
    assert doc.format == "text"
    assert doc.values("//paragraph::text") == paragraphs


def test_a_bibliography_opens_as_its_entries(here):
    (here / "refs.bib").write_text("@book{k, author = {Ann}, title = {T}}\n")
    doc = _tolvo.open("text:refs.bib")
    assert doc.format == "text"
    assert doc.values("//bib::author") == ["Ann"]


@pytest.mark.parametrize("name, text, target, message", [
    ("a.fb2", "<FictionBook><body><p>Hi", "text:a.fb2", "reading FictionBook: "),
    ("a.tei", "<TEI><text><p>Hi", "text:a.tei", "reading tei through the koine route: "),
    ("a.tei", "<root/>", "text:a.tei", NO_IDENTITY),
    ("a.xml", "<TEI><text><p>Hi", "corpus:a.xml", "importing a.xml through vemra: "),
    ("a.xml", "<root/>", "corpus:a.xml", koine_identity("a.xml")),
    ("a.fb2", "<FictionBook><body><p>Hi", "corpus:a.fb2", "importing a.fb2 through vemra: "),
    ("a.vmk", "\n@@@!koine\n", "corpus:a.vmk", "reading a.vmk as an vemra document: a.vmk:1:1: "),
    # A text that declares itself XML goes to the koine route whatever its name.
    ("a.txt", '<?xml version="1.0"?><root/>', "corpus:a.txt",
     f"no vemra import for this format yet {DASH} the native reading is text:a.txt"),
])
def test_text_and_corpus_hand_imported_formats_to_the_koine_route(here, name, text, target, message):
    (here / name).write_text(text)
    if message.endswith(": "):
        reaches(target, message)
    else:
        assert refused(target) == message


@pytest.mark.parametrize("name, target, prefix", [
    ("refs.bib", "text:refs.bib", "reading refs.bib as BibTeX through refmira: "),
    ("a.usfm", "corpus:a.usfm", "importing a.usfm through vemra: "),
    ("song.SFM", "lit:song.SFM", "reading song.SFM as usfm: "),
    ("song.usfm", "lit:song.usfm", "reading song.usfm as usfm: "),
    ("song.txt", "lit:song.txt?format=usfm", "reading song.txt as usfm: "),
])
def test_a_lenient_format_goes_to_its_importer_by_its_name(here, name, target, prefix):
    # Text that no detection names: only the name or format= can choose the importer.
    (here / name).write_text("\\id GEN\n\\p Hi\n" if "bib" not in name else "@book{k, title={T}}\n")
    try:
        doc = _tolvo.open(target)
    except ValueError as error:
        assert str(error).startswith(prefix), str(error)
        assert "bibtex import: " in str(error) or "usfm import: " in str(error), str(error)
    else:
        assert doc.format == "text"


@pytest.mark.parametrize("target", [
    "koine:book.vmd", "koine:book.VMK", "koine:book.txt?format=vmd", "text:book.vmd", "text:book.VMK",
    "corpus:book.vmd", "lit:book.vmd", "lit:book.VMK", "lit:book.txt?format=vmk",
])
def test_a_vemra_document_is_one_text_model_through_every_route(here, target):
    (here / "book.txt").write_text(BOOK)
    doc = _tolvo.open(target)
    assert doc.format == "text"
    assert doc.values("/section::title") == ["Intro"]
    assert doc.values("//paragraph::text") == ["First words. Second words.", "Plain para."]


@pytest.mark.parametrize("target, sentences", [
    ("corpus:book.vmd", ["Intro", "First words.", "Second words.", "Plain para."]),
    ("lit:book.vmd", ["Intro", "First words.", "Second words.", "Plain para."]),
    # Only the prose readings segment.
    ("koine:book.vmd", []),
    ("text:book.vmd", []),
])
def test_the_prose_readings_segment_an_imported_document(here, target, sentences):
    assert _tolvo.open(target).values("//sentence::text") == sentences


def test_lit_names_the_edition_by_its_path(here):
    assert _tolvo.open("lit:book.vmd").values("::href") == ["book.vmd"]
    assert _tolvo.open("lit:./book.vmd").values("::href") == ["./book.vmd"]
    # The koine route gives the bare model.
    assert _tolvo.open("koine:book.vmd").values("::href") == [None]


@pytest.mark.parametrize("target", [
    "koine:paper.vmd?references=gost",
    "koine:paper.vmd?format=vmd&references=gost",
    "text:paper.vmd?references=gost",
    "corpus:paper.vmd?references=gost",
])
def test_a_reference_standard_builds_the_reference_list(here, target):
    doc = _tolvo.open(target)
    assert doc.values("/bib::onym") == ["1", "2"]
    assert doc.values("/bib[1]::title") == ["Название книги"]


def test_without_a_standard_a_reference_list_stays_prose(here):
    doc = _tolvo.open("koine:paper.vmd")
    assert doc.nodes("/bib") == []
    assert len(doc.values("/paragraph::text")) == 4


@pytest.mark.parametrize("route, context", [
    ("koine", "importing t16.xml through vemra: "),
    ("lit", "reading t16.xml as tei: "),
])
def test_the_encoding_label_decodes_the_text_its_vocabulary_is_read_from(here, route, context):
    # Undecoded, the text names no vocabulary; decoded, it is TEI.
    (here / "t16.xml").write_bytes('<TEI xmlns="http://www.tei-c.org/ns/1.0"><text><p>Hi'.encode("utf-16-le"))
    assert refused(f"{route}:t16.xml?encoding=utf-16le").startswith(context)
    assert "declares no" in refused(f"{route}:t16.xml")


@pytest.mark.parametrize("target, message", [
    ("lit:book.xml?", f'unknown lit option "" {LIT_TAKES}'),
    ("lit:book.xml?scheme=x&", f'unknown lit option "" {LIT_TAKES}'),
    ("lit:book.xml?foo", f'unknown lit option "foo" {LIT_TAKES}'),
    ("lit:book.xml?foo=1", f'unknown lit option "foo=1" {LIT_TAKES}'),
    ("lit:book.xml?references=gost", f'unknown lit option "references=gost" {LIT_TAKES}'),
    ("lit:book.xml?encoding=nope", 'unknown encoding label "nope"'),
    ("lit:book.xml?nodix=a&encoding=x\ty", 'unknown encoding label "x\\ty"'),
    ("lit:scan.OFD", f"{EDITIONS}scan.OFD is an OFD, a fixed layout whose lines text:scan.OFD reads"),
    ("lit:books.zip", f"lit: over an archive is not supported yet {DASH} mount it as text:books.zip, or lit: one member"),
    ("lit:x.dsl.dz", f"{EDITIONS}x.dsl.dz is a dictionary, no literary edition; koine:x.dsl.dz reads it "
                     "(text:x.dsl.dz and corpus:x.dsl.dz alike)"),
    ("lit:book.docx", f"{EDITIONS}book.docx is a Word document, whose prose corpus:book.docx reads "
                      "(text:book.docx its structure)"),
    ("lit:old.doc", f"{EDITIONS}old.doc is a Word 97 document, whose prose corpus:old.doc reads "
                    "(text:old.doc its structure)"),
    ("lit:a.sxw", f"{EDITIONS}a.sxw is an OpenDocument text, whose prose corpus:a.sxw reads (text:a.sxw its structure)"),
    ("lit:old.hwp", f"{EDITIONS}old.hwp is a Hangul Word Processor document, whose prose corpus:old.hwp reads "
                    "(text:old.hwp its structure)"),
    ("lit:a.hwpx", f"{EDITIONS}a.hwpx is a Hangul Word Processor document, whose prose corpus:a.hwpx reads "
                   "(text:a.hwpx its structure)"),
    ("lit:text.uof", f"{EDITIONS}text.uof is a Uniform Office Format text, whose prose corpus:text.uof reads "
                     "(text:text.uof its structure)"),
    ("lit:a.epub", f"{EDITIONS}a.epub is an EPUB, whose prose corpus:a.epub reads (text:a.epub its structure)"),
    ("lit:docbook.xml", f"lit: reads TEI, USX, OSIS, USFM, RNC, OpenCorpora, PROIEL and solmira {DASH} not docbook "
                        "(koine:docbook.xml reads the other XML vocabularies)"),
    ("lit:jats.xml", f"lit: reads TEI, USX, OSIS, USFM, RNC, OpenCorpora, PROIEL and solmira {DASH} not jats "
                     "(koine:jats.xml reads the other XML vocabularies)"),
    ("lit:tei.xml?format=TEI", f"lit: reads TEI, USX, OSIS, USFM, RNC, OpenCorpora, PROIEL and solmira {DASH} not TEI "
                               "(koine:tei.xml reads the other XML vocabularies)"),
    ("lit:notes.txt", f"{XML_EDITIONS}corpus:notes.txt reads plain prose"),
    ("lit:page.html", f"{XML_EDITIONS}corpus:page.html reads plain prose"),
    ("lit:missing.xml", "reading missing.xml: No such file or directory (os error 2)"),
    ("lit:bad.vmd", "reading bad.vmd as an vemra document: bad.vmd:1:1: missing dialektos declaration"),
    ("lit:tei.xml", "reading tei.xml as tei: "),
    ("lit:fb2.xml", "reading fb2.xml as fb2: "),
    ("lit:usx.xml", "reading usx.xml as usx: "),
    ("lit:rnc.xml", "reading rnc.xml as rnc: "),
    ("lit:osis.xml", "reading osis.xml as osis: "),
    ("lit:proiel.xml", "reading proiel.xml as proiel: "),
    ("lit:opencorpora.xml", "reading opencorpora.xml as opencorpora: "),
    ("lit:notes.txt?format=tei", "reading notes.txt as tei: "),
    # The prose options apply under the reader's own word.
    ("lit:book.vmd?notes=keep", f"lit: notes=keep {DASH} notes= takes omit (a note is part of the text by default)"),
    ("lit:book.vmd?annotate=touch%20ran", "lit: annotate= runs a command, which no call allows from Python; run the annotator yourself and give its CoNLL-U output with conllu=FILE"),
    ("lit:book.vmd?conllu=a.conllu&annotate=x", "lit: takes conllu= or annotate=, not both"),
    ("lit:book.vmd?nodix=x.nodix&nodix=broken.nodix", "reading broken.nodix: line 2: bad regex: "),
    ("lit:book.vmd?nodix=gone1.nodix&nodix=gone2.nodix", "reading gone1.nodix: "),
])
def test_lit_refusals_and_failures(here, target, message):
    if message.endswith(": "):
        reaches(target, message)
    else:
        text = refused(target)
        assert text.startswith(message), text
        assert message.endswith("declaration") or text == message
    assert not (here / "ran").exists()


@pytest.mark.parametrize("name, format_key, kind", [
    ("song.usx", None, "usx"), ("song.FB2", None, "fb2"), ("song.txt", "usx", "usx"),
])
def test_lit_takes_the_kind_from_the_name_or_format_without_looking(here, name, format_key, kind):
    # Prose that no detection would name: only the name or format= can choose
    # the importer.
    (here / name).write_text("Just prose.\n")
    target = f"lit:{name}" + (f"?format={format_key}" if format_key else "")
    reaches(target, f"reading {name} as {kind}: ")


def test_lit_nodix_files_apply_in_order(here):
    doc = _tolvo.open("lit:book.vmd?nodix=x.nodix")
    assert doc.values("//sentence::text") == ["Intro", "First words.", "Second words.", "Plain para."]
    (here / "y.nodix").write_text("First words.\n")
    joined = _tolvo.open("lit:book.vmd?nodix=x.nodix&nodix=y.nodix")
    assert joined.values("//sentence::text") == ["Intro", "First words. Second words.", "Plain para."]


@pytest.fixture
def shelf(here):
    (here / "shelf" / "sub").mkdir(parents=True)
    (here / "shelf" / "a.vmd").write_text(BOOK)
    (here / "shelf" / "sub" / "b.vmk").write_text("@@@!koine\n\nDeep words.\n")
    (here / "shelf" / "what?.vmd").write_text("@@@!koine\n\nAsked.\n")
    (here / "shelf" / "bad.vmd").write_text("\n@@@!koine\n")
    (here / "shelf" / "paper.vmd").write_text("@@@!koine\n\n" + GOST_PAPER)
    return here / "shelf"


@pytest.mark.parametrize("word", ["text", "corpus", "lit"])
def test_a_folder_of_vemra_documents_grafts_a_model_under_each(shelf, word):
    doc = _tolvo.open(f"{word}:shelf")
    assert doc.format == "fs"
    assert doc.values("/a.vmd//paragraph::text") == ["First words. Second words.", "Plain para."]
    assert doc.values("/sub/b.vmk//paragraph::text") == ["Deep words."]
    # A name holding '?' is read by its whole name.
    assert doc.values('/"what?.vmd"//paragraph::text') == ["Asked."]
    assert doc.values("/a.vmd::::error") == [None]
    note = doc.values("/bad.vmd::::error")[0]
    path = os.path.realpath(shelf / "bad.vmd")
    assert note.startswith(f"{word}: {path} not read, its fields answer null: reading {path} as an vemra document: "), note


@pytest.mark.parametrize("word, sentences", [
    ("corpus", ["Intro", "First words.", "Second words.", "Plain para."]),
    ("lit", ["Intro", "First words.", "Second words.", "Plain para."]),
    ("text", []),
])
def test_the_folder_readings_segment_as_their_single_files_do(shelf, word, sentences):
    assert _tolvo.open(f"{word}:shelf").values("/a.vmd//sentence::text") == sentences


def test_a_text_folder_applies_the_standard_to_its_vemra_documents(shelf):
    assert _tolvo.open("text:shelf?references=gost").values("/paper.vmd/bib::onym") == ["1", "2"]
    assert _tolvo.open("text:shelf").nodes("/paper.vmd/bib") == []


def test_lit_folder_options_are_checked_once_and_apply_to_every_file(shelf):
    with pytest.raises(ValueError) as raised:
        _tolvo.open("lit:shelf?foo=1")
    assert str(raised.value) == f'unknown lit option "foo=1" {LIT_TAKES}'
    doc = _tolvo.open("lit:shelf?notes=keep")
    notes = [n for n in doc.values("//*::::error") if n]
    assert notes and all(f"lit: notes=keep {DASH} notes= takes omit" in n for n in notes if "bad.vmd" not in n)
    assert doc.values("//sentence") == []


SCRIPTURE = {
    "genesis.usfm": "\\id GEN\n\\c 1\n\\p\n\\v 1 In the beginning.\n\\v 2 And the earth.\n",
    "genesis.usx": ('<usx version="3.0"><book code="GEN" style="id"/><chapter number="1" style="c"/>'
                    '<para style="p"><verse number="1" style="v"/>In the beginning. '
                    '<verse number="2" style="v"/>And the earth.</para></usx>'),
    "genesis.xml": ('<osis xmlns="http://www.bibletechnologies.net/2003/OSIS/namespace"><osisText>'
                    '<div type="book" osisID="Gen"><chapter osisID="Gen.1"><p><verse osisID="Gen.1.1"/>'
                    'In the beginning. <verse osisID="Gen.1.2"/>And the earth.</p></chapter></div>'
                    '</osisText></osis>'),
}


# One passage in the three scripture formats answers the same verse-level queries.
@pytest.mark.parametrize("name", sorted(SCRIPTURE))
def test_scripture_reads_to_the_same_verses_in_each_format(here, name):
    (here / name).write_text(SCRIPTURE[name])
    doc = _tolvo.open(f"lit:{name}?scheme=kjv")
    assert doc.values("//paragraph::text")[-1] == "In the beginning. And the earth."
    assert doc.values("//milestone::value") == ["gen.1", "gen.1.1", "gen.1.2"]
    assert doc.values("//milestone::scheme") == ["kjv"] * 3
    # Without a scheme the verse markers leave no milestones.
    assert _tolvo.open(f"lit:{name}").values("//milestone::value") == []



OSIS = ('<osis xmlns="http://www.bibletechnologies.net/2003/OSIS/namespace"><osisText>{}</osisText></osis>')
USX = '<usx version="3.0"><book code="{}" style="id"/>{}</usx>'
# Each word and the verse it stands in, in poetry as in prose, and nothing after a verse's end.
CITED = [
    ("jonah.usfm", "\\id JON\n\\c 1\n\\q1 \\v 1 First line.\n\\q1 \\v 2 Second line.\n\\q1 \\v 3 Third line.\n"
                   "\\p \\v 4 Prose four.",
     {"First": "jon.1.1", "Second": "jon.1.2", "Third": "jon.1.3", "Prose": "jon.1.4"}),
    ("jonah.usx", USX.format("JON", '<chapter number="1" style="c"/><para style="q1"><verse number="1" style="v"/>'
                                    'First line.</para><para style="q1"><verse number="2" style="v"/>Second line.'
                                    '</para><para style="p"><verse number="3" style="v"/>Prose three.</para>'),
     {"First": "jon.1.1", "Second": "jon.1.2", "Prose": "jon.1.3"}),
    ("jonah.xml", OSIS.format('<div type="book" osisID="Jonah"><chapter osisID="Jonah.1"/><lg><l><verse '
                              'osisID="Jonah.1.1"/>First line.</l><l><verse osisID="Jonah.1.2"/>Second line.</l></lg>'
                              "</div>"),
     {"First": "jon.1.1", "Second": "jon.1.2"}),
    # The subscription after the last verse's end cites no verse.
    ("philemon.usx", USX.format("PHM", '<chapter number="1" style="c"/><para style="p"><verse number="25" style="v" '
                                       'sid="PHM 1:25"/>Grace be with you.<verse eid="PHM 1:25"/></para>'
                                       '<para style="s1">Written from Rome.</para>'),
     {"Grace": "phm.1.25", "Written": None}),
    # The paragraph that opens the next book cites no verse of the book before.
    ("books.xml", OSIS.format('<div type="book" osisID="Gen"><chapter osisID="Gen.1"/><p><verse sID="Gen.1.1" '
                              'osisID="Gen.1.1"/>In the beginning.<verse eID="Gen.1.1"/></p></div>'
                              '<div type="book" osisID="Exod"><p>Exodus opens.</p><chapter osisID="Exod.1"/><p>'
                              '<verse osisID="Exod.1.1"/>Now these.</p></div>'),
     {"beginning": "gen.1.1", "Exodus": None, "these": "exo.1.1"}),
    ("books.usfm", "\\id GEN\n\\c 1\n\\p\n\\v 1 In the beginning.\n\\id EXO\n\\p Exodus opens.\n\\c 1\n\\p\n"
                   "\\v 1 Now these.",
     {"beginning": "gen.1.1", "Exodus": None, "these": "exo.1.1"}),
    # Every marker of the USFM reference reads: a page break and a milestone are nothing, a
    # fourth title a title.
    ("pages.usfm", "\\id GEN\n\\mt4 Small title\n\\c 1\n\\ts\\*\n\\p\n\\v 1 Before.\n\\pb\n"
                   "\\v 2 \\qt-s |who=\"God\"\\*After.\\qt-e\\*",
     {"Small": None, "Before": "gen.1.1", "After": "gen.1.2"}),
    # A verse's end closes that verse only: the next verse of the paragraph cites itself.
    ("ruth.usx", USX.format("RUT", '<chapter number="1" style="c"/><para style="p"><verse number="1" style="v" '
                                   'sid="RUT 1:1"/>First verse. <verse eid="RUT 1:1"/><verse number="2" style="v" '
                                   'sid="RUT 1:2"/>Second verse. <verse eid="RUT 1:2"/></para>'),
     {"First": "rut.1.1", "Second": "rut.1.2"}),
    # Verse containers that hold their text on a line of their own.
    ("tyndale.xml", OSIS.format("<div type='book' osisID='Gen'>\n  <chapter osisID='Gen.1'>\n    <verse "
                                "osisID='Gen.1.1'>\nIn the begynnynge.\n</verse>\n    <verse osisID='Gen.1.2'>"
                                "\nThe erth was voyde.\n</verse>\n  </chapter>\n</div>"),
     {"begynnynge": "gen.1.1", "erth": "gen.1.2"}),
    # A note's words are no verse text.
    ("john.usfm", "\\id JHN\n\\c 9\n\\p\n\\v 12 \\f + \\fr 9.12 \\ft BL f.232v\\f*cuoedon him.",
     {"cuoedon": "jhn.9.12", "BL": None}),
    ("obadiah.usx", USX.format("OBA", '<chapter number="1" style="c"/><para style="q1"><verse number="4" style="v" '
                                      'sid="OBA 1:4"/><note caller="b" style="x"><char style="xo">1.4 </char>'
                                      '<char style="xt">Jer 49:16.</char></note>Though thou exalt.<verse '
                                      'eid="OBA 1:4"/></para>'),
     {"Though": "oba.1.4", "Jer": None}),
    # A character marker that opens a line is read where it stands.
    ("titus.usfm", "\\id TIT\n\\c 1\n\\p\n\\v 1 \\w Paul\\w*,\n\\w a\\w* servant.",
     {"Paul": "tit.1.1", "a": "tit.1.1", "servant": "tit.1.1"}),
    # A verse mark without a number ends no chapter.
    ("empty.usfm", "\\id GEN\n\\c 2\n\\p\n\\v \nno verse text\n\\v 1 B.",
     {"no": "gen.2", "B": "gen.2.1"}),
    # Poetry: a line break between lines is nothing, and verse and chapter marks between or
    # inside lines stand where they are.
    ("psalms.xml", OSIS.format('<div type="book" osisID="Ps"><chapter osisID="Ps.1"/><lg><l><verse sID="Ps.1.3" '
                               'osisID="Ps.1.3"/>Fruit.</l><verse eID="Ps.1.3"/><lb type="x-p"/><l><verse '
                               'sID="Ps.1.4" osisID="Ps.1.4"/>Chaff.<verse eID="Ps.1.4"/><chapter eID="Ps.1"/>'
                               '<chapter sID="Ps.2" osisID="Ps.2"/></l><l><verse sID="Ps.2.1" osisID="Ps.2.1"/>'
                               "Why.</l></lg></div>"),
     {"Fruit": "psa.1.3", "Chaff": "psa.1.4", "Why": "psa.2.1"}),
    # Text standing directly in an OSIS division is a paragraph.
    ("intro.xml", OSIS.format('<div type="book" osisID="Gen"><div type="introduction">An <hi type="italic">old'
                              '</hi> book.</div><chapter osisID="Gen.1"/><p><verse osisID="Gen.1.1"/>Words.</p></div>'),
     {"An": None, "old": None, "Words": "gen.1.1"}),
]


@pytest.mark.parametrize("name, text, cites", CITED, ids=[row[0] for row in CITED])
def test_every_word_of_scripture_cites_the_verse_it_stands_in(here, name, text, cites):
    (here / name).write_text(text)
    doc = _tolvo.open(f"lit:{name}?scheme=kjv")
    for word, verse in cites.items():
        assert doc.values(f'//token[::text = "{word}"]::cite') == [verse], word


def test_a_usfm_marker_in_no_standard_list_is_refused_by_name_and_line(here):
    (here / "odd.usfm").write_text("\\id GEN\n\\c 1\n\\p\n\\zfoo x\n")
    with pytest.raises(ValueError) as raised:
        _tolvo.open("lit:odd.usfm")
    assert str(raised.value).endswith("usfm import: unsupported marker \\zfoo on line 4")


DICTIONARY = '#NAME "Words"\n#INDEX_LANGUAGE "English"\n#CONTENTS_LANGUAGE "Russian"\n\nbark\n\t[m1][p]n.[/p] кора[/m]\n\t[m1]лай[/m]\n'
TALE = ('<?xml version="1.0"?><FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0"><description>'
        "<title-info><book-title>Tale</book-title></title-info></description><body><section><title><p>One</p>"
        "</title><p>Once upon a time.</p></section></body></FictionBook>")


@pytest.mark.parametrize("name, target", [
    ("words.dsl", "koine:words.dsl"),
    ("words.dsl", "text:words.dsl"),
    ("words.DSL.dz", "koine:words.DSL.dz"),
    ("words.txt", "koine:words.txt?format=dsl"),
])
def test_a_dsl_dictionary_opens_as_its_entries(here, name, target):
    data = DICTIONARY.encode()
    (here / name).write_bytes(gzip.compress(data) if name.endswith(".dz") else data)
    doc = _tolvo.open(target)
    assert doc.values("//entry::title") == ["bark"]
    assert doc.values("//paragraph::text") == ["Words", "n.", "кора", "лай"]


# Lingvo writes UTF-16 with or without a byte-order mark; `encoding=` names any other.
@pytest.mark.parametrize("data, target", [
    (DICTIONARY.encode("utf-16-le"), "koine:words.dsl"),
    (DICTIONARY.encode("utf-16-be"), "koine:words.dsl"),
    (DICTIONARY.encode("utf-16-le"), "text:words.dsl"),
    (DICTIONARY.encode("utf-16-le"), "koine:words.dsl?encoding=utf-16le"),
    (DICTIONARY.encode("koi8-r"), "koine:words.dsl?encoding=koi8-r"),
    (DICTIONARY.encode("koi8-r"), "text:words.dsl?encoding=koi8-r"),
])
def test_a_dsl_dictionary_in_other_encodings(here, data, target):
    (here / "words.dsl").write_bytes(data)
    doc = _tolvo.open(target)
    assert doc.values("//entry::title") == ["bark"]
    assert doc.values("//paragraph::text") == ["Words", "n.", "кора", "лай"]


@pytest.mark.parametrize("text, query, answer", [
    # An empty-element tag is its own end tag, wherever it stands.
    ('<article xmlns="http://docbook.org/ns/docbook"><info/><para>Hi</para></article>', "/paragraph::text", ["Hi"]),
    ('<article xmlns="http://docbook.org/ns/docbook"><section><title>T</title><info/><para>Hi</para></section>'
     '</article>', "/section/paragraph::text", ["Hi"]),
    ('<article xmlns="http://docbook.org/ns/docbook"><para>See <link xlink:href="https://x.org"/> and '
     '<footnoteref linkend="n"/>.</para></article>', "/paragraph::text", ["See https://x.org and ."]),
])
def test_docbook_empty_element_tags(here, text, query, answer):
    (here / "doc.docbook").write_text(text)
    assert _tolvo.open("koine:doc.docbook").values(query) == answer


# A DocBook 4 HOWTO declares its entities in an internal subset that white space parts from
# the closing ">", as XML allows; what the reader cannot take it refuses under its own name.
HOWTO = ('<?xml version="1.0"?>\n<!DOCTYPE article PUBLIC "-//OASIS//DTD DocBook XML V4.2//EN" '
         '"http://www.oasis-open.org/docbook/xml/4.2/docbookx.dtd" [\n<!ENTITY version "0.01">\n] >\n'
         "<article><title>Mini HOWTO</title><para>Read me.</para></article>\n")


# An internal subset's comments, processing instructions and quoted entity values may hold "]>".
SUBSETS = [
    "\n<!ENTITY version \"0.01\">\n] >",
    "\n<!-- the list ends with ]> -->\n<!ENTITY version \"0.01\">\n]>",
    "\n<?build keep ]> here?>\n]>",
    "\n<!ENTITY close \"]>\">\n<!ENTITY other '\"]>'>\n]>",
]


@pytest.mark.parametrize("subset", SUBSETS)
@pytest.mark.parametrize("target", ["koine:howto.xml", "koine:howto.xml?format=docbook", "text:howto.xml"])
def test_a_doctype_internal_subset_is_read_by_its_grammar(here, target, subset):
    (here / "howto.xml").write_text(HOWTO.replace("\n<!ENTITY version \"0.01\">\n] >", subset))
    assert _tolvo.open(target).values("//paragraph::text") == ["Mini HOWTO", "Read me."]


def test_a_docbook_file_the_tokenizer_refuses_names_the_docbook_reader(here):
    (here / "howto.xml").write_text(HOWTO.replace("] >", "] x"))
    assert refused("koine:howto.xml?format=docbook") == (
        "importing howto.xml through vemra as docbook: missing or unreadable resource: docbook import: "
        "unterminated declaration")


@pytest.mark.parametrize("target", ["koine:tale.fb2", "text:tale.fb2", "corpus:tale.fb2", "lit:tale.fb2"])
def test_a_fictionbook_opens_with_its_sections(here, target):
    (here / "tale.fb2").write_text(TALE)
    doc = _tolvo.open(target)
    assert doc.values("/section::title") == ["One"]
    assert doc.values("//paragraph::text") == ["Tale", "Once upon a time."]


# Words a corpus gives, touching each other, are tokens each with their analyses.
@pytest.mark.parametrize("name, text, lemmas", [
    ("rnc.xml", "<html><body><p><se><w><ana lex='a' gr='S'/>a</w><w><ana lex='b' gr='S'/>b</w></se></p></body></html>",
     ["a", "b"]),
    ("opencorpora.xml", '<annotation version="0.12"><text id="1"><paragraphs><paragraph id="1"><sentence id="1">'
                        '<tokens><token id="1" text="x"><tfr><v><l t="x"/></v></tfr></token><token id="2" text="y">'
                        '<tfr><v><l t="y"/></v></tfr></token></tokens></sentence></paragraph></paragraphs></text>'
                        "</annotation>",
     ["x", "y"]),
])
def test_touching_words_of_a_corpus_are_tokens_each(here, name, text, lemmas):
    (here / name).write_text(text)
    assert _tolvo.open(f"lit:{name}").values("//token::lemma") == lemmas


# A word the corpus gives without analyses is a token of its own all the same.
@pytest.mark.parametrize("name, text, tokens", [
    ("rnc.xml?format=rnc", "<html><body><p><se><w>a</w><w>b</w></se></p></body></html>", ["a", "b"]),
    ("opencorpora.xml", '<annotation version="0.12"><text id="1"><paragraphs><paragraph id="1"><sentence id="1">'
                        '<tokens><token id="1" text="x"/><token id="2" text="y"/></tokens></sentence></paragraph>'
                        "</paragraphs></text></annotation>", ["x", "y"]),
])
def test_words_without_analyses_are_tokens_each(here, name, text, tokens):
    (here / name.split("?")[0]).write_text(text)
    assert _tolvo.open(f"lit:{name}").values("//token::text") == tokens


# The white space just inside an element is part of the text around it.
@pytest.mark.parametrize("paragraph, text", [
    ("<p><emphasis>Белозерской. — </emphasis>Вопрос</p>", "Белозерской. — Вопрос"),
    ("<p>Один<strong> два</strong> три</p>", "Один два три"),
])
def test_a_fictionbook_keeps_the_white_space_at_the_edges_of_an_element(here, paragraph, text):
    (here / "tale.fb2").write_text(TALE.replace("<p>Once upon a time.</p>", paragraph))
    assert _tolvo.open("koine:tale.fb2").values("/section/paragraph::text") == [text]


ARTICLES = {
    "page.html": ('<html><head><title>Page</title></head><body><h1>Intro</h1><p>First <em>words</em>.</p>'
                  '<ol><li value="5">five</li><li>six</li></ol></body></html>'),
    "paper.xml": ('<!DOCTYPE article PUBLIC "-//NLM//DTD JATS (Z39.96) Journal Publishing DTD v1.2//EN" '
                  '"JATS-journalpublishing1.dtd"><article><front><article-meta><title-group><article-title>Study'
                  "</article-title></title-group></article-meta></front><body><sec><title>Intro</title>"
                  "<p>First words.</p></sec></body></article>"),
    "book.xml": ('<article xmlns="http://docbook.org/ns/docbook"><title>Doc</title><section><title>Intro</title>'
                 "<para>First words.</para></section></article>"),
}


# Articles in HTML, JATS and DocBook open with their sections; a list item
# numbered out of its count still opens, its number left to the reader.
@pytest.mark.parametrize("name", sorted(ARTICLES))
def test_an_article_opens_with_its_sections(here, name):
    (here / name).write_text(ARTICLES[name])
    doc = _tolvo.open(f"koine:{name}")
    assert doc.values("/section::title") == ["Intro"]
    assert "First words." in doc.values("//paragraph::text")


# A row wider than its header, as results pages write a remark across the
# columns and one cell more: the table widens, the extra column untitled.
RAGGED_TABLE = ("<html><body><h1>Results</h1><table><thead><tr><th>Name</th><th>Score</th><th>Rank</th></tr></thead>"
                "<tbody><tr><td>Ann</td><td>9</td><td>1</td></tr>"
                '<tr><td colspan="3">Withdrawn after round one</td><td>see note</td></tr></tbody></table></body></html>')


@pytest.mark.parametrize("query, answer", [
    ("//*<row>/*/*<cell>::body", ["Ann", "9", "1", "Withdrawn after round one", "see note"]),
    ("//*<row>/*/*<cell>::title", ["Name", "Score", "Rank", "Name", None]),
])
def test_a_table_row_wider_than_its_header_widens_the_table(here, query, answer):
    (here / "results.html").write_text(RAGGED_TABLE)
    assert _tolvo.open("koine:results.html").values(query) == answer


def test_a_word_document_opens_through_the_koine_route(here):
    with zipfile.ZipFile(here / "w.docx", "w") as package:
        package.writestr("[Content_Types].xml", '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/'
                         'package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/>'
                         '<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-'
                         'officedocument.wordprocessingml.document.main+xml"/></Types>')
        package.writestr("_rels/.rels", '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/'
                         'package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/'
                         'officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>'
                         "</Relationships>")
        package.writestr("word/document.xml", '<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats'
                         '.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>Hello Word.</w:t></w:r></w:p>'
                         "</w:body></w:document>")
    assert _tolvo.open("koine:w.docx").values("//paragraph::text") == ["Hello Word."]
