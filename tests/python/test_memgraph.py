"""Memgraph databases over Bolt, served by a loopback fake that a real Bolt driver checks."""
import json
import math
import os
import pathlib
import shutil
import socket
import subprocess
import sys
import time
import urllib.request

import pytest

import _tolvo

FAKES = pathlib.Path(__file__).resolve().parents[1] / "fakes"
FAKE = FAKES / "bolt_server.py"
NODE_MODULES = FAKES / "node" / "node_modules"


def typed(kind, *v):
    return {"$": kind, "v": list(v)}


PARIS_SUMMER_NOON = 1719835200  # 2024-07-01T12:00:00 on the wall clock
GRAPH = {
    "nodes": [
        {"labels": ["Person"], "props": {"name": "Keanu Reeves", "born": 1964, "tags": ["a", 1, 2.5],
                                         "map": {"b": 1, "a": [True, None], "B": {"z": 1, "y": typed("float", "nan")}},
                                         "raw": typed("bytes", "00ff7f"), "nan": typed("float", "nan")}},
        {"labels": ["Movie"], "props": {"title": "The Matrix", "released": 1999, "lead": "Keanu Reeves"}},
        {"labels": ["Person", "Director"], "props": {"name": "Lana Wachowski"}},
        {"labels": ["Person"], "props": {"title": "Mr Anderson"}},
        {"labels": ["Person"], "props": {}},
        {"labels": ["Movie"], "props": {"title": "Speed", "lead": "Mr Anderson"}},
        # Labelled after the label list was read: listed under Person, but without a parent.
        {"labels": ["Late", "Person"], "props": {"name": "Latecomer"}},
        {"labels": ["Odd"], "props": {"name": typed("float", "nan"), "title": "shadowed"}},
        {"labels": ["Odd"], "props": {"name": "a/b"}},
        {"id": -5, "labels": ["Odd"], "props": {}},
        {"labels": ["Temporal"], "props": {
            "name": "t",
            "date": typed("date", 19782),
            "local_time": typed("localtime", 45296789000000),
            "time": typed("time", 45296000000000, 7200),
            "local_date_time": typed("localdatetime", 1704110400, 500000),
            "date_time": typed("datetime", 1704110400, 0, -18000),
            "date_time_utc": typed("datetime_utc", 0, 0, 0),
            "zoned": typed("datetime_zone", PARIS_SUMMER_NOON, 0, "Europe/Paris"),
            "zoned_utc": typed("datetime_zone_utc", PARIS_SUMMER_NOON - 7200, 0, "Europe/Paris"),
            "month": typed("duration", 1, 0, 0, 0),
            "duration": typed("duration", 0, 2, 3, 4),
            "point": typed("point2d", 7203, 1.5, 2.5),
            "point3": typed("point3d", 9157, 1.0, 2.0, 3.0),
            "points": [1, typed("point2d", 7203, 0.0, 0.0)],
        }},
        # Times that no calendar places (a real driver refuses them too).
        {"labels": ["Invalid"], "props": {
            "name": "x",
            "leap": typed("localdatetime", 1483228799, 1000000000),
            "late": typed("localtime", 86400 * 10**9),
            "elsewhere": typed("datetime_zone", 0, 0, "Mars/Olympus_Mons"),
            "ok": 1,
        }},
    ],
    "rels": [
        {"type": "ACTED_IN", "start": 0, "end": 1, "props": {"roles": ["Neo"]}},
        {"type": "ACTED_IN", "start": 0, "end": 5, "props": {"roles": ["Jack"]}},
        {"type": "DIRECTED", "start": 2, "end": 1, "props": {}},
        {"type": "KNOWS", "start": 0, "end": 2, "props": {"since": 1999, "how": "work"}},
        {"type": "ACTED_IN", "start": 0, "end": 1, "props": {"roles": ["again"]}},
        {"type": "RATED", "start": 3, "end": 1, "props": {"score": typed("float", "nan"), "stars": 4}},
    ],
    "unlisted": ["Late"],
    "empty_labels": ["Empty"],
}


