"""A Word or PDF document whose read runs out of memory part-way is left as it was: every later
query answers as a fresh document's."""
import pytest

import _tolvo
import officegen as g
from conftest import FIXTURES
from failure_kit import (each_failed_read_leaves_a_fresh_document, failed_reads_one_after_another_leave_it_whole,
                          failing_each_allocation, needs_injection, probe_answers)
from pdf_text_kit import packed_pdf, pdf_file, stream, text_pdf, type0

pytestmark = needs_injection

PDF_OBJECTS = str(FIXTURES / "pdf" / "objects.pdf")

BODY = (g.styled("Heading1", "First part") + g.para("One paragraph of the first part.")
        + g.styled("Heading1", "Second part") + g.para("Another paragraph, ")
        + g.para("and a third one with more words in it."))
STYLES = g.styles_xml([g.style("Heading1", outline=0)])


def docx(folder):
    path = folder / "d.docx"
    path.write_bytes(g.docx(BODY, styles=STYLES))
    return path


def pdf(folder):
    path = folder / "t.pdf"
    path.write_bytes(text_pdf([b"BT /F1 12 Tf 72 700 Td (A line of text on the page.) Tj ET",
                               b"BT /F1 12 Tf 72 700 Td (The second page says more.) Tj ET"]))
    return path


def utf16(text):
    return text.encode("utf-16-be").hex().upper().encode()


WORDS = ["Hello", " world", "Page two", "Drawn by a form"]
WORD_MAP = (b"begincmap\n1 begincodespacerange <0000> <FFFF> endcodespacerange\n%d beginbfchar\n" % len(WORDS)
            + b"".join(b"<%04X> <%s>\n" % (k + 1, utf16(w)) for k, w in enumerate(WORDS)) + b"endbfchar\nendcmap")
WORD_PAGE = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
             b"/XObject << /X1 11 0 R >> >> /Contents %d 0 R >>")
# Compressed content through a composite font's own character map, a form drawn by a page and an
# outline: every stream the text reader decodes.
WORD_OBJECTS = [
    b"<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R >>",
    b"<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
    type0(b"/ToUnicode 8 0 R"),
    WORD_PAGE % 5,
    stream(b"BT /F1 12 Tf 72 700 Td <00010002> Tj ET /X1 Do", compress=True),
    WORD_PAGE % 7,
    stream(b"BT /F1 12 Tf 72 700 Td <0003> Tj ET", compress=True),
    stream(WORD_MAP, compress=True),
    b"<< /Type /Outlines /First 10 0 R /Last 10 0 R /Count 1 >>",
    b"<< /Title (Second part) /Parent 9 0 R /Dest [6 0 R /XYZ 0 792 0] >>",
    stream(b"BT /F1 12 Tf 72 600 Td <0004> Tj ET", compress=True,
           extra=b" /Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >>"),
]


def word_pdf(folder):
    path = folder / "words.pdf"
    path.write_bytes(pdf_file(WORD_OBJECTS))
    return path


def packed_word_pdf(folder):
    """The same objects, all but the streams kept in a compressed object stream."""
    path = folder / "packed.pdf"
    path.write_bytes(packed_pdf(WORD_OBJECTS))
    return path


OFD = 'xmlns:ofd="http://www.ofdspec.org/2016"'


def ofd_page(*rows):
    shown = "".join(f'<ofd:TextObject ID="{k + 10}" Boundary="10 {y} 80 5" Size="4"><ofd:TextCode X="0" Y="4">'
                    f"{text}</ofd:TextCode></ofd:TextObject>" for k, (y, text) in enumerate(rows))
    return f"<ofd:Page {OFD}><ofd:Content><ofd:Layer>{shown}</ofd:Layer></ofd:Content></ofd:Page>"


def ofd(folder):
    """Two pages of lines under an outline of two levels."""
    outline = ('<ofd:OutlineElem Title="First part"><ofd:Actions><ofd:Action><ofd:Goto><ofd:Dest Type="XYZ" '
               'PageID="1" Top="15"/></ofd:Goto></ofd:Action></ofd:Actions><ofd:OutlineElem Title="Deeper">'
               '<ofd:Actions><ofd:Action><ofd:Goto><ofd:Dest Type="XYZ" PageID="2"/></ofd:Goto></ofd:Action>'
               "</ofd:Actions></ofd:OutlineElem></ofd:OutlineElem>")
    members = [
        ("OFD.xml", f'<ofd:OFD {OFD} DocType="OFD" Version="1.0"><ofd:DocBody><ofd:DocInfo><ofd:Title>A title'
                    "</ofd:Title></ofd:DocInfo><ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot></ofd:DocBody></ofd:OFD>"),
        ("Doc_0/Document.xml", f"<ofd:Document {OFD}><ofd:CommonData><ofd:PageArea><ofd:PhysicalBox>0 0 210 297"
                               '</ofd:PhysicalBox></ofd:PageArea></ofd:CommonData><ofd:Pages><ofd:Page ID="1" '
                               'BaseLoc="Pages/Page_0/Content.xml"/><ofd:Page ID="2" BaseLoc="Pages/Page_1/Content.xml"/>'
                               f"</ofd:Pages><ofd:Outlines>{outline}</ofd:Outlines></ofd:Document>"),
        ("Doc_0/Pages/Page_0/Content.xml", ofd_page((5, "before the outline"), (20, "in the first part"))),
        ("Doc_0/Pages/Page_1/Content.xml", ofd_page((10, "deeper down"), (30, "and on"))),
    ]
    path = folder / "d.ofd"
    path.write_bytes(g.package(members))
    return path


