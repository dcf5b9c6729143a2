"""Reference lists and in-text citations read under `references=`: entries become bib
blocks keyed by number or author and year, citations cit blocks that resolve to them."""

import pytest

import _tolvo

DASH = "\u2014"

GOST_PAPER = """Как показано в [1] и [2, с. 5], а также (Петров, 2015: 12), задача решена [9].

Список литературы

[1] Иванов И. И. Название книги. М. : Наука, 2010. 200 с.

[2] Петров П. П. Статья // Вестник науки. – 2015. – Т. 3, № 2. – С. 10-20.
"""

BOOKS = ["Author, Anne. Book of Days. Chicago: Example Press, 2010.",
         "Writer, Will. Other Book. New York: House, 2001.",
         "[12] Roe, Rita. Third Book. Boston: Beacon, 1999."]


@pytest.fixture
def files(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    return tmp_path


def open_text(files, name, text, standard):
    (files / name).write_text(text)
    return _tolvo.open(f"text:{name}?references={standard}")


def test_numbered_and_author_year_citations_resolve_to_their_entries(files):
    doc = open_text(files, "paper.txt", GOST_PAPER, "gost")
    assert doc.nodes("/bib") == ["/bib[1]", "/bib[2]"]
    assert doc.values("/bib::onym") == ["1", "2"]
    assert doc.values("/bib[2]::journal") == ["Вестник науки"]
    # Field aliases answer on entries too.
    assert doc.values("/bib::auctor") == ["Иванов И. И.", "Петров П. П."]
    assert doc.values("/bib[1]::") == ["[1] Иванов И. И. Название книги. М. : Наука, 2010. 200 с."]
    assert doc.values("/paragraph[1]/cit::target") == ["1", "2", "2", "9"]
    assert doc.values("/paragraph[1]/cit::locator") == [None, "с. 5", "12", None]
    assert doc.nodes("/paragraph[1]/cit[3]-->") == ["/bib[2]"]
    assert doc.values("/paragraph[1]/cit[1]-->::title") == ["Название книги"]
    # A number no entry carries still makes a citation, which dangles.
    assert doc.values("/paragraph[1]/cit::::resolved") == [True, True, True, False]


def test_corpus_option_links_citations_before_segmenting(files):
    (files / "paper.txt").write_text(GOST_PAPER)
    doc = _tolvo.open("corpus:paper.txt?references=gost")
    assert doc.nodes("//cit[1]-->") == ["/bib[1]"]
    assert doc.values("/bib::onym") == ["1", "2"]
    assert doc.values("/paragraph[1]/sentence::") == [
        "Как показано в [1] и [2, с. 5], а также (Петров, 2015: 12), задача решена [9]."]


@pytest.mark.parametrize("target, message", [
    ("corpus:paper.txt?references=apa", f"references=apa {DASH} references= takes gost, gb7714, cmos, ams"),
    ("text:paper.txt?references=GOST", f"references=GOST {DASH} references= takes gost, gb7714, cmos, ams"),
    ("corpus:paper.txt?refs=gost", 'unknown corpus option "refs=gost"'),
])
def test_unknown_standards_are_refused(files, target, message):
    (files / "paper.txt").write_text(GOST_PAPER)
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    assert str(raised.value).startswith(message)


def test_list_numbers_labels_and_author_year_keys(files):
    text = ("Body cites [5] and [6] and [12]; (Roe, 1999) and (Anon, 1999).\n\n"
            + "".join(f"{n}. {b}\n" for n, b in zip((5, 6, 7), BOOKS))
            + "\nRoe, Rita. Unnumbered Book. Boston: Beacon, 2004.\n\n"
            '"Title Only." Boston: Beacon, 2005.\n')
    doc = open_text(files, "refs.md", text, "cmos")
    # A list starting at 5 keys its items 5, 6; a leading [12] wins over the list number;
    # unnumbered entries are keyed by author and year, or by the year alone.
    assert doc.values("//bib::onym") == ["5", "6", "12", "Roe2004", "2005"]
    assert doc.values("/paragraph/cit::target") == ["5", "6", "12", "12"]
    assert doc.nodes("/paragraph/cit[4]-->") == ["/ordered-list/bib[3]"]


def test_author_year_citation_goes_to_the_earlier_of_two_entries(files):
    text = ("See (Writer, 2001).\n\n"
            "Writer, Will. Other Book. New York: House, 2001.\n\n"
            "Writer, Will. Second Book. New York: House, 2001.\n")
    doc = open_text(files, "two.txt", text, "cmos")
    assert doc.values("/bib::onym") == ["Writer2001", "Writer2001"]
    assert doc.nodes("/paragraph/cit-->") == ["/bib[1]"]


def test_each_citation_is_found_once_in_nested_blocks(files):
    text = ("Body cites [1].\n\n"
            "- A loose item cites [1] here.\n\n"
            "  Second paragraph of the item.\n\n"
            "Text with a note.[^n]\n\n"
            "[^n]: The note cites [1] too.\n\n"
            "1. Author, Anne. Book of Days. Chicago: Example Press, 2010.\n")
    doc = open_text(files, "nested.md", text, "cmos")
    assert doc.nodes("//cit") == ["/paragraph[1]/cit", "/unordered-list/unordered-item/paragraph[1]/cit",
                                  "/footnote/paragraph/cit"]
    assert doc.nodes("//bib") == ["/ordered-list/bib"]
    assert len(doc.nodes("/ordered-list/bib<--")) == 3


def test_an_entry_does_not_cite_itself(files):
    text = ("Body cites [3].\n\n"
            "- [3] Author, Anne. Book of Days. Chicago: Example Press, 2010.\n\n"
            "- [4] Writer, Will. Other Book. New York: House, 2001.\n")
    doc = open_text(files, "loose.md", text, "cmos")
    assert doc.values("//bib::onym") == ["3", "4"]
    assert doc.nodes("//cit") == ["/paragraph/cit"]


@pytest.mark.parametrize("text", [
    # Too few letters to be an entry, and a document without entries gets no citations.
    "Cited [1].\n\n[1] Ab, C. Xy. 2001.\n",
    "Cited [1] and [2].\n\nNo reference list follows here.\n",
])
def test_no_entries_means_no_citations(files, text):
    doc = open_text(files, "none.txt", text, "cmos")
    assert doc.nodes("//bib") == []
    assert doc.nodes("//cit") == []


def test_a_note_paragraph_is_never_an_entry(files):
    text = ("Text.[^n]\n\n"
            "[^n]: Author, Anne. Book of Days. Chicago: Example Press, 2010.\n")
    doc = open_text(files, "note.md", text, "cmos")
    assert doc.nodes("//bib") == []


def test_a_list_mark_in_a_paragraph_is_its_key(files):
    text = ("See [12] and [3].\n\n"
            "12) Author, Anne. Book of Days. Chicago: Example Press, 2010.\n\n"
            "3. Writer, Will. Other Book. New York: House, 2001.\n")
    doc = open_text(files, "marks.txt", text, "cmos")
    assert doc.values("/bib::onym") == ["12", "3"]
    assert doc.nodes("/paragraph/cit-->") == ["/bib[1]", "/bib[2]"]
