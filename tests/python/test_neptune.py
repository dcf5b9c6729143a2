"""Neptune graphs through signed openCypher requests, served by a loopback fake that checks
every signature with botocore."""
import json
import pathlib
import subprocess
import sys
import urllib.request

import pytest

import _tolvo

FAKE = pathlib.Path(__file__).resolve().parents[1] / "fakes" / "neptune_http.py"
KEY = ("AKIDNEPTUNE", "neptune/secret+key")
TEMPORARY = ("ASIATEMPORARY", "temporary/secret", "SESSION/token+1=")

GRAPH = {
    "nodes": [
        {"id": "p-keanu", "labels": ["Person"], "props": {
            "name": "Keanu Reeves", "born": 1964, "zero": "#raw:-0", "big": 9223372036854775808,
            "top": 9223372036854775807, "tags": ["a", 1, 2.5], "map": {"b": 1, "a": [True, None]}, "nothing": None}},
        {"id": "m-matrix", "labels": ["Movie"], "props": {"title": "The Matrix", "released": 1999,
                                                           "lead": "Keanu Reeves"}},
        {"id": "p-lana", "labels": ["Person", "Director"], "props": {"name": "Lana Wachowski"}},
        {"id": "p-anderson", "labels": ["Person"], "props": {"title": "Mr Anderson"}},
        {"id": "p-4", "labels": ["Person"], "props": {}},
        {"id": "m-speed", "labels": ["Movie"], "props": {"title": "Speed", "lead": "Mr Anderson"}},
        {"id": "s-unlisted", "labels": ["Sequel"], "props": {"name": "unlisted"}},
        {"id": "c-1", "labels": ["Caf\u00e9's Menu"], "props": {"name": "x"}},
        # A node whose id is no text is skipped wherever it comes.
        {"id": "#raw:42", "labels": ["Person"], "props": {"name": "Numeric"}},
    ],
    "rels": [
        {"type": "ACTED_IN", "start": 0, "end": 1, "props": {"roles": ["Neo"]}},
        {"type": "ACTED_IN", "start": 0, "end": 5, "props": {"roles": ["Jack"]}},
        {"type": "DIRECTED", "start": 2, "end": 1, "props": {}},
        {"type": "KNOWS", "start": 0, "end": 2, "props": {"since": 1999, "note": None}},
        {"type": "KNOWS", "start": 0, "end": 6, "props": {}},
        {"type": "KNOWS", "start": 0, "end": 8, "props": {}},
    ],
    # Out of order and twice; Sequel is missing.
    "summary": ["Person", "Movie", "Director", "Person", "Caf\u00e9's Menu", "Movie"],
}


class Fake:
    def __init__(self, graph_path):
        self.process = subprocess.Popen(
            [sys.executable, str(FAKE), str(graph_path), "%s:%s" % KEY, "%s:%s:%s" % TEMPORARY],
            stdout=subprocess.PIPE, text=True, cwd=str(FAKE.parent))
        self.port = int(self.process.stdout.readline())
        self.endpoint = "http://127.0.0.1:%d" % self.port

    def requests(self, since=0):
        with urllib.request.urlopen(self.endpoint + "/_stats") as reply:
            return json.load(reply)["requests"][since:]

    def queries(self, since=0):
        return [r["query"] for r in self.requests(since) if r["method"] == "POST"]

    def set(self, **state):
        request = urllib.request.Request(self.endpoint + "/_set", data=json.dumps(state).encode(), method="POST")
        urllib.request.urlopen(request).close()

    def stop(self):
        self.process.kill()
        self.process.wait()


def start(tmp_path_factory, graph):
    path = tmp_path_factory.mktemp("neptune") / "graph.json"
    path.write_text(json.dumps(graph))
    return Fake(path)


@pytest.fixture(scope="module")
def fake(tmp_path_factory):
    server = start(tmp_path_factory, GRAPH)
    yield server
    server.stop()


@pytest.fixture(autouse=True)
def credentials(monkeypatch, tmp_path):
    for name in ("AWS_SESSION_TOKEN", "AWS_PROFILE", "AWS_REGION", "AWS_DEFAULT_REGION", "TOLVO_HTTP_TIMEOUT"):
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setenv("HOME", str(tmp_path))
    monkeypatch.setenv("AWS_ACCESS_KEY_ID", KEY[0])
    monkeypatch.setenv("AWS_SECRET_ACCESS_KEY", KEY[1])


@pytest.fixture
def target(fake):
    fake.set(fail=None, summary=GRAPH["summary"])
    return "neptune://?region=eu-west-1&endpoint=%s/&key=name,title" % fake.endpoint


@pytest.fixture
def db(target):
    return _tolvo.open(target)


KEANU = '/Person/"Keanu Reeves"'