class Fake:
    def __init__(self, *args):
        self.process = subprocess.Popen([sys.executable, str(FAKE), *map(str, args)], stdout=subprocess.PIPE, text=True)
        self.port, self.control = map(int, self.process.stdout.readline().split())

    def post(self, path, body):
        request = urllib.request.Request(f"http://127.0.0.1:{self.control}{path}", data=json.dumps(body).encode(),
                                         method="POST")
        urllib.request.urlopen(request).close()

    def stats(self):
        with urllib.request.urlopen(f"http://127.0.0.1:{self.control}/_stats") as reply:
            return json.load(reply)

    def messages(self, since=0):
        return self.stats()["messages"][since:]

    def queries(self, since=0):
        return [m["query"] for m in self.messages(since) if m["type"] == "RUN"]

    def fail(self, match, stage="run", after=0):
        self.post("/_fail", {"match": match, "stage": stage, "after": after})

    def stop(self):
        self.process.kill()
        self.process.wait()


@pytest.fixture(scope="module")
def graph_path(tmp_path_factory):
    path = tmp_path_factory.mktemp("memgraph") / "graph.json"
    path.write_text(json.dumps(GRAPH))
    return path


@pytest.fixture(scope="module")
def fake(graph_path):
    server = Fake(graph_path, "--auth", "memgraph:s3cret")
    yield server
    server.stop()


@pytest.fixture(autouse=True)
def no_ambient_settings(monkeypatch):
    for name in ("TOLVO_HTTP_TIMEOUT", "SSL_CERT_FILE", "SSL_CERT_DIR"):
        monkeypatch.delenv(name, raising=False)


@pytest.fixture
def target(fake):
    fake.fail(None)
    return f"memgraph://memgraph:s3cret@127.0.0.1:{fake.port}?key=name,title"


@pytest.fixture
def db(target):
    return _tolvo.open(target)


KEANU = '/Person/"Keanu Reeves"'
TEMPORAL = "/Temporal/t"


@pytest.mark.parametrize("query, expected", [
    ("/*", ["/Director", "/Empty", "/Invalid", "/Movie", "/Odd", "/Person", "/Temporal"]),
    ("^::::labels", [["Director", "Empty", "Invalid", "Movie", "Odd", "Person", "Temporal"]]),
    # Ordered by each key in turn; named by the first key a node holds, else by its id.
    ("/Person/*", ["/Person/Keanu Reeves", "/Person/Lana Wachowski", "/Latecomer", "/Person/Mr Anderson",
                   "/Person/4"]),
    ("/Director/*", ["/Person/Lana Wachowski"]),
    ("/Person/*::::id", [0, 2, 6, 3, 4]),
    ('/Person/"Lana Wachowski"::::labels', [["Person", "Director"]]),
    ("/Person/Latecomer::::labels", [["Late", "Person"]]),
    # A key that reads as null names the node by the empty text; a "/" in a name is not escaped.
    ("/Odd/*", ["/Odd/", "/Odd/a/b", "/Odd/-5"]),
    ("/Odd/*::::id", [7, 8, -5]),
    ("/Odd/*::title", ["shadowed", None, None]),
    ("/Empty/*", []),
    (KEANU + "::born", [1964]),
    (KEANU + "::tags", [["a", 1, 2.5]]),
    (KEANU + "::map", ['{"B":{"y":null,"z":1},"a":[true,null],"b":1}']),
    (KEANU + "::raw", [[0, 255, 127]]),
    (KEANU + "::nan", [None]),
    (KEANU + "::nosuch", [None]),
    (KEANU + "->*", ["/Movie/The Matrix", "/Movie/Speed", "/Person/Lana Wachowski"]),
    (KEANU + "->ACTED_IN::title", ["The Matrix", "Speed"]),
    # Two relationships of one type between two nodes: the properties of the one read first.
    (KEANU + '->ACTED_IN[$-::roles == "Neo"]::title', ["The Matrix"]),
    (KEANU + '->ACTED_IN[$-::roles == "again"]::title', []),
    ('/Movie/"The Matrix"<-*', ["/Person/Keanu Reeves", "/Person/Lana Wachowski", "/Person/Mr Anderson"]),
    # A relationship read as a backlink answers its properties for its start node.
    ('/Person/"Lana Wachowski"<-KNOWS[$-::since = 1999]', ["/Person/Keanu Reeves"]),
    ('/Person/"Mr Anderson"->RATED[$-::stars = 4]::title', ["The Matrix"]),
    ("/Movie/*->*", []),
    ("/Person::::n-rows", [5]),
    ("/Empty::::n-rows", [0]),
    # A reference resolves as nodes are named: by the first key a node holds.
    ('/Movie/"The Matrix"::lead-->Person', ["/Person/Keanu Reeves"]),
    ("/Movie/Speed::lead-->Person", ["/Person/Mr Anderson"]),
    ('/Movie/"The Matrix"::lead-->Director', []),
    (TEMPORAL + "::date", ["2024-02-29"]),
    (TEMPORAL + "::local_time", ["12:34:56.789"]),
    (TEMPORAL + "::time", ["12:34:56+02:00"]),
    (TEMPORAL + "::local_date_time", ["2024-01-01T12:00:00.000500"]),
    (TEMPORAL + "::date_time", ["2024-01-01T12:00:00-05:00"]),
    (TEMPORAL + "::date_time_utc", ["1970-01-01T00:00:00+00:00"]),
    (TEMPORAL + "::zoned", ["2024-07-01T12:00:00+02:00"]),
    (TEMPORAL + "::zoned_utc", ["2024-07-01T12:00:00+02:00"]),
    (TEMPORAL + "::month", [[2629800, 0]]),
    (TEMPORAL + "::duration", [[172803, 4]]),
    (TEMPORAL + "::point", [None]),
    (TEMPORAL + "::point3", [None]),
    (TEMPORAL + "::points", [None]),
    ("/Invalid/x::leap", [None]),
    ("/Invalid/x::late", [None]),
    ("/Invalid/x::elsewhere", [None]),
    ("/Invalid/x::ok", [1]),
])
def test_graph_tree(db, query, expected):
    got = db.values(query)
    assert got == expected
    assert [type(v) for v in got] == [type(v) for v in expected]


