# The text of real-world font forms read as pdftotext (poppler-utils) reads
# it: documents set by pdflatex in Type 1 fonts without ToUnicode maps (or
# with the ones pdfTeX writes), and hand-written files for the WinAnsi,
# ToUnicode range, replacement-text and Type 3 forms. Every line of ours
# holds the words of a line of pdftotext's, in the same order, and the other
# way round; where the page is one column, the lines also come in the same
# order. pdftotext joins a word hyphenated at a line end, which we keep as
# it stands, so a line ending in a hyphen is compared joined as well.
import re
import shutil
import subprocess
import unicodedata

import pytest

import _tolvo
import pdf_fixtures
from pdf_fixtures import HAND_WRITTEN, LATEX_DOCUMENTS, PDFLATEX, words
from pdf_text_kit import text_pdf

PDFTOTEXT = shutil.which("pdftotext")


@pytest.fixture(scope="module")
def folder(tmp_path_factory):
    return tmp_path_factory.mktemp("peer")


def made(folder, name):
    if name in LATEX_DOCUMENTS:
        assert PDFLATEX is not None, "pdflatex is needed (scripts/install-deps.sh installs texlive-latex-base)"
        return pdf_fixtures.pdflatex(folder, name)
    return pdf_fixtures.hand_written(folder, name)


def line_words(text):
    return tuple(unicodedata.normalize("NFC", text).split())


def ours_by_page(path):
    doc = _tolvo.open("text:" + str(path))
    pages = {}
    for text, page in zip(doc.values("//line::text"), doc.values("//line::::page")):
        if line_words(text):
            pages.setdefault(page, []).append(line_words(text))
    return pages


def peer_by_page(path):
    assert PDFTOTEXT is not None, "pdftotext is missing: install poppler-utils (scripts/install-deps.sh)"
    out = subprocess.run([PDFTOTEXT, str(path), "-"], check=True, capture_output=True).stdout.decode()
    pages = {}
    for number, page in enumerate(out.split("\f"), 1):
        found = [line_words(line) for line in page.split("\n") if line_words(line)]
        if found:
            pages[number] = found
    return pages


def hyphenated(line):
    return re.fullmatch(r".*\w-", line[-1]) is not None


def joined(line, after):
    return line[:-1] + (line[-1][:-1] + after[0],) + after[1:]


def chains(lines):
    """Each line as it stands, and each run of lines joined at the hyphens
    that end all but its last, with the indexes of the lines it holds."""
    for start, line in enumerate(lines):
        yield line, range(start, start + 1)
        end = start + 1
        while hyphenated(line) and end < len(lines):
            line = joined(line, lines[end])
            end += 1
            yield line, range(start, end)


def dehyphenated(lines):
    out = []
    for line in lines:
        if out and hyphenated(out[-1]):
            out[-1] = joined(out[-1], line)
        else:
            out.append(line)
    return out


ONE_COLUMN = ["win_ansi", "bfrange_array", "actual_text", "accent_pieces", "type3", "t1_accents", "ot1_accents", "ot1_mapped",
              "one_column"]


@pytest.mark.parametrize("name", ONE_COLUMN + ["two_columns"])
def test_every_line_reads_as_pdftotext_reads_it(folder, name):
    path = made(folder, name)
    ours = ours_by_page(path)
    peer = peer_by_page(path)
    assert sorted(ours) == sorted(peer)
    for page in ours:
        peer_lines = set(peer[page])
        ours_forms = {form for form, _ in chains(ours[page])}
        assert [line for line in peer[page] if line not in ours_forms] == []
        found = {k for form, held in chains(ours[page]) if form in peer_lines for k in held}
        assert [line for k, line in enumerate(ours[page]) if k not in found] == []
        if name in ONE_COLUMN:
            assert dehyphenated(ours[page]) == peer[page]


def test_two_columns_read_column_by_column_under_the_title(folder):
    assert PDFLATEX is not None, "pdflatex is needed (scripts/install-deps.sh installs texlive-latex-base)"
    path = pdf_fixtures.pdflatex(folder, "two_columns")
    doc = _tolvo.open("text:" + str(path))
    lines = [line_words(t) for t in doc.values("//line::text")]
    assert lines.count(("1",)) == 1
    lines.remove(("1",))
    text = [word for line in dehyphenated(lines) for word in line]
    # The source's words in order, the page number standing after the
    # first page's columns.
    source = "A Paper Across Both Columns Some Writer ".split()
    for k in range(1, 5):
        source += words(150, k).split() + ("Part %d" % k).split() + words(150, 20 + k).split()
    assert text == source
    # Each part's section starts at its heading, in whichever column.
    assert doc.values("//section::lemma") == ["Part 1", "Part 2", "Part 3", "Part 4"]
    assert [lines[0] for lines in (doc.values("/section[%d]/line::text" % k) for k in range(1, 5))] == \
        ["Part 1", "Part 2", "Part 3", "Part 4"]
    assert len({round(x) for x in doc.values("/section[*]/line[1]::::x")}) == 2


@pytest.mark.parametrize("name, text", [
    ("win_ansi", "café naïve Einführung\n“quoted” ‘single’ – —\n© € ½ ß"),
    ("bfrange_array", "Hi! find\nété"),
    ("actual_text", "The sum ∑ is over n terms."),
    ("type3", "Type gyllh"),
])
def test_the_hand_written_forms_read_their_words(folder, name, text):
    # What they must say, beyond agreeing with pdftotext.
    assert _tolvo.open("text:" + str(made(folder, name))).value("::text") == text


def standard_font(name, encoding=b""):
    return b"<< /Type /Font /Subtype /Type1 /BaseFont /" + name + encoding + b" >>"


def two_columns():
    """Four rows in each of two columns, the right-hand one shown first."""
    body = b""
    for k in range(4):
        body += b"BT /F1 10 Tf 300 %d Td (right column row %d ends here.) Tj ET\n" % (700 - 12 * k, k)
    for k in range(4):
        body += b"BT /F1 10 Tf 72 %d Td (left column row %d goes on.) Tj ET\n" % (700 - 12 * k, k)
    return body


@pytest.mark.parametrize("font, content", [
    # The symbol fonts without /Encoding read through their built-in encodings.
    (standard_font(b"Symbol"), b"BT /F1 12 Tf 72 700 Td (abg p S) Tj 0 -14 Td [(a) -250 (=) -250 (2) 40 (pr)] TJ ET"),
    (standard_font(b"Symbol", b" /Encoding << /Differences [65 /alpha] >>"), b"BT /F1 12 Tf 72 700 Td (Aab W) Tj ET"),
    (standard_font(b"ZapfDingbats"), b"BT /F1 12 Tf 72 700 Td (34) Tj 30 0 Td (Hn) Tj 0 -14 Td (\\241\\242 \\300\\301) Tj ET"),
    # Standard fonts without /Widths have their own, so the gutter is found.
    (standard_font(b"Helvetica"), two_columns()),
    (standard_font(b"Times-Bold"), two_columns()),
    (standard_font(b"Courier-Oblique"), two_columns()),
    (standard_font(b"Arial,BoldItalic"), two_columns()),
], ids=["symbol", "symbol-differences", "zapf-dingbats", "helvetica-columns", "times-columns", "courier-columns",
        "arial-columns"])
def test_standard_fonts_read_as_pdftotext_reads_them(tmp_path, font, content):
    path = tmp_path / "standard.pdf"
    path.write_bytes(text_pdf([content], font=font))
    ours = ours_by_page(path)
    assert ours == peer_by_page(path)
    assert "\ufffd" not in str(ours)
