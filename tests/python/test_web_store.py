"""Saved websites held in page-store tables, read from SQLite files and PostgreSQL databases through `web:`."""

import datetime
import shutil
import sqlite3

import pytest

import _tolvo
import pg_server
from conftest import FIXTURES

SITE_SQL = (FIXTURES / "web" / "site.sql").read_text(encoding="utf-8")
SITE_TABLES = SITE_SQL.split("INSERT INTO")[0]


@pytest.fixture(scope="module")
def sqlite_site(tmp_path_factory):
    path = tmp_path_factory.mktemp("web") / "site.db"
    con = sqlite3.connect(path)
    con.executescript(SITE_SQL)
    con.close()
    return "web:" + str(path)


@pytest.fixture(scope="module")
def server():
    s = pg_server.started_server()
    try:
        s.create_database("site", SITE_SQL)
        s.create_database("tlsdb", SITE_SQL)
        yield s
    finally:
        s.stop()


def refusal(target):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    return str(raised.value)


CASES = [
    ("nodes", "/*", ["/sites"]),
    ("nodes", "/sites/*", ["/sites/docs.example", "/sites/blog.example"]),
    ("nodes", "/sites/docs.example/*",
     ["/sites/docs.example/pages", "/sites/docs.example/categories", "/sites/docs.example/tags"]),
    ("nodes", "/sites/docs.example/pages/*",
     ["/sites/docs.example/pages/guide", "/sites/docs.example/pages/index", "/sites/docs.example/pages/old"]),
    ("nodes", "/sites/docs.example/pages/guide/*",
     ["/sites/docs.example/pages/guide/intro", "/sites/docs.example/pages/guide/deep"]),
    # "Tags" is no container word: that row stands in no container the site shows.
    ("nodes", "/sites/docs.example/tags/*", ["/sites/docs.example/tags/new"]),
    ("nodes", "/sites/docs.example/categories/*", ["/sites/docs.example/categories/Basics"]),
    # A row that cannot be read, and a child deeper than one below its parent, are not listed.
    ("nodes", "/sites/blog.example/pages/*", ["/sites/blog.example/pages/post", "/sites/blog.example/pages/shallow",
                                              "/sites/blog.example/pages/Index.HTML",
                                              "/sites/blog.example/pages/notes.html"]),
    # Names: a step selects the children that answer to its name; a kind word names by kind only.
    ("nodes", "/sites/blog.example/pages/Index", ["/sites/blog.example/pages/Index.HTML"]),
    ("nodes", "/sites/blog.example/pages/index", []),
    ("nodes", "/sites/blog.example/pages/notes", []),
    ("nodes", "/sites/docs.example/pages/page", ["/sites/docs.example/pages/index"]),
    ("nodes", "/sites/docs.example/pages/Home", ["/sites/docs.example/pages/index"]),
    ("nodes", "/sites/docs.example/pages/redirect", ["/sites/docs.example/pages/old"]),
    ("nodes", "/sites/docs.example/pages/guide/page",
     ["/sites/docs.example/pages/guide/intro", "/sites/docs.example/pages/guide/deep"]),
    ("nodes", "/sites/docs.example/Pages", []),
    # A descendants step naming a kind reads the store's tree order.
    ("nodes", "//page", ["/sites/docs.example/pages/guide/intro", "/sites/docs.example/pages/index",
                         "/sites/blog.example/pages/post", "/sites/blog.example/pages/Index.HTML"]),
    ("nodes", "/sites/docs.example/pages/guide//page", ["/sites/docs.example/pages/guide/intro"]),
    ("nodes", "/sites/docs.example//tag", ["/sites/docs.example/tags/new"]),
    ("nodes", "/sites/docs.example/pages/guide/intro//page", []),
    # Traits: kinds, category and tag slugs, flag words, orphans.
    ("nodes", "/sites/*<site>", ["/sites/docs.example", "/sites/blog.example"]),
    ("nodes", "/sites/docs.example/pages//*<tag:new>", ["/sites/docs.example/pages/guide/intro"]),
    ("nodes", "/sites/docs.example//*<orphan>", ["/sites/docs.example/pages/guide/deep"]),
    ("nodes", "/sites/blog.example/pages/*<category:Early-history-1900>", ["/sites/blog.example/pages/Index.HTML"]),
    ("nodes", "/sites/blog.example/pages/*<category:early-history-1900>", []),
    ("nodes", "/sites/blog.example/pages/*<hiddencat>", ["/sites/blog.example/pages/Index.HTML"]),
    ("nodes", "/sites/blog.example/pages/*<tag:Old-Maps>", ["/sites/blog.example/pages/Index.HTML"]),
    ("nodes", "/sites/blog.example/pages/*<dir>", ["/sites/blog.example/pages/shallow",
                                                   "/sites/blog.example/pages/notes.html"]),
    ("nodes", "/sites/blog.example/pages/shallow/*", []),
    ("nodes", "/sites/docs.example/pages/guide/intro/*", ["/sites/docs.example/pages/guide/intro/section"]),
    ("nodes", "/sites/docs.example/pages/guide/deep/*", []),
    ("values", "::::lowering", ["tolvo-text-html 0.38.0-b"]),
    ("values", "/sites/docs.example/pages/guide/intro/*/*::", ["Hello home.", "More\nSecond."]),
    ("values", "/sites/docs.example/pages/index/*::", ["Welcome. On Off Out"]),
    # Fields of sites and pages, and the adapter's metadata.
    ("values", "::::n-sites", [2]),
    ("values", "/sites/docs.example::url", ["https://docs.example/docs/"]),
    ("values", "/sites/docs.example::::base", ["https://docs.example/docs/"]),
    ("values", "/sites/docs.example::snapshot", ["2024-05-01"]),
    ("values", "/sites/blog.example::snapshot", [None]),
    ("values", "/sites/docs.example::pages", [5]),
    ("values", "/sites/docs.example::::hierarchy", ["directories"]),
    ("values", "/sites/blog.example::::hierarchy", ["categories"]),
    ("values", "/sites/docs.example/pages::title", [None]),
    ("values", "/sites/docs.example/pages/guide/intro::title", ["Intro"]),
    ("values", "/sites/docs.example/pages/guide/intro::categories", [["Basics"]]),
    ("values", "/sites/docs.example/pages/guide/intro::tags", [["new", "hot"]]),
    ("values", "/sites/docs.example/pages/guide/intro::modified",
     [datetime.datetime(2023, 11, 14, 23, 13, 20, tzinfo=datetime.timezone(datetime.timedelta(hours=1)))]),
    ("values", "/sites/docs.example/pages/guide/intro::pagerank", [0.25]),
    ("values", "/sites/docs.example/pages/guide/intro::in-degree", [1]),
    ("values", "/sites/docs.example/pages/guide/intro::in_degree", [1]),
    ("values", "/sites/docs.example/pages/guide/intro::link",
     [{"title": "Intro", "href": "https://docs.example/docs/guide/intro.html", "text": "First steps"}]),
    ("values", "/sites/docs.example/pages/guide/intro::", ["Intro\nHello home.\nMore\nSecond."]),
    ("values", "/sites/docs.example/pages/guide/intro/section::level", [1]),
    ("values", "/sites/docs.example/pages/guide/deep::categories", [[]]),
    ("values", "/sites/docs.example/pages/old::title", [None]),
    ("values", "/sites/docs.example/pages/old::::kind", ["redirect"]),
    ("values", "/sites/docs.example/pages/old::::rank", [5]),
    ("values", "/sites/docs.example/pages/old::kind", [None]),
    ("values", "/sites/docs.example/pages/old::depth", [1]),
    ("values", "/sites/docs.example/categories/Basics::", ["About the basics."]),
    # Links: the page's links, categories and tags in that order; a red link is none.
    ("nodes", "/sites/docs.example/pages/guide/intro->*", ["/sites/docs.example/pages/index",
                                                          "/sites/docs.example/categories/Basics",
                                                          "/sites/docs.example/tags/new"]),
    ("nodes", "/sites/docs.example/pages/guide/intro->tag", ["/sites/docs.example/tags/new"]),
    ("nodes", "/sites/docs.example/pages/old->redirect", ["/sites/docs.example/pages/guide/intro"]),
    ("nodes", "/sites/docs.example/pages/guide/intro<-*", ["/sites/docs.example/pages/index",
                                                          "/sites/docs.example/pages/old"]),
    ("nodes", "/sites/docs.example/pages/guide/intro<-redirect", ["/sites/docs.example/pages/old"]),
    ("nodes", "/sites/docs.example/categories/Basics<-page", ["/sites/docs.example/pages/guide/intro"]),
    ("nodes", "/sites/docs.example/tags/new<-*", ["/sites/docs.example/pages/guide/intro"]),
    ("nodes", "/sites/docs.example/tags/new->*", []),
    ("nodes", "/sites/docs.example/pages/guide->*", []),
    ("nodes", "/sites/docs.example/pages/old::redirect-->", ["/sites/docs.example/pages/guide/intro"]),
    ("nodes", "/sites/docs.example/pages/guide/intro::category-->", ["/sites/docs.example/categories/Basics"]),
    # A reference in a page's text reaches the page its address names, and the anchor its fragment names.
    ("nodes", "/sites/docs.example/pages/guide/intro//ref-->", ["/sites/docs.example/pages/index"]),
    ("nodes", "/sites/docs.example/pages/index//ref-->", ["/sites/docs.example/pages/guide/intro/section/section",
                                                         "/sites/docs.example/pages/guide/intro"]),
    # A category page lists its child pages, then its text.
    ("values", "/sites/docs.example/categories/Basics/*::", ["About the basics."]),
    # Of two saved texts of one page, the first is read.
    ("values", "/sites/blog.example/pages/post/*::", ["First version."]),
]


