# The hidden text of DjVu documents through `open("text:...")`: bookmark
# sections holding the pages they open, each page's text zones, and the
# document's metadata on the root.
import json
import pathlib
import struct
import subprocess
import sys

import pytest

import _tolvo
from djvu_kit import blank_page, bookmarks, djvu_document

LINE_OF_WORDS = '(page 0 0 64 48 (line 1 2 40 10 (word 1 2 20 10 "Hello") (word 22 2 40 10 " world ")))'


def line_page(text, x=1, y=2):
    return '(page 0 0 64 48 (line %d %d 40 10 "%s"))' % (x, y, text)


def open_djvu(path):
    return _tolvo.open("text:" + str(path))


def test_pages_hold_their_zones_without_bookmarks(tmp_path):
    path = djvu_document(tmp_path, pages=3, sizes={2: (80, 40)}, texts={
        1: '(page 0 0 64 48 (column 0 0 64 48 (region 0 0 64 48 (para 2 3 60 40'
           ' (line 2 3 60 10 "First line") (line 2 12 60 20 (word 2 12 30 20 "Second") (word 31 12 60 20 "one")))))'
           ' (line 0 40 64 48 "Foot"))',
        3: LINE_OF_WORDS,
    })
    doc = open_djvu(path)
    assert doc.format == "text"
    assert doc.nodes("/*") == ["/page", "/page", "/page"]
    assert doc.values("/page::::page") == [1, 2, 3]
    assert doc.values("/page::::width") == [64, 80, 64]
    assert doc.values("/page::::height") == [48, 40, 48]
    assert doc.values("/page::::dpi") == [300, 300, 300]
    assert doc.values("/page::::text-layer") == [True, False, True]
    assert doc.nodes("/page[1]//*") == ["/page/column", "/page/column/region", "/page/column/region/paragraph",
                                        "/page/column/region/paragraph/line", "/page/column/region/paragraph/line",
                                        "/page/line"]
    assert doc.values("/page[1]//line::") == ["First line", "Second one", "Foot"]
    assert doc.values("/page[1]/column/region/paragraph::::x") == [2]
    assert doc.values("/page[1]/column/region/paragraph::::y") == [3]
    assert doc.values("/page[1]/column/region/paragraph::::width") == [58]
    assert doc.values("/page[1]/column/region/paragraph::::height") == [37]
    assert doc.values("/page[1]//line::::page") == [1, 1, 1]
    assert doc.values("/page[3]/line::text") == ["Hello world"]
    assert doc.values("/page[2]::") == [None]
    assert doc.values("/page[1]/column::") == ["First line\nSecond one"]
    assert doc.value("::text") == "First line\nSecond one\nFoot\nHello world"
    assert doc.values("^::::n-pages") == [3]
    assert doc.values("^::::text-layer") == [True]
    assert doc.values("/page/line::lemma") == [None, None]


def test_bookmarks_open_sections_at_the_pages_they_name(tmp_path):
    outline = bookmarks(
        ("Later", "#p0007"),
        ("Three", "#3"),
        ("Also three", "#+3"),
        ("Zero", "#0", ("Under zero", "#2")),
        ("Negative", "#-2"),
        ("Beyond", "#99"),
        ("Unknown", "#nowhere"),
    )
    doc = open_djvu(djvu_document(tmp_path, pages=8, outline=outline))
    assert doc.values("//section::lemma") == ["Under zero", "Three", "Also three", "Later"]
    assert doc.values("//section::::level") == [2, 1, 1, 1]
    # Page 1 comes before every bookmark; "Under zero" keeps its level.
    assert doc.nodes("/*") == ["/page", "/section", "/section", "/section", "/section"]
    assert doc.values("/section[1]/page::::page") == [2]
    assert doc.values("/section[2]/page::::page") == []
    assert doc.values("/section[3]/page::::page") == [3, 4, 5, 6]
    assert doc.values("/section[4]/page::::page") == [7, 8]


