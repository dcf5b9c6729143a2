"""ArangoDB databases through their HTTP interface, served by a loopback fake."""
import base64
import json
import pathlib
import subprocess
import sys
import urllib.request

import pytest

import _tolvo

FAKE = pathlib.Path(__file__).resolve().parents[1] / "fakes" / "arango_http.py"

DATA = {"collections": {
    "users": {"type": 2, "docs": [
        {"_key": "alice", "_rev": "_r1", "name": "Alice", "age": 30, "address": {"city": "Paris", "_hidden": 1},
         "tags": ["a", 2], "big": 9223372036854775808, "nil": None, "friend": "bob", "boss": "users/carol",
         "ghost": "users/nobody", "plain": "nobody"},
        {"_key": "bob", "_rev": "_r2", "name": "Bob", "zero": -0.0, "half": -0.5},
        {"_key": "carol", "name": "Carol"},
    ]},
    "knows": {"type": 3, "docs": [
        {"_key": "k1", "_from": "users/alice", "_to": "users/bob", "since": 2001},
        {"_key": "k2", "_from": "users/alice", "_to": "users/bob", "since": 2010},
        {"_key": "k3", "_from": "users/bob", "_to": "users/carol", "since": 2015, "note": None},
        {"_key": "k4", "_from": "users/carol", "_to": "users/deleted"},
        {"_key": "k5", "_from": "users/carol", "_to": "knows/k1"},
    ]},
    "items": {"type": 2, "generate": 2500},
    "audit": {"type": 1},
}}


class Fake:
    def __init__(self, data_path, *args):
        self.process = subprocess.Popen([sys.executable, str(FAKE), str(data_path), *args],
                                        stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline())

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def requests(self, since=0):
        with urllib.request.urlopen(self.url("/_stats")) as reply:
            return json.load(reply)["requests"][since:]

    def control(self, **settings):
        request = urllib.request.Request(self.url("/_control"), data=json.dumps(settings).encode(), method="POST")
        urllib.request.urlopen(request).close()

    def stop(self):
        self.process.kill()
        self.process.wait()


@pytest.fixture(scope="module")
def data_path(tmp_path_factory):
    path = tmp_path_factory.mktemp("arango") / "data.json"
    path.write_text(json.dumps(DATA))
    return path


@pytest.fixture(scope="module")
def fake(data_path):
    server = Fake(data_path, "--auth", "root:s3cret")
    yield server
    server.stop()


@pytest.fixture
def db(fake, monkeypatch):
    monkeypatch.delenv("TOLVO_ARANGO_PASS", raising=False)
    fake.control(fail=None, cursor_prefix="", endless=False)
    return _tolvo.open(f"arango://root:s3cret@127.0.0.1:{fake.port}/shop")


ALICE = "/users/alice"


@pytest.mark.parametrize("query, expected", [
    ("/*", ["/items", "/users"]),
    ("^::::collections", [["items", "users"]]),
    ("^::::edge-collections", [["knows"]]),
    ("/users/*", ["/users/alice", "/users/bob", "/users/carol"]),
    ("/users/*::::rev", ["_r1", "_r2", ""]),
    ("/*<collection>", ["/items", "/users"]),
    ("/users/*<users>", ["/users/alice", "/users/bob", "/users/carol"]),
    ("/users/*<collection>", []),
    # System attributes are no children; below the top level a "_" hides nothing.
    (ALICE + "/*", [ALICE + "/" + n for n in ["name", "age", "address", "tags", "big", "nil", "friend", "boss",
                                               "ghost", "plain"]]),
    (ALICE + "/address/*", [ALICE + "/address/city", ALICE + "/address/_hidden"]),
    (ALICE + "/address::_hidden", [1]),
    (ALICE + "::_rev", [None]),
    (ALICE + "::::rev", ["_r1"]),
    (ALICE + "::::id", ["users/alice"]),
    (ALICE + "::::key", [None]),
    (ALICE + '::"address/city"', ["Paris"]),
    (ALICE + "::address", ['{"city":"Paris","_hidden":1}']),
    (ALICE + "::tags", [["a", 2]]),
    (ALICE + "/tags/*::", ["a", 2]),
    (ALICE + "::big", [9223372036854775808.0]),
    # An integer written "-0" is the Int 0; a fraction stays a Float.
    ("/users/bob::zero", [0]),
    ("/users/bob::half", [-0.5]),
    (ALICE + "::nil", [None]),
    (ALICE + "->knows", ["/users/bob"]),
    ("/users/bob<-knows", ["/users/alice"]),
    ("/users/bob->knows[$-::since = 2015]::name", ["Carol"]),
    # Parallel edges each keep their own attributes: the second edge is found by its own.
    (ALICE + "->knows[$-::since = 2010]", ["/users/bob"]),
    (ALICE + "->knows[$-::since = 2001]", ["/users/bob"]),
    (ALICE + "->knows[$-::since = 1999]", []),
    # An edge to a deleted document gives no link; one to an unlisted collection a parentless node.
    ("/users/carol->knows", ["/k1"]),
    ("/users/carol->*<knows>", ["/k1"]),
    (ALICE + "::friend-->users", ["/users/bob"]),
    (ALICE + "::boss-->", ["/users/carol"]),
    (ALICE + "::ghost-->", []),
    (ALICE + "::plain-->", []),
    ("/items::::n-rows", [2500]),
])
def test_database_tree(db, query, expected):
    got = db.values(query) if "::" in query else db.nodes(query)
    assert got == expected
    assert [type(v) for v in got] == [type(v) for v in expected]