@pytest.mark.parametrize("query, expected", [
    ("/*", ["/Caf\u00e9's Menu", "/Director", "/Movie", "/Person"]),
    ("^::::labels", [["Caf\u00e9's Menu", "Director", "Movie", "Person"]]),
    # Named by the first key a node holds, else by its id; listed in that order.
    ("/Person/*", ["/Person/Keanu Reeves", "/Person/Lana Wachowski", "/Person/Mr Anderson", "/Person/p-4"]),
    ("/Director/*", ["/Person/Lana Wachowski"]),
    ("/\"Caf\u00e9's Menu\"/*", ["/Caf\u00e9's Menu/x"]),
    ("/Person/*::::id", ["p-keanu", "p-lana", "p-anderson", "p-4"]),
    (KEANU + "::born", [1964]),
    (KEANU + "::big", [9223372036854775808.0]),
    (KEANU + "::top", [9223372036854775807]),
    (KEANU + "::tags", [["a", 1, 2.5]]),
    (KEANU + "::map", ['{"b":1,"a":[true,null]}']),
    (KEANU + "::nothing", [None]),
    (KEANU + "::nosuch", [None]),
    (KEANU + "::::labels", [["Person"]]),
    ('/Person/"Lana Wachowski"::::labels', [["Person", "Director"]]),
    # By type, then by the id of the other end; a label not listed leaves a node without parent.
    (KEANU + "->*", ["/Movie/The Matrix", "/Movie/Speed", "/Person/Lana Wachowski", "/unlisted"]),
    (KEANU + "->ACTED_IN::title", ["The Matrix", "Speed"]),
    (KEANU + '->ACTED_IN[$-::roles == "Neo"]::title', ["The Matrix"]),
    ('/Movie/"The Matrix"<-*', ["/Person/Keanu Reeves", "/Person/Lana Wachowski"]),
    ('/Person/"Lana Wachowski"<-KNOWS[$-::since = 1999]', ["/Person/Keanu Reeves"]),
    ("/Person::::n-rows", [5]),
    ('/Movie/"The Matrix"::lead-->Person', ["/Person/Keanu Reeves"]),
    # A reference resolves by the same key rule that names nodes.
    ("/Movie/Speed::lead-->Person", ["/Person/Mr Anderson"]),
    ("/Movie/Speed::lead-->Director", []),
])
def test_graph_tree(db, query, expected):
    got = db.values(query)
    assert got == expected
    assert [type(v) for v in got] == [type(v) for v in expected]


def test_minus_zero_is_a_float(db):
    [zero] = db.values(KEANU + "::zero")
    assert zero == 0 and str(zero) == "-0.0"


def test_values_travel_as_parameters(db, fake):
    since = len(fake.requests())
    assert db.nodes('/Movie/"The Matrix"::lead-->Person') == ["/Person/Keanu Reeves"]
    assert db.nodes('/Movie/"The Matrix"<-*')
    sent = [(r["query"], r["parameters"]) for r in fake.requests(since)]
    assert ("MATCH (m:`Person`) WHERE coalesce(m.`name`, m.`title`) = $v RETURN m LIMIT 1",
            {"v": "Keanu Reeves"}) in sent
    assert ("MATCH (n)<-[r]-(m) WHERE id(n) = $id RETURN r, m ORDER BY type(r), id(m)", {"id": "m-matrix"}) in sent


def test_queries_go_as_signed_forms(db, fake):
    since = len(fake.requests())
    db.nodes("/\"Caf\u00e9's Menu\"/*")
    [listing] = fake.requests(since)
    assert listing["content_type"] == "application/x-www-form-urlencoded"
    assert listing["body"] == ("query=MATCH+%28m%3A%60Caf%C3%A9%27s+Menu%60%29+RETURN+m+ORDER+BY+coalesce"
                               "%28m.%60name%60%2C+m.%60title%60%2C+id%28m%29%29")


def test_labels_come_from_the_summary_once(fake, target):
    since = len(fake.requests())
    db = _tolvo.open(target)
    assert [r["path"] for r in fake.requests(since)] == ["/propertygraph/statistics/summary"]
    assert db.nodes("/*") == ["/Caf\u00e9's Menu", "/Director", "/Movie", "/Person"]


@pytest.mark.parametrize("summary, fail", [([], None), (None, None),
                                           (["Person"], {"match": "summary", "status": 500, "body": "down"})])
def test_the_label_query_stands_in_for_a_summary_without_labels(fake, target, summary, fail):
    fake.set(summary=summary, fail=fail)
    since = len(fake.requests())
    db = _tolvo.open(target)
    assert fake.queries(since) == ["MATCH (n) UNWIND labels(n) AS l RETURN DISTINCT l ORDER BY l"]
    assert db.nodes("/*") == ["/Caf\u00e9's Menu", "/Director", "/Movie", "/Person", "/Sequel"]


def test_a_graph_without_labels(tmp_path_factory):
    empty = start(tmp_path_factory, {"nodes": [], "rels": [], "summary": []})
    try:
        db = _tolvo.open("neptune://?endpoint=" + empty.endpoint)
        assert db.nodes("/*") == []
        assert db.values("^::::labels") == [[]]
    finally:
        empty.stop()