def test_what_is_sent(db, fake):
    since = len(fake.messages())
    db.values('/Movie/"The Matrix"::lead-->Person')
    db.values("/Movie::::n-rows")
    db.nodes(KEANU + "<-*")
    runs = [m for m in fake.messages(since) if m["type"] == "RUN"]
    assert [m["query"] for m in runs] == [
        "MATCH (m:`Movie`) RETURN m ORDER BY m.`name`, m.`title`",
        "MATCH (m:`Person`) WHERE coalesce(m.`name`, m.`title`) = $v RETURN m LIMIT 1",
        "MATCH (m:`Movie`) RETURN count(m) AS c",
        "MATCH (m:`Person`) RETURN m ORDER BY m.`name`, m.`title`",
        "MATCH (n)<-[r]-(m) WHERE id(n) = $id RETURN r, m ORDER BY type(r), id(m)",
    ]
    # Values as parameters; the database in every RUN; records pulled 200 at a time.
    assert [m["params"] for m in runs] == [{}, {"v": "Keanu Reeves"}, {}, {}, {"id": 0}]
    assert all(m["extra"] == {"db": "memgraph"} for m in runs)
    assert {json.dumps(m["extra"]) for m in fake.messages(since) if m["type"] == "PULL"} == {'{"n": 200, "qid": 0}'}


def test_login_and_handshake(fake, target):
    since = len(fake.messages())
    _tolvo.open(target)
    hello = fake.messages(since)[0]
    assert hello == {"type": "HELLO", "has_credentials": True,
                     "extra": {"user_agent": "tolvo/0.38.0", "scheme": "basic", "principal": "memgraph"}}
    # Bolt 4.4 down to 4.0, then 4.1 and 4.0 for servers that read no version ranges.
    assert fake.stats()["handshakes"][-1] == ["00040404", "00000104", "00000004", "00000000"]


def test_read_once_and_kept(db, fake):
    since = len(fake.messages())
    assert db.values(KEANU + "->KNOWS[$-::how = \"work\"]::name") == ["Lana Wachowski"]
    assert db.values(KEANU + "->KNOWS[$-::how = \"work\"]::name") == ["Lana Wachowski"]
    assert db.values("/Person/*::::id") == [0, 2, 6, 3, 4]
    assert len(fake.queries(since)) == 2  # the listing and the relationships, each once
    # Counts and resolutions ask every time.
    db.nodes("/Movie/*")
    since = len(fake.messages())
    db.values("/Person::::n-rows")
    db.values("/Person::::n-rows")
    db.values('/Movie/"The Matrix"::lead-->Person')
    db.values('/Movie/"The Matrix"::lead-->Person')
    assert len(fake.queries(since)) == 4