def test_a_collection_reads_every_page_of_its_cursor(db, fake):
    since = len(fake.requests())
    names = db.values("/items/*::n")
    assert names == list(range(2500))
    sent = fake.requests(since)
    assert [(r["method"], r["path"]) for r in sent] == [("POST", "/_db/shop/_api/cursor"),
                                                       ("PUT", f"/_db/shop/_api/cursor/{since + 1}"),
                                                       ("PUT", f"/_db/shop/_api/cursor/{since + 2}")]
    assert sent[0]["body"] == '{"query":"FOR d IN @@c SORT d._key RETURN d","bindVars":{"@c":"items"},"batchSize":1000}'
    assert sent[0]["content_type"] == "application/json"
    assert sent[1]["body"] == ""
    # Read once: the documents are kept.
    since = len(fake.requests())
    assert len(db.nodes("/items/*")) == 2500
    assert fake.requests(since) == []


def test_cursor_ids_are_one_path_segment(db, fake):
    fake.control(cursor_prefix="a/b ?")
    since = len(fake.requests())
    assert db.values("/items/* @| count") == [2500]
    puts = [r["path"] for r in fake.requests(since) if r["method"] == "PUT"]
    assert puts == [f"/_db/shop/_api/cursor/a%2Fb%20%3F{since + 1}", f"/_db/shop/_api/cursor/a%2Fb%20%3F{since + 2}"]


def test_requests_carry_basic_auth_and_bind_names(db, fake):
    since = len(fake.requests())
    db.nodes(ALICE + "<-knows")
    sent = fake.requests(since)
    expected = "Basic " + base64.b64encode(b"root:s3cret").decode()
    assert {r["authorization"] for r in sent} == {expected}
    edge = [json.loads(r["body"]) for r in sent if "@@ec" in r["body"]]
    assert edge == [{"query": "FOR e IN @@ec FILTER e._to == @id SORT e._key RETURN { e: e, t: DOCUMENT(e._from) }",
                     "bindVars": {"@ec": "knows", "id": "users/alice"}, "batchSize": 1000}]


def test_password_from_the_environment(fake, monkeypatch):
    monkeypatch.setenv("TOLVO_ARANGO_PASS", "s3cret")
    assert _tolvo.open(f"arango://root@127.0.0.1:{fake.port}/shop").nodes("/*") == ["/items", "/users"]


@pytest.mark.parametrize("fail, status, body, query, message", [
    ("FOR d IN", 404, '{"error":true,"errorMessage":"collection or view not found: users"}', "/users/*",
     "refused: arangodb: listing collection users: arangodb: 404: collection or view not found: users"),
    ("FOR d IN", 500, "the server is down", "/users/*",
     "refused: arangodb: listing collection users: arangodb: 500: the server is down"),
    ("FOR d IN", 503, "", "/users/*", "refused: arangodb: listing collection users: arangodb: 503: "),
    ("LENGTH", 500, '{"errorMessage":"no count"}', "/items::::n-rows",
     "refused: arangodb: counting a collection: arangodb: 500: no count"),
    ("DOCUMENT(@id)", 500, '{"errorMessage":"no document"}', ALICE + "::ghost-->",
     "refused: arangodb: reading document users/nobody: arangodb: 500: no document"),
    ("FOR e IN", 500, '{"errorMessage":"no edges"}', ALICE + "->*",
     "refused: arangodb: reading the edges of users/alice in knows: arangodb: 500: no edges"),
    ("PUT", 500, '{"errorMessage":"gone"}', "/items/*",
     "refused: arangodb: listing collection items: arangodb: http://127.0.0.1:{port}/_db/shop/_api/cursor/{cursor}: "
     "status code 500"),
])
def test_failed_reads_are_recorded(db, fake, fail, status, body, query, message):
    if query == ALICE + "->*":
        db.nodes(ALICE)
    fake.control(fail=fail, status=status, body=body)
    cursor = len(fake.requests()) + 1
    with pytest.raises(ValueError) as raised:
        db.values(query)
    assert str(raised.value) == message.format(port=fake.port, cursor=cursor)


