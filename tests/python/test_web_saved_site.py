"""Folders and archives of saved HTML pages opened as a website held in memory through `web:`."""

import os
import zipfile

import pytest

import _tolvo

BASE = "https://ex.org/docs/"


def page(head="", body=""):
    return f"<html><head>{head}</head><body>{body}</body></html>"


SITE = {
    "index.html": page("<title>Home</title><meta property='article:section' content='Release Notes'>",
                       "<nav><a href='b.html'>n</a></nav><a href='docs/intro.html'>Intro</a>"
                       "<a href='missing.html'>gone</a><a href='https://o.org/'>out</a>"),
    "docs/intro.html": page("<title>Intro</title><meta property='article:section' content='Release Notes'>"
                            "<meta name='keywords' content='start'>",
                            "<a href='../index.html'>home</a><a href='../index.html#x'>again</a>"),
    "PAGE.HTM": page("<title>Loud</title>", "<a href='index.html'>home</a>"),
    "notes.txt": "<p>not a page",
    ".git/config.html": page("<title>hidden</title>"),
}


def write_site(root, files):
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(text if isinstance(text, bytes) else text.encode())
    return root


def refusal(target):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    return str(raised.value)


def check_site(doc):
    pages = "/sites/ex.org/pages"
    assert doc.nodes("/sites/*") == ["/sites/ex.org"]
    assert doc.nodes(pages + "/*") == [pages + "/PAGE.HTM", pages + "/docs", pages + "/index.html"]
    assert doc.nodes(pages + "/docs/*") == [pages + "/docs/intro.html"]
    assert doc.values(pages + "/index.html::url") == [BASE + "index.html"]
    assert doc.values(pages + "/index.html::redlinks") == [1]
    assert doc.values(pages + "/index.html::out_degree") == [1]
    assert doc.values(pages + "/index.html::in_degree") == [2]
    assert doc.values(pages + "/docs/intro.html::mutual_degree") == [1]
    ranks = doc.values(pages + "/*::pagerank") + doc.values(pages + "/docs/*::pagerank")
    assert abs(sum(r for r in ranks if r) - 1.0) < 1e-12
    assert doc.nodes(pages + "/index.html<-link") == [pages + "/PAGE.HTM", pages + "/docs/intro.html"]
    assert doc.nodes("/sites/ex.org/categories/*") == ["/sites/ex.org/categories/Release Notes"]
    assert doc.values("/sites/ex.org/categories/*::path") == ["Release-Notes"]
    assert doc.nodes("/sites/ex.org/categories/*<-page") == [pages + "/docs/intro.html", pages + "/index.html"]
    assert doc.nodes("/sites/ex.org/tags/*") == ["/sites/ex.org/tags/start"]


def test_a_folder_of_saved_pages(tmp_path):
    root = write_site(tmp_path / "site", SITE)
    doc = _tolvo.open(f"web:{root}?base={BASE}")
    check_site(doc)
    assert doc.values("/sites/ex.org::snapshot") == [str(int(os.stat(root).st_mtime))]


def test_the_same_site_as_a_zip_has_no_snapshot(tmp_path):
    archive = tmp_path / "site.zip"
    with zipfile.ZipFile(archive, "w") as z:
        for name, text in SITE.items():
            if not name.startswith(".") and name != "notes.txt":
                z.writestr(name, text)
        z.writestr("logo.png", b"\x89PNG\xff\xfe\x00")
    doc = _tolvo.open(f"web:{archive}?base={BASE}")
    check_site(doc)
    assert doc.values("/sites/ex.org::snapshot") == [None]
    bad = tmp_path / "bad" / "site.zip"
    bad.parent.mkdir()
    with zipfile.ZipFile(bad, "w") as z:
        z.writestr("p.html", b"<p>\xe0\xff\xfe")
    for options in ("", f"?base={BASE}"):
        assert refusal(f"web:{bad}{options}") == (f"reading {bad} as a site: archive: p.html is not valid UTF-8 and "
                                                  "declares no encoding; say it with ?encoding=LABEL")


def test_an_archive_is_known_by_its_content(tmp_path):
    archive = tmp_path / "pages.bin"
    with zipfile.ZipFile(archive, "w") as z:
        for name, text in SITE.items():
            if not name.startswith(".") and name != "notes.txt":
                z.writestr(name, text)
    check_site(_tolvo.open(f"web:{archive}?base={BASE}"))