def test_without_a_key_nodes_are_named_by_id(fake):
    db = _tolvo.open(f"memgraph://memgraph:s3cret@127.0.0.1:{fake.port}")
    since = len(fake.messages())
    assert db.nodes("/Odd/*") == ["/Odd/-5", "/Odd/7", "/Odd/8"]
    assert fake.queries(since) == ["MATCH (m:`Odd`) RETURN m ORDER BY id(m)"]
    assert db.nodes("/Movie/1::lead-->Person") == []
    [run] = [m for m in fake.messages(since) if m["type"] == "RUN"][-1:]
    assert (run["query"], run["params"]) == ("MATCH (m:`Person`) WHERE id(m) = toInteger($v) RETURN m LIMIT 1",
                                             {"v": "Keanu Reeves"})


def test_names_in_queries_are_quoted(fake):
    """A backtick in a key name cannot end the identifier it is written into."""
    db = _tolvo.open(f"memgraph://memgraph:s3cret@127.0.0.1:{fake.port}?key=na`me")
    since = len(fake.messages())
    assert db.nodes("/Person/*") == ["/Person/0", "/Person/2", "/Person/3", "/Person/4", "/6"]
    assert fake.queries(since) == ["MATCH (m:`Person`) RETURN m ORDER BY m.`na``me`"]


# References into Target over each kind of value a key may hold.
AWKWARD = "it's \\ a\nline $v"
REFS = {
    "nodes": [
        {"labels": ["Target"], "props": {"name": AWKWARD}},
        {"labels": ["Target"], "props": {"title": "by title"}},
        {"labels": ["Target"], "props": {"name": 1e23}},
        {"labels": ["Target"], "props": {"name": -0.0}},
        {"labels": ["Source"], "props": {"name": "awkward", "to": AWKWARD}},
        {"labels": ["Source"], "props": {"name": "second key", "to": "by title"}},
        {"labels": ["Source"], "props": {"name": "inexact", "to": 1e23}},
        {"labels": ["Source"], "props": {"name": "minus zero", "to": -0.0}},
        {"labels": ["Source"], "props": {"name": "zero", "to": 0}},
        {"labels": ["Source"], "props": {"name": "by id", "to": "3"}},
    ],
    "rels": [],
}


@pytest.fixture(scope="module")
def refs_fake(tmp_path_factory):
    path = tmp_path_factory.mktemp("memgraph-refs") / "graph.json"
    path.write_text(json.dumps(REFS))
    server = Fake(path)
    yield server
    server.stop()


@pytest.mark.parametrize("source, keys, found, sent", [
    # Quote, backslash, newline and dollar reach the server as they are, in the parameter.
    ("/Source/awkward", "name,title", [0], AWKWARD),
    # Named by its second key, found by it.
    ('/Source/"second key"', "name,title", [1], "by title"),
    ('/Source/"second key"', "name", [], "by title"),
    # Floats keep their bits: 1e23 is no integer 10**23, and -0.0 stays a float with its sign.
    ("/Source/inexact", "name,title", [2], 1e23),
    ('/Source/"minus zero"', "name,title", [3], -0.0),
    # An integer stays an integer (equal to -0.0 by value, as Cypher compares).
    ("/Source/zero", "name,title", [3], 0),
    # Without keys a node is named by its id: the text of the id finds it.
    ("/Source/9", "", [3], "3"),
])
def test_references_resolve_through_parameters(refs_fake, source, keys, found, sent):
    db = _tolvo.open(f"memgraph://127.0.0.1:{refs_fake.port}" + (f"?key={keys}" if keys else ""))
    db.nodes(source)
    since = len(refs_fake.messages())
    assert db.values(source + "::to-->Target::::id") == found
    [run] = [m for m in refs_fake.messages(since) if m["type"] == "RUN"]
    subject = {"": "id(m) = toInteger($v)", "name": "m.`name` = $v",
               "name,title": "coalesce(m.`name`, m.`title`) = $v"}[keys]
    assert run["query"] == f"MATCH (m:`Target`) WHERE {subject} RETURN m LIMIT 1"
    assert list(run["params"]) == ["v"]
    got = run["params"]["v"]
    assert type(got) is type(sent) and got == sent
    if isinstance(sent, float):
        assert math.copysign(1, got) == math.copysign(1, sent)