def unsorted_pdf(folder):
    """Objects whose keys are written out of their sorted order: the file's order is the nodes'."""
    objects = [b"<< /Type /Catalog /Pages 2 0 R /Names << /Z [1] /A [2] >> >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /Resources << /XObject << >> /Font << >> >> /MediaBox [0 0 9 9] "
               b"/Annots [] >>"]
    path = folder / "unsorted.pdf"
    path.write_bytes(pdf_file(objects))
    return path


# Each document, how it is opened, its probes and the roads read with allocations failing.
DOCUMENTS = [
    ("docx as a package", docx, "{}",
     ["/* @| count", "//* @| count", '//"w:t"::', '/word/"document.xml"//"w:p" @| count', '/word/*::'],
     ['//"w:t"::', '/word/"document.xml"/*/*/* @| count', '/word/"styles.xml"//*::', "//* @| count"]),
    ("docx as text", docx, "text:{}",
     ["//* @| count", "//section::title", "//paragraph::text", "/*::text"],
     ["//paragraph::text", "//section::title", "//* @| count"]),
    ("pdf objects", lambda folder: PDF_OBJECTS, "{}",
     ["/objects/* @| count", "/objects/*::id", "/trailer->Root->Pages->Kids::id", "/objects/Page/MediaBox/item::",
      "/objects/object::Title"],
     ["/objects/*::id", "/trailer->Root->Pages->Kids::id", "/objects/Page<-Kids::id", "//* @| count"]),
    ("pdf objects in the file's order", unsorted_pdf, "{}",
     ["/objects/Page/*", "/objects/Page/Resources/*", "/objects/Catalog/*/*", "//* @| count"],
     ["/objects/Page/Resources/*", "//* @| count"]),
    ("pdf text", pdf, "text:{}",
     ["//* @| count", "//*::text", "/*::text"],
     ["//*::text", "//* @| count"]),
    ("pdf text through fonts, forms and an outline", word_pdf, "text:{}",
     ["//* @| count", "//*::text", "//section::lemma", "//line::::page"],
     ["//*::text", "//section::lemma"]),
    ("pdf text in object streams", packed_word_pdf, "text:{}",
     ["//* @| count", "//*::text", "//section::lemma"],
     ["//*::text"]),
    ("pdf objects in object streams", packed_word_pdf, "{}",
     ["/objects/* @| count", "/objects/*::id", "/trailer->Root->Pages->Kids::id", "/objects/Outlines->First::Title",
      "//* @| count"],
     ["/objects/*::id", "/trailer->Root->Outlines->First::Title", "//* @| count"]),
    ("ofd text", ofd, "text:{}",
     ["//* @| count", "//*::text", "//section::lemma", "::title", "//line::::page"],
     ["//*::text", "//section::lemma"]),
]

CASES = [(label, make, opened, probes, road) for label, make, opened, probes, roads in DOCUMENTS for road in roads]


@pytest.mark.parametrize("label, make, opened, probes, road", CASES, ids=[f"{c[0]}: {c[4]}" for c in CASES])
def test_a_read_that_runs_out_of_memory_leaves_the_document_as_it_was(tmp_path, label, make, opened, probes, road):
    target = opened.format(make(tmp_path))
    each_failed_read_leaves_a_fresh_document(lambda: _tolvo.open(target), lambda: _tolvo.open(target), road,
                                             lambda document: probe_answers(document, probes))


@pytest.mark.parametrize("label, make, opened, probes, road", CASES, ids=[f"{c[0]}: {c[4]}" for c in CASES])
def test_reads_that_fail_one_after_another_on_one_document_leave_it_whole(tmp_path, label, make, opened, probes,
                                                                          road):
    target = opened.format(make(tmp_path))
    failed_reads_one_after_another_leave_it_whole(lambda: _tolvo.open(target), _tolvo.open(target), road,
                                                  lambda document: probe_answers(document, probes))


@pytest.mark.parametrize("label, make, opened, probes", [d[:4] for d in DOCUMENTS], ids=[d[0] for d in DOCUMENTS])
def test_an_open_that_runs_out_of_memory_leaves_nothing_another_open_meets(tmp_path, label, make, opened, probes):
    """What the readers keep beyond one document (caches, shared tables) is whole after a failed open."""
    target = opened.format(make(tmp_path))
    fresh = probe_answers(_tolvo.open(target), probes)

    got = []

    def call():
        got[:] = [probe_answers(_tolvo.open(target), probes)]

    def after(n, error):
        # A reader may cope with the failure itself: then it answers as a fresh document does.
        assert error is None and got == [fresh] or isinstance(error, MemoryError), f"allocation {n}: {error!r}"
        assert probe_answers(_tolvo.open(target), probes) == fresh, f"allocation {n}"

    assert failing_each_allocation(call, after) > 0