@pytest.mark.parametrize("backend", ["sqlite", "postgres"])
def test_one_site_reads_alike_from_both_stores(request, backend):
    target = request.getfixturevalue("sqlite_site") if backend == "sqlite" else \
        "web:" + request.getfixturevalue("server").url("site")
    for method, query, expected in CASES:
        doc = _tolvo.open(target)
        assert doc.format == "web"
        assert getattr(doc, method)(query) == expected, query


def test_sqlite_store_opening_failures(tmp_path):
    missing = tmp_path / "nosuch.db"
    assert refusal(f"web:{missing}") == f"opening {missing} as a site store: unable to open database file"
    assert not missing.exists()
    other = tmp_path / "x.db"
    con = sqlite3.connect(other)
    con.execute("CREATE TABLE t (v)")
    con.close()
    assert refusal(f"web:{other}") == f"opening {other} as a site store: no such table: sites"
    junk = tmp_path / "junk.sqlite3"
    junk.write_bytes(b"no database here" * 256)
    assert refusal(f"web:{junk}") == f"opening {junk} as a site store: file is not a database"
    upper = tmp_path / "site.SQLITE"
    shutil.copy(other, upper)
    assert refusal(f"web:{upper}").startswith("web: takes a directory of pages, an archive of them, or a site.db")