@pytest.fixture
def fresh(target):
    """An adapter of its own, for tests that make the fake fail."""
    return _tolvo.open(target)


@pytest.mark.parametrize("query, match, stage, after, message", [
    ("/Person/*", "MATCH (m:`Person`) RETURN m", "run", 0,
     "refused: memgraph: listing label Person: memgraph: Neo4j error "
     "`Memgraph.TransientError.MemgraphError.MemgraphError`: injected failure"),
    # A failure after some records discards them all.
    ("/Person/*", "MATCH (m:`Person`) RETURN m", "pull", 2,
     'refused: memgraph: listing label Person: memgraph: unexpected response for PULL: FAILURE '
     '{"code": "Memgraph.TransientError.MemgraphError.MemgraphError", "message": "injected failure mid-stream"}'),
    ("/Person::::n-rows", "count(m)", "run", 0,
     "refused: memgraph: counting a label: memgraph: Neo4j error "
     "`Memgraph.TransientError.MemgraphError.MemgraphError`: injected failure"),
    ('/Movie/"The Matrix"::lead-->Person', "LIMIT 1", "run", 0,
     "refused: memgraph: resolving into label Person: memgraph: Neo4j error "
     "`Memgraph.TransientError.MemgraphError.MemgraphError`: injected failure"),
    (KEANU + "->*", "WHERE id(n) = $id", "pull", 0,
     'refused: memgraph: reading the relationships of node 0: memgraph: unexpected response for PULL: FAILURE '
     '{"code": "Memgraph.TransientError.MemgraphError.MemgraphError", "message": "injected failure mid-stream"}'),
])
def test_failed_reads_are_recorded_and_read_again(fresh, fake, query, match, stage, after, message):
    if "->" in query:
        fresh.nodes(KEANU)
    since = len(fake.messages())
    fake.fail(match, stage, after)
    with pytest.raises(ValueError) as raised:
        fresh.values(query)
    assert str(raised.value) == message
    # Not kept as an empty answer: once the server answers, so does the next run; the
    # connection was brought back with RESET and serves again.
    connections = fake.stats()["connections"]
    fake.fail(None)
    assert fresh.values(query) != []
    assert fake.stats()["connections"] == connections
    assert "RESET" in [m["type"] for m in fake.messages(since)]


def test_paging(tmp_path):
    crowd = Fake("--generate", "450")
    try:
        db = _tolvo.open(f"memgraph://127.0.0.1:{crowd.port}?key=name")
        since = len(crowd.messages())
        assert db.values("/Item/* @| count") == [450]
        assert [m["type"] for m in crowd.messages(since)] == ["RUN", "PULL", "PULL", "PULL"]
        assert db.nodes("/Item/item449") == ["/Item/item449"]
        # An empty result: one RUN, one PULL.
        since = len(crowd.messages())
        assert db.nodes("/Item/item0->*") == []
        assert [m["type"] for m in crowd.messages(since)] == ["RUN", "PULL"]
        # No login was given, so none is sent.
        assert crowd.messages()[0]["extra"] == {"user_agent": "tolvo/0.38.0", "scheme": "none"}
    finally:
        crowd.stop()


def test_messages_in_small_chunks(graph_path):
    """Messages cut into 3-byte chunks, with keep-alive chunks between them, read the same."""
    choppy = Fake(graph_path, "--chunk", "3")
    try:
        db = _tolvo.open(f"memgraph://127.0.0.1:{choppy.port}?key=name")
        assert db.values(KEANU + "::map") == ['{"B":{"y":null,"z":1},"a":[true,null],"b":1}']
        assert db.values(TEMPORAL + "::zoned") == ["2024-07-01T12:00:00+02:00"]
    finally:
        choppy.stop()