@pytest.mark.parametrize("query, match, status, body, message", [
    ("/Person/*", "RETURN m ORDER BY", 500, '{"detailedMessage":"boom","message":"no"}',
     "refused: neptune: listing label Person: neptune: 500: boom"),
    ("/Person/*", "RETURN m ORDER BY", 400, '{"detailedMessage":5,"message":"no"}',
     'refused: neptune: listing label Person: neptune: 400: {"detailedMessage":5,"message":"no"}'),
    ("/Person/*", "RETURN m ORDER BY", 500, "", "refused: neptune: listing label Person: neptune: 500: "),
    ("/Person::::n-rows", "count(m)", 503, '{"message":"busy"}',
     "refused: neptune: counting a label: neptune: 503: busy"),
    ('/Movie/"The Matrix"::lead-->Person', "LIMIT 1", 500, "x",
     "refused: neptune: resolving into label Person: neptune: 500: x"),
])
def test_failed_reads_are_recorded(db, fake, query, match, status, body, message):
    fake.set(fail={"match": match, "status": status, "body": body})
    with pytest.raises(ValueError) as raised:
        db.values(query)
    assert str(raised.value) == message


def test_an_answer_that_is_no_json(db, fake):
    fake.set(fail={"match": "RETURN m ORDER BY", "status": 200, "body": "not json"})
    with pytest.raises(ValueError) as raised:
        db.values("/Person/*")
    assert str(raised.value).startswith(
        "refused: neptune: listing label Person: neptune: decoding response: Failed to read JSON: ")


def test_a_failed_listing_is_listed_again(db, fake):
    fake.set(fail={"match": "RETURN m ORDER BY", "status": 500, "body": "x"})
    with pytest.raises(ValueError):
        db.nodes("/Movie/*")
    fake.set(fail=None)
    assert db.nodes("/Movie/*") == ["/Movie/Speed", "/Movie/The Matrix"]


def test_an_answer_without_results_is_no_rows(db, fake):
    fake.set(fail={"match": "RETURN m ORDER BY", "status": 200, "body": "{}"})
    assert db.nodes("/Movie/*") == []


def test_a_failed_relationship_read_is_read_again(db, fake):
    assert db.nodes(KEANU) == ["/Person/Keanu Reeves"]
    fake.set(fail={"match": "WHERE id(n) = $id", "status": 500, "body": "x"})
    with pytest.raises(ValueError) as raised:
        db.nodes(KEANU + "->*")
    assert str(raised.value) == "refused: neptune: reading the relationships of a node: neptune: 500: x"
    fake.set(fail=None)
    assert db.nodes(KEANU + "->ACTED_IN") == ["/Movie/The Matrix", "/Movie/Speed"]


def test_link_properties_come_with_the_walk(db, fake):
    assert db.values(KEANU + "->KNOWS[$-::since = 1999]::name") == ["Lana Wachowski"]
    since = len(fake.requests())
    assert db.values(KEANU + "->KNOWS[$-::since = 1999]::name") == ["Lana Wachowski"]
    assert fake.requests(since) == []


def test_a_session_token_is_signed(fake, target, monkeypatch):
    monkeypatch.setenv("AWS_ACCESS_KEY_ID", TEMPORARY[0])
    monkeypatch.setenv("AWS_SECRET_ACCESS_KEY", TEMPORARY[1])
    monkeypatch.setenv("AWS_SESSION_TOKEN", TEMPORARY[2])
    assert _tolvo.open(target).nodes("/Director/*") == ["/Person/Lana Wachowski"]


@pytest.mark.parametrize("make, message", [
    (lambda endpoint: "neptune://",
     "connecting to Neptune: neptune target: neptune:// (expected neptune://HOST[:8182][?region=\u2026&key=PROP])"),
    (lambda endpoint: "neptune://?region=eu-west-1",
     "connecting to Neptune: neptune target: neptune://?region=eu-west-1 "
     "(expected neptune://HOST[:8182][?region=\u2026&key=PROP])"),
    # Signed requests leave this machine only over TLS.
    (lambda endpoint: "neptune://?endpoint=http://db.example:8182",
     "connecting to Neptune: neptune: the endpoint http://db.example:8182 must use https: "
     "plain http only reaches a loopback host"),
    (lambda endpoint: "neptune://db.example?endpoint=" + endpoint + "&region=us-west-2",
     "connecting to Neptune: neptune: 403: the signature does not match"),
])
def test_opening_failures(fake, monkeypatch, make, message):
    fake.set(fail=None, summary=GRAPH["summary"])
    monkeypatch.setenv("AWS_SECRET_ACCESS_KEY", "wrong" if "us-west-2" in make("") else KEY[1])
    with pytest.raises(ValueError) as raised:
        _tolvo.open(make(fake.endpoint))
    assert str(raised.value) == message


def test_opening_without_credentials(fake, monkeypatch):
    monkeypatch.delenv("AWS_ACCESS_KEY_ID")
    with pytest.raises(ValueError) as raised:
        _tolvo.open("neptune://?endpoint=" + fake.endpoint)
    assert str(raised.value) == ("connecting to Neptune: neptune: no credentials in the chain "
                                 "(set AWS_ACCESS_KEY_ID / AWS_SECRET_ACCESS_KEY or ~/.aws/credentials)")