def test_options_are_checked_and_secrets_never_shown(tmp_path):
    assert refusal(f"web:{tmp_path}?sslmode=require") == \
        'unknown web option "sslmode=require" \u2014 supported: base=, encoding='
    assert refusal(f"web:{tmp_path}?encoding=nope") == 'unknown encoding label "nope"'
    assert refusal(f"web:{tmp_path}?") == 'unknown web option "" \u2014 supported: base=, encoding='
    assert refusal(f"web:{tmp_path}/x.db?base=a&encoding=nope") == 'unknown encoding label "nope"'
    message = refusal("web:postgresql://u:Top-Secret@127.0.0.1:1/x?password=Other-Secret")
    assert message == ('unknown web option "password=***" \u2014 supported: base=, encoding=, sslmode=, '
                       'sslrootcert=')
    # The opener's own options hold for a database too: a label is checked, though no page is decoded.
    assert refusal("web:postgresql://u@127.0.0.1:1/x?encoding=nope") == 'unknown encoding label "nope"'
    assert refusal("web:postgresql://u@127.0.0.1:1/x?encoding=windows-1251&base=https://ex.org/").startswith(
        "opening the site store: connecting: ")
    message = refusal("web:postgresql://u:Top?Secret@127.0.0.1:1/x")
    assert message.startswith("opening the site store: connecting: ")
    assert "Top" not in message and "Secret" not in message