def test_a_pooled_connection_the_server_closed_is_replaced(db, fake):
    assert db.nodes("/Movie/*") == ["/Movie/Speed", "/Movie/The Matrix"]
    connections = fake.stats()["connections"]
    fake.post("/_drop", {})
    assert db.values("/Movie::::n-rows") == [2]
    assert fake.stats()["connections"] == connections + 1


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.mark.parametrize("make, message", [
    (lambda port: f"memgraph://memgraph:wrong@127.0.0.1:{port}",
     "connecting to Memgraph: memgraph: Neo4j error `Memgraph.ClientError.Security.Unauthenticated`: "
     "Authentication failure"),
    (lambda port: f"memgraph://127.0.0.1:{port}",
     "connecting to Memgraph: memgraph: Neo4j error `Memgraph.ClientError.Security.Unauthenticated`: "
     "Authentication failure"),
    (lambda port: "memgraph://memgraph:pw@",
     "connecting to Memgraph: memgraph target: memgraph://memgraph:***@ "
     "(expected memgraph://[USER:PASS@]HOST[:7687][?key=PROP])"),
    (lambda port: "memgraph://memgraph:pw@db.example?key=name",
     "connecting to Memgraph: memgraph: a login goes to a host off this machine only over TLS: "
     "write the target with memgraph+s://"),
    (lambda port: "memgraph://127.0.0.1:port",
     "connecting to Memgraph: memgraph: the address 127.0.0.1:port is not HOST:PORT with a port from 1 to 65535"),
    (lambda port: f"memgraph://127.0.0.1:{closed_port()}",
     "connecting to Memgraph: memgraph: an IO error occurred: connecting to 127.0.0.1:{closed}: "
     "Connection refused (os error 111)"),
])
def test_opening_failures(fake, make, message):
    target = make(fake.port)
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    closed = target.rsplit(":", 1)[-1]
    assert str(raised.value) == message.format(closed=closed)


def test_a_server_without_bolt_4(graph_path):
    newer = Fake(graph_path, "--versions", "5.0")
    try:
        with pytest.raises(ValueError) as raised:
            _tolvo.open(f"memgraph://127.0.0.1:{newer.port}")
        assert str(raised.value) == ("connecting to Memgraph: memgraph: "
                                     "the server speaks none of the Bolt versions 4.0 to 4.4")
    finally:
        newer.stop()


@pytest.mark.parametrize("family, host, shown", [
    (socket.AF_INET, "127.0.0.1", "127.0.0.1"),
    (socket.AF_INET6, "::1", "[::1]"),
])
def test_a_stalled_server_times_out(monkeypatch, family, host, shown):
    """A server that accepts and never answers fails the open after the idle limit."""
    monkeypatch.setenv("TOLVO_HTTP_TIMEOUT", "1")
    with socket.socket(family) as silent:
        silent.bind((host, 0))
        silent.listen(1)
        started = time.monotonic()
        with pytest.raises(ValueError) as raised:
            _tolvo.open(f"memgraph://{shown}:{silent.getsockname()[1]}")
        assert time.monotonic() - started < 10
    assert str(raised.value) == "connecting to Memgraph: memgraph: an IO error occurred: reading timed out after 1 s"