def test_a_cursor_of_empty_pages_stops(db, fake):
    fake.control(endless=True)
    since = len(fake.requests())
    with pytest.raises(ValueError) as raised:
        db.nodes("/users/*")
    assert str(raised.value) == ("refused: arangodb: listing collection users: arangodb: "
                                 "100 pages in a row brought no item but another page; the read stops")
    assert len(fake.requests(since)) == 100


def test_a_failed_listing_is_asked_again(db, fake):
    fake.control(fail="FOR d IN", status=500, body="down")
    with pytest.raises(ValueError):
        db.nodes("/users/*")
    fake.control(fail=None)
    assert db.nodes("/users/*") == ["/users/alice", "/users/bob", "/users/carol"]


@pytest.mark.parametrize("make, message", [
    (lambda port: f"arango://root:wrong@127.0.0.1:{port}/shop",
     "connecting to ArangoDB: arangodb: http://127.0.0.1:{port}/_db/shop/_api/collection?excludeSystem=true: "
     "status code 401"),
    (lambda port: f"arango://127.0.0.1:{port}/shop",
     "connecting to ArangoDB: arangodb: http://127.0.0.1:{port}/_db/shop/_api/collection?excludeSystem=true: "
     "status code 401"),
    (lambda port: f"arango://root:s3cret@127.0.0.1:{port}/a/b",
     "connecting to ArangoDB: arangodb: http://127.0.0.1:{port}/_db/a%2Fb/_api/collection?excludeSystem=true: "
     "status code 404"),
    (lambda port: "arango://", "connecting to ArangoDB: arangodb target: arango:// "
     "(expected arango://[USER:PASS@]HOST[:8529]/DB)"),
    (lambda port: "arango://u:pw@db.example", "connecting to ArangoDB: arangodb target: arango://u:***@db.example "
     "(expected arango://[USER:PASS@]HOST[:8529]/DB)"),
    (lambda port: "arango://db.example/", "connecting to ArangoDB: arangodb target: arango://db.example/ "
     "(expected arango://[USER:PASS@]HOST[:8529]/DB)"),
    (lambda port: "arango:///shop", "connecting to ArangoDB: arangodb target: arango:///shop "
     "(expected arango://[USER:PASS@]HOST[:8529]/DB)"),
    (lambda port: "arango://db.example/..", "connecting to ArangoDB: arangodb target: arango://db.example/.. "
     "(expected arango://[USER:PASS@]HOST[:8529]/DB)"),
    (lambda port: "arango://db.example:99999/shop", "connecting to ArangoDB: arangodb target: "
     "arango://db.example:99999/shop (expected arango://[USER:PASS@]HOST[:8529]/DB)"),
    # A login crosses the network only over TLS.
    (lambda port: "arango://u:p@ss@db.example/shop",
     "connecting to ArangoDB: arangodb: a login goes to a host off this machine only over TLS: "
     "write the target with arango+s://"),
    (lambda port: "arango://u@db.example/shop",
     "connecting to ArangoDB: arangodb: a login goes to a host off this machine only over TLS: "
     "write the target with arango+s://"),
])
def test_opening_failures(fake, make, message):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(make(fake.port))
    assert str(raised.value) == message.format(port=fake.port)


@pytest.mark.parametrize("target, url", [
    ("arango+s://u:pw@127.0.0.1:1/shop", "https://127.0.0.1:1/_db/shop/"),
    ("arango://[::1]/shop", "http://[::1]:8529/_db/shop/"),
])
def test_the_base_address(target, url):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    assert str(raised.value).startswith("connecting to ArangoDB: arangodb: " + url + "_api/collection")


def test_no_authorization_without_a_user(data_path, monkeypatch):
    monkeypatch.setenv("TOLVO_ARANGO_PASS", "s3cret")
    server = Fake(data_path)
    try:
        assert _tolvo.open(f"arango://127.0.0.1:{server.port}/shop").nodes("/users/*")[0] == "/users/alice"
        assert {r["authorization"] for r in server.requests()} == {None}
    finally:
        server.stop()