def test_a_tls_only_store_connects_only_as_the_target_asks(server):
    message = refusal("web:" + server.url("tlsdb"))
    assert message.startswith("opening the site store: connecting: ")
    assert "no encryption" in message
    doc = _tolvo.open("web:" + server.url("tlsdb", sslmode="verify-full", sslrootcert=server.ca))
    assert doc.nodes("/sites/*") == ["/sites/docs.example", "/sites/blog.example"]


def test_the_openers_own_options_pass_a_postgres_store(server):
    doc = _tolvo.open("web:" + server.url("site", encoding="windows-1251", base="https://ex.org/"))
    assert doc.nodes("/sites/*") == ["/sites/docs.example", "/sites/blog.example"]


def test_a_postgres_store_reads_no_password_file_and_writes_nothing(server, tmp_path, monkeypatch, capfd):
    # A password file that holds the password is not read: without one in the target, the server refuses.
    passfile = tmp_path / "pgpass"
    passfile.write_text(f"*:*:*:*:{pg_server.PASSWORD}\n")
    passfile.chmod(0o600)
    monkeypatch.setenv("PGPASSFILE", str(passfile))
    monkeypatch.delenv("PGPASSWORD", raising=False)
    address = server.url("site").replace(":" + pg_server.PASSWORD + "@", "@")
    assert refusal("web:" + address).startswith("opening the site store: connecting: ")
    assert capfd.readouterr() == ("", "")


def test_a_postgres_store_without_sites_fails_with_the_servers_words(server):
    server.create_database("nosites", "CREATE TABLE t (v int)")
    message = refusal("web:" + server.url("nosites"))
    assert message.startswith('opening the site store: ERROR:  relation "sites" does not exist')


@pytest.mark.parametrize("backend", ["sqlite", "postgres"])
def test_pages_report_their_address_path_and_modification_as_provenance(request, backend):
    target = request.getfixturevalue("sqlite_site") if backend == "sqlite" else \
        "web:" + request.getfixturevalue("server").url("site")
    doc = _tolvo.open(target)
    intro = "/sites/docs.example/pages/guide/intro"
    [page] = doc.values(intro + ":::%provenance")
    assert page == {"source": "https://docs.example/docs/guide/intro.html", "path": "/",
                    "instant": datetime.datetime(2023, 11, 14, 23, 13, 20,
                                                 tzinfo=datetime.timezone(datetime.timedelta(hours=1))),
                    "instant-from": "node", "dpid": "guide/intro.html"}
    assert doc.values(intro + "/section:::%provenance") == [page]
    [site] = doc.values("/sites/docs.example:::%provenance")
    assert site["source"] == "https://docs.example/docs/" and site["dpid"] is None
    # Only pages of kind page say where they come from.
    [category] = doc.values("/sites/docs.example/categories/Basics:::%provenance")
    assert category["source"] is None and category["dpid"] is None


# The address-space limit is left off under the sanitizers, whose shadow memory
# cannot fit in it; the count is checked either way.
HOSTILE = """
import os, resource, sys
if "asan" not in os.environ.get("LD_PRELOAD", ""):
    resource.setrlimit(resource.RLIMIT_AS, (3000 << 20, 3000 << 20))
import _tolvo
doc = _tolvo.open("web:" + sys.argv[1])
print(doc.values("/sites/docs.example/pages/guide/intro/* @| count"))
"""


def test_a_page_with_more_text_nodes_than_ids_shows_the_first_ones(tmp_path):
    import subprocess
    import sys
    path = tmp_path / "big.db"
    con = sqlite3.connect(path)
    con.executescript(SITE_SQL)
    con.execute("UPDATE page_html SET html = ? WHERE page_id = 2", ("<p>x</p>" * 1_100_000,))
    con.commit()
    con.close()
    done = subprocess.run([sys.executable, "-c", HOSTILE, str(path)], capture_output=True, text=True, timeout=120)
    assert done.stdout.strip() == "[1048575]", done.stderr