def test_sections_nest_by_level(tmp_path):
    outline = bookmarks(("Part", "#1", ("Chapter", "#3")), ("Part two", "#5"), ("Deep", "#4"))
    doc = open_djvu(djvu_document(tmp_path, pages=5, outline=outline, texts={3: line_page("in chapter")}))
    assert doc.nodes("//section") == ["/section", "/section/section", "/section", "/section"]
    assert doc.values("/section[1]/page::::page") == [1, 2]
    assert doc.values("/section[1]/section::lemma") == ["Chapter"]
    assert doc.values("/section[1]/section/page::::page") == [3]
    # "Deep", listed last at level 1, opens at page 4 and closes both.
    assert doc.values("/section::lemma") == ["Part", "Deep", "Part two"]
    assert doc.values("/section[2]/page::::page") == [4]
    assert doc.values("/section[3]/page::::page") == [5]
    assert doc.values("/section[1]::") == ["in chapter"]


def test_metadata_is_on_the_root(tmp_path):
    meta = [("zeta", "last one"), ("author", "A. Writer"), ("text", "a key named text"), ("title", "The Title")]
    doc = open_djvu(djvu_document(tmp_path, pages=1, meta=meta, texts={1: line_page("body")}))
    assert doc.value("::title") == "The Title"
    assert doc.value("::author") == "A. Writer"
    assert doc.value("::zeta") == "last one"
    assert doc.value("::text") == "a key named text"
    rendered = json.loads(doc.value("^ | json"))
    assert [key for key in rendered if key != "page"] == ["title", "author", "zeta", "text"]
    assert rendered["zeta"] == "last one"
    assert doc.values("/page::") == ["body"]


def test_names_without_a_directory_or_any_text(tmp_path):
    from djvu_kit import blank_page
    single = blank_page(tmp_path / "single.djv")
    doc = open_djvu(single)
    assert doc.nodes("/*") == ["/page"]
    assert doc.values("/page::::text-layer") == [False]
    assert doc.values("^::::text-layer") == [False]
    assert doc.values("^::") == [None]
    assert doc.values("^::title") == [None]


@pytest.mark.parametrize("name, data, tail", [
    ("x.djvu", b"plain words, not a document", "not a DjVu document: "),
    ("x.DJVU", b"AT&TFORM\x00\x00\x00\x04DJVM", "not a DjVu document: "),
    ("empty.djv", b"", "not a DjVu document: "),
])
def test_refuses_what_is_not_djvu(tmp_path, name, data, tail):
    path = tmp_path / name
    path.write_bytes(data)
    with pytest.raises(ValueError) as raised:
        open_djvu(path)
    assert str(raised.value).startswith("reading %s as DjVu: %s" % (path, tail)), str(raised.value)


def test_a_missing_file_names_the_reading(tmp_path):
    path = tmp_path / "gone.djvu"
    with pytest.raises(ValueError) as raised:
        open_djvu(path)
    assert str(raised.value).startswith("reading %s as DjVu: reading " % path), str(raised.value)