@pytest.mark.parametrize("name", ["nosuch", "notes.txt", "site.DB"])
def test_what_is_no_site_is_named_without_its_options(tmp_path, name):
    (tmp_path / "notes.txt").write_text("<p>a page, but not a site")
    (tmp_path / "site.DB").write_bytes(b"")
    assert refusal(f"web:{tmp_path}/{name}?base={BASE}&encoding=utf-8") == (
        f"web: takes a directory of pages, an archive of them, or a site.db store, not {tmp_path}/{name}")


@pytest.mark.parametrize("options", ["", f"?base={BASE}"])
def test_a_page_in_another_encoding(tmp_path, options):
    root = write_site(tmp_path / "site", {"ru.html": page("<title>x</title>", "Привет").encode("windows-1251")})
    message = refusal(f"web:{root}{options}")
    assert message.startswith(f"reading {root} as a site: {root}/ru.html: ")
    assert "UTF-8" in message
    doc = _tolvo.open(f"web:{root}?encoding=windows-1251&base={BASE}")
    assert doc.values("/sites/ex.org/pages/ru.html::") == ["Привет"]


def test_an_empty_folder_is_a_site_without_pages(tmp_path):
    root = tmp_path / "empty"
    root.mkdir()
    doc = _tolvo.open(f"web:{root}")
    assert doc.nodes("/sites/*") == ["/sites/localhost"]
    assert doc.nodes("/sites/localhost/pages/*") == []
    assert doc.values("/sites/localhost::snapshot") != [None]


def test_the_base_is_found_from_a_declared_address(tmp_path):
    root = write_site(tmp_path / "site", {
        "guide/intro.html": page("<link rel=canonical href='https://EX.org/site/guide/intro.html?x#y'>"),
        "guide/next.html": page(),
    })
    doc = _tolvo.open(f"web:{root}")
    assert doc.values("/sites/ex.org::url") == ["https://ex.org/site/"]
    assert doc.values("/sites/ex.org/pages/guide/next.html::url") == ["https://ex.org/site/guide/next.html"]


def test_hostile_folders_end(tmp_path):
    root = tmp_path / "loop"
    (root / "a").mkdir(parents=True)
    (root / "a" / "p.html").write_text(page())
    os.symlink(root, root / "a" / "back")
    doc = _tolvo.open(f"web:{root}")
    assert doc.nodes("/sites/localhost/pages/a/*") == ["/sites/localhost/pages/a/p.html"]
    deep = tmp_path / "deep"
    deep.mkdir()
    here = os.getcwd()
    os.chdir(deep)
    try:
        for _ in range(1000):
            os.mkdir("d")
            os.chdir("d")
        with open("p.html", "w") as f:
            f.write(page())
    finally:
        os.chdir(here)
    try:
        doc = _tolvo.open(f"web:{deep}")
        assert len(doc.nodes("/sites/localhost/pages//*")) == 1001
    finally:
        remove_deep(deep)


def remove_deep(top):
    """Removes a chain of nested folders from the bottom up; a recursive removal would be too deep."""
    here = os.getcwd()
    os.chdir(top)
    try:
        depth = 0
        while os.path.isdir("d"):
            os.chdir("d")
            depth += 1
        for name in os.listdir("."):
            os.remove(name)
        for _ in range(depth):
            os.chdir("..")
            os.rmdir("d")
    finally:
        os.chdir(here)


def test_hostile_pages_read_in_bounded_memory(tmp_path):
    root = write_site(tmp_path / "site", {
        # Elements past the 512 levels a page keeps are left out, their text kept: the
        # deep link is no link, the one above the nesting is.
        "nested.html": page(body="<a href='links.html'>top</a>" + "<div>" * 20_000 + "<a href='p1.html'>deep</a>"),
        "links.html": page(body="".join(f"<a href='p{i}.html'>{i}</a>" for i in range(100_000))),
    })
    doc = _tolvo.open(f"web:{root}?base={BASE}")
    assert doc.values("/sites/ex.org/pages/nested.html::out_degree") == [1]
    assert doc.values("/sites/ex.org/pages/links.html::redlinks") == [100_000]