@pytest.fixture(scope="module")
def authority(tmp_path_factory):
    """A test authority, a certificate for localhost signed by it, and one for localhost signed by nobody."""
    d = tmp_path_factory.mktemp("tls")
    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, capture_output=True, cwd=d)
    key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *key, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=tolvo test CA")
    openssl("req", *key, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=localhost")
    (d / "ext.cnf").write_text("subjectAltName=DNS:localhost\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "server.crt", "-days", "2", "-extfile", "ext.cnf")
    return d


@pytest.fixture(scope="module")
def tls_fake(graph_path, authority):
    server = Fake(graph_path, "--auth", "memgraph:s3cret", "--tls", authority / "server.crt", authority / "server.key")
    yield server
    server.stop()


def test_tls(tls_fake, authority, monkeypatch):
    monkeypatch.setenv("SSL_CERT_FILE", str(authority / "ca.pem"))
    db = _tolvo.open(f"memgraph+s://memgraph:s3cret@localhost:{tls_fake.port}?key=name")
    assert db.values(KEANU + "::born") == [1964]


@pytest.mark.parametrize("host, trusted, failure", [
    # The chain must lead to a trusted root ...
    ("localhost", False, "certificate verify failed: unable to get local issuer certificate"),
    # ... and the certificate must name the host the target names.
    ("127.0.0.1", True, "certificate verify failed: IP address mismatch"),
])
def test_tls_is_verified(tls_fake, authority, monkeypatch, host, trusted, failure):
    if trusted:
        monkeypatch.setenv("SSL_CERT_FILE", str(authority / "ca.pem"))
    since = len(tls_fake.messages())
    with pytest.raises(ValueError) as raised:
        _tolvo.open(f"memgraph+s://memgraph:s3cret@{host}:{tls_fake.port}")
    assert str(raised.value) == (f"connecting to Memgraph: memgraph: an IO error occurred: connecting to "
                                 f"{host}:{tls_fake.port}: TLS handshake: {failure}")
    # The login was never sent. (The GOODBYE of an earlier test's connection may be recorded late.)
    assert [m for m in tls_fake.messages(since) if m["type"] != "GOODBYE"] == []


DRIVER_CHECK = r"""
const neo4j = require('neo4j-driver');
(async () => {
  const [port, query, fetchSize, params] = process.argv.slice(1);  // after -e SCRIPT
  const driver = neo4j.driver('bolt://127.0.0.1:' + port, neo4j.auth.basic('memgraph', 's3cret'),
                              {encrypted: false, disableLosslessIntegers: true});
  const session = driver.session({database: 'memgraph', fetchSize: Number(fetchSize)});
  // Whole numbers as Bolt integers, as a driver sends neo4j.int values.
  const bound = Object.fromEntries(Object.entries(JSON.parse(params)).map(
    ([k, v]) => [k, Number.isInteger(v) ? neo4j.int(v) : v]));
  const result = await session.run(query, bound);
  const shown = (v) => v === null ? null : Array.isArray(v) ? v.map(shown)
    : ArrayBuffer.isView(v) ? {Bytes: Array.from(new Uint8Array(v.buffer, v.byteOffset, v.byteLength))}
    : typeof v === 'object' && v.constructor.name === 'Object' ? Object.fromEntries(Object.entries(v).map(([k, x]) => [k, shown(x)]))
    : typeof v === 'object' ? {[v.constructor.name]: Object.fromEntries(Object.entries(v).filter(([, x]) => x !== undefined).map(([k, x]) => [k, shown(x)]))}
    : v;
  const rows = result.records.map(r => Object.fromEntries(r.keys.map(k => {
    const v = r.get(k);
    if (v && v.constructor.name === 'Node') return [k, {id: v.identity, labels: v.labels, props: shown(v.properties)}];
    if (v && v.constructor.name === 'Relationship') return [k, {type: v.type, start: v.start, end: v.end, props: shown(v.properties)}];
    return [k, shown(v)];
  })));
  console.log(JSON.stringify(rows));
  await session.close();
  await driver.close();
})().catch(e => { console.error(e.message); process.exit(1); });
"""


def driver_run(port, query, fetch_size=1000, params=None):
    node = shutil.which("node")
    assert node is not None, "scripts/install-deps.sh installs nodejs"
    assert (NODE_MODULES / "neo4j-driver").is_dir(), "scripts/install-deps.sh installs neo4j-driver"
    return subprocess.run([node, "-e", DRIVER_CHECK, str(port), query, str(fetch_size), json.dumps(params or {})],
                          capture_output=True, text=True,
                          env={**os.environ, "NODE_PATH": str(NODE_MODULES)}, timeout=60)


def driver_rows(port, query, fetch_size=1000, params=None):
    done = driver_run(port, query, fetch_size, params)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def test_the_fake_speaks_bolt_as_a_real_driver_reads_it(fake):
    [row] = driver_rows(fake.port, "MATCH (m:`Temporal`) RETURN m ORDER BY id(m)")
    props = row["m"]["props"]
    assert row["m"]["id"] == 10 and row["m"]["labels"] == ["Temporal"]
    del props["name"], props["points"]
    assert props == {
        "date": {"Date": {"year": 2024, "month": 2, "day": 29}},
        "local_time": {"LocalTime": {"hour": 12, "minute": 34, "second": 56, "nanosecond": 789000000}},
        "time": {"Time": {"hour": 12, "minute": 34, "second": 56, "nanosecond": 0, "timeZoneOffsetSeconds": 7200}},
        "local_date_time": {"LocalDateTime": {"year": 2024, "month": 1, "day": 1, "hour": 12, "minute": 0,
                                              "second": 0, "nanosecond": 500000}},
        "date_time": {"DateTime": {"year": 2024, "month": 1, "day": 1, "hour": 12, "minute": 0, "second": 0,
                                   "nanosecond": 0, "timeZoneOffsetSeconds": -18000}},
        "zoned": {"DateTime": {"year": 2024, "month": 7, "day": 1, "hour": 12, "minute": 0, "second": 0,
                               "nanosecond": 0, "timeZoneId": "Europe/Paris"}},
        # Bolt 4.4 without the "utc" patch knows no UTC forms: the driver hands them over as they came.
        "date_time_utc": {"Structure": {"signature": 0x49, "fields": [0, 0, 0]}},
        "zoned_utc": {"Structure": {"signature": 0x69, "fields": [PARIS_SUMMER_NOON - 7200, 0, "Europe/Paris"]}},
        "month": {"Duration": {"months": 1, "days": 0, "seconds": 0, "nanoseconds": 0}},
        "duration": {"Duration": {"months": 0, "days": 2, "seconds": 3, "nanoseconds": 4}},
        "point": {"Point": {"srid": 7203, "x": 1.5, "y": 2.5}},
        "point3": {"Point": {"srid": 9157, "x": 1, "y": 2, "z": 3}},
    }
    [keanu] = driver_rows(fake.port, "MATCH (m:`Person`) WHERE coalesce(m.`name`, m.`title`) = $v RETURN m LIMIT 1",
                          params={"v": "Keanu Reeves"})
    assert keanu["m"]["props"]["raw"] == {"Bytes": [0, 255, 127]}
    assert keanu["m"]["props"]["map"]["a"] == [True, None]
    rels = driver_rows(fake.port, "MATCH (n)-[r]->(m) WHERE id(n) = $id RETURN r, m ORDER BY type(r), id(m)",
                       params={"id": 0})
    assert [(r["r"]["type"], r["r"]["start"], r["r"]["end"], r["m"]["id"]) for r in rels] == [
        ("ACTED_IN", 0, 1, 1), ("ACTED_IN", 0, 1, 1), ("ACTED_IN", 0, 5, 5), ("KNOWS", 0, 2, 2)]
    assert rels[3]["r"]["props"] == {"since": 1999, "how": "work"}


@pytest.mark.parametrize("query, params, refusal", [
    ("MATCH (m:`Person`) WHERE m.`name` = 'Keanu Reeves' RETURN m LIMIT 1", {}, "holds a literal at \"'\""),
    ("MATCH (n)-[r]->(m) WHERE id(n) = 0 RETURN r, m ORDER BY type(r), id(m)", {}, "holds a literal at '0'"),
    ("MATCH (m:`Person`) WHERE m.`name` = $v RETURN m LIMIT 1", {}, "names the parameters ['v'] but [] were sent"),
    ("MATCH (m:`Movie`) RETURN count(m) AS c", {"v": 1}, "names the parameters [] but ['v'] were sent"),
])
def test_the_fake_refuses_values_outside_the_parameters(fake, query, params, refusal):
    """What the adapter's rows rely on: a value written into the text could not pass unseen."""
    done = driver_run(fake.port, query, params=params)
    assert done.returncode != 0
    assert refusal in done.stderr


def test_the_fake_pages_as_a_real_driver_asks(fake):
    since = len(fake.messages())
    rows = driver_rows(fake.port, "MATCH (n) UNWIND labels(n) AS l RETURN DISTINCT l ORDER BY l", fetch_size=2)
    assert [r["l"] for r in rows] == ["Director", "Empty", "Invalid", "Movie", "Odd", "Person", "Temporal"]
    assert [m["type"] for m in fake.messages(since) if m["type"] in ("RUN", "PULL")] == ["RUN"] + ["PULL"] * 4


# Whether the time zone library beside the module is mapped: before the first query, after the
# people (no date-times) are read, after the date-times with their named zones.
ZONE_LIBRARY_MAPPED = """
import json, sys
import _tolvo
def mapped():
    return any(line.rstrip().endswith("/_tolvo_zones.so") for line in open("/proc/self/maps"))
seen = [mapped()]
db = _tolvo.open(sys.argv[1])
answers = [db.values("/Person/*::::id")]
seen.append(mapped())
answers.append(db.values(sys.argv[2] + "::zoned"))
print(json.dumps({"mapped": seen + [mapped()], "answers": answers}))
"""


def test_the_zone_library_is_opened_by_the_first_named_zone(target):
    out = subprocess.run([sys.executable, "-c", ZONE_LIBRARY_MAPPED, target, TEMPORAL], capture_output=True,
                         text=True, check=True)
    assert json.loads(out.stdout) == {"mapped": [False, False, True],
                                      "answers": [[0, 2, 6, 3, 4], ["2024-07-01T12:00:00+02:00"]]}