def test_a_cut_document_opens_what_it_holds_or_is_refused(tmp_path):
    whole = djvu_document(tmp_path / "whole", pages=3, texts={k: line_page("page %d" % k) for k in (1, 2, 3)},
                          outline=bookmarks(("One", "#1")))
    data = whole.read_bytes()
    opened = 0
    for cut in range(0, len(data), max(1, len(data) // 40)):
        path = tmp_path / ("cut%d.djvu" % cut)
        path.write_bytes(data[:cut])
        try:
            doc = open_djvu(path)
        except ValueError as error:
            assert "as DjVu: not a DjVu document: " in str(error)
            continue
        opened += 1
        texts = doc.values("//line::")
        assert all(text.startswith("page ") for text in texts)
        assert doc.values("//page::::page") == list(range(1, len(doc.values("//page")) + 1))
    assert opened > 0


def test_plain_name_still_points_to_text(tmp_path):
    path = djvu_document(tmp_path, pages=1)
    with pytest.raises(ValueError, match="a DjVu reads through the text model"):
        _tolvo.open(str(path))


def test_an_indirect_document_reads_no_file_but_the_one_named(tmp_path):
    import shutil
    assert shutil.which("djvmcvt"), "djvmcvt splits the document (scripts/install-deps.sh installs djvulibre-bin)"
    bundled = djvu_document(tmp_path / "b", pages=2, texts={1: line_page("kept apart")})
    folder = tmp_path / "indirect"
    folder.mkdir()
    subprocess.run(["djvmcvt", "-i", str(bundled), str(folder), "index.djvu"], check=True)
    doc = open_djvu(folder / "index.djvu")
    assert doc.values("//page::::page") == [1, 2]
    assert doc.values("//page::::width") == [0, 0]
    assert doc.values("//line") == []


def test_deep_bookmarks_nest_no_deeper_than_255(tmp_path):
    depth = 3000
    outline = "(bookmarks " + '("b" "#1" ' * depth + ")" * depth + ")"
    doc = open_djvu(djvu_document(tmp_path, pages=2, outline=outline))
    assert doc.values("//section::::level")[:3] == [1, 2, 3]
    assert max(doc.values("//section::::level")) == 255
    assert len(doc.values("//section")) == depth
    assert doc.values("//page::::page") == [1, 2]


def test_a_page_of_white_space_has_zones_but_no_text_layer(tmp_path):
    doc = open_djvu(djvu_document(tmp_path, pages=1, texts={1: '(page 0 0 64 48 (line 1 2 40 10 (word 1 2 20 10 "  ")))'}))
    assert doc.values("/page::::text-layer") == [False]
    assert doc.nodes("/page/*") == ["/page/line"]
    assert doc.values("/page/line::") == [""]


def with_chunk(page, name, data):
    """The one-page document `page` with a chunk appended to its form."""
    raw = page.read_bytes()
    assert raw[4:8] == b"FORM"
    chunk = name + struct.pack(">I", len(data)) + data + (b"\0" if len(data) % 2 else b"")
    body = raw[12:] + chunk
    return raw[:8] + struct.pack(">I", len(body)) + body


@pytest.mark.parametrize("data", [
    b"\0\0\0",           # declares no text, no zones
    b"\0\0\0\0",        # and a zone version byte with no zone
    b"\0\0\0\x01",      # and a version byte cut before its zone
])
def test_an_uncompressed_text_chunk_declaring_no_text_reads_as_no_text(tmp_path, data):
    page = blank_page(tmp_path / "p.djvu")
    path = tmp_path / "t.djvu"
    path.write_bytes(with_chunk(page, b"TXTa", data))
    # In a child: the decoder would write through a null pointer if handed
    # the empty text, which must show as this test failing, not as a lost worker.
    script = ("import _tolvo, json, sys; d = _tolvo.open('text:' + sys.argv[1]); "
              "print(json.dumps([d.values('/page::::text-layer'), d.values('/page::')]))")
    done = subprocess.run([sys.executable, "-c", script, str(path)], capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stderr
    assert json.loads(done.stdout) == [[False], [None]]


def test_a_bundle_whose_decoder_never_settles_is_refused(tmp_path):
    # A damaged bundle (its directory garbled, its pages including a file it
    # does not hold) on which the decoder keeps working and posting messages
    # for good; the call must still end when its time is over.
    found = pathlib.Path(__file__).resolve().parents[2] / "fuzz" / "regressions" / "djvu" / "includes-without-end"
    script = ("import _tolvo, sys\n"
              "try:\n    _tolvo.open('text:' + sys.argv[1])\n"
              "except ValueError as error:\n    print(error)\n")
    path = tmp_path / "bundle.djvu"
    path.write_bytes(found.read_bytes())
    done = subprocess.run([sys.executable, "-c", script, str(path)], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert "as DjVu: not a DjVu document: " in done.stdout
