"""Neo4j databases through their HTTP transaction endpoint, served by a loopback fake."""
import json
import pathlib
import subprocess
import sys
import urllib.request

import pytest

import _tolvo

FAKE = pathlib.Path(__file__).resolve().parents[1] / "fakes" / "neo4j_http.py"

GRAPH = {
    "nodes": [
        {"labels": ["Person"], "props": {"name": "Keanu Reeves", "born": 1964, "zero": "#raw:-0",
                                         "big": 9223372036854775808, "top": 9223372036854775807,
                                         "tags": ["a", 1, 2.5], "map": {"b": 1, "a": [True, None]}}},
        {"labels": ["Movie"], "props": {"title": "The Matrix", "released": 1999, "lead": "Keanu Reeves"}},
        {"labels": ["Person", "Director"], "props": {"name": "Lana Wachowski"}},
        {"labels": ["Person"], "props": {"title": "Mr Anderson"}},
        {"labels": ["Person"], "props": {}},
        {"labels": ["Movie"], "props": {"title": "Speed", "lead": "Mr Anderson", "first": 1}},
        {"labels": ["Sequel"], "props": {"name": "unlisted"}},
    ],
    "rels": [
        {"type": "ACTED_IN", "start": 0, "end": 1, "props": {"roles": ["Neo"]}},
        {"type": "ACTED_IN", "start": 0, "end": 5, "props": {"roles": ["Jack"]}},
        {"type": "DIRECTED", "start": 2, "end": 1, "props": {}},
        {"type": "KNOWS", "start": 0, "end": 2, "props": {"since": 1999}},
    ],
}


class Fake:
    def __init__(self, graph_path, *args):
        self.process = subprocess.Popen([sys.executable, str(FAKE), str(graph_path), *args],
                                        stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline())

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def stats(self):
        with urllib.request.urlopen(self.url("/_stats")) as reply:
            return json.load(reply)

    def fail(self, match, status=0):
        request = urllib.request.Request(self.url("/_fail"), data=json.dumps({"match": match, "status": status})
                                         .encode(), method="POST")
        urllib.request.urlopen(request).close()

    def statements(self, since=0):
        return [s["statement"] for s in self.stats()["statements"][since:]]

    def stop(self):
        self.process.kill()
        self.process.wait()


@pytest.fixture(scope="module")
def fake(tmp_path_factory):
    path = tmp_path_factory.mktemp("neo4j") / "graph.json"
    path.write_text(json.dumps(GRAPH))
    server = Fake(path, "--auth", "neo4j:s3cret")
    yield server
    server.stop()


@pytest.fixture
def target(fake, monkeypatch):
    monkeypatch.delenv("TOLVO_NEO4J_PASS", raising=False)
    fake.fail(None)
    return f"neo4j://neo4j:s3cret@127.0.0.1:{fake.port}/movies?key=name,title"


@pytest.fixture
def db(target):
    return _tolvo.open(target)


KEANU = '/Person/"Keanu Reeves"'


@pytest.mark.parametrize("query, expected", [
    ("/*", ["/Director", "/Movie", "/Person", "/Sequel"]),
    ("^::::labels", [["Director", "Movie", "Person", "Sequel"]]),
    ("^::::rel-types", [["ACTED_IN", "DIRECTED", "KNOWS"]]),
    # Named by the first key a node holds, else by its element id's last piece; listed in that order.
    ("/Person/*", ["/Person/4", "/Person/Keanu Reeves", "/Person/Lana Wachowski", "/Person/Mr Anderson"]),
    ("/Director/*", ["/Person/Lana Wachowski"]),
    ("/Person/*::::element-id", ["4:fake-db:4", "4:fake-db:0", "4:fake-db:2", "4:fake-db:3"]),
    (KEANU + "::born", [1964]),
    (KEANU + "::big", [9223372036854775808.0]),
    (KEANU + "::top", [9223372036854775807]),
    (KEANU + "::tags", [["a", 1, 2.5]]),
    (KEANU + "::map", ['{"b":1,"a":[true,null]}']),
    (KEANU + "::nosuch", [None]),
    (KEANU + "::::labels", [["Person"]]),
    ('/Person/"Lana Wachowski"::::label', ["Person"]),
    (KEANU + "->*", ["/Movie/The Matrix", "/Movie/Speed", "/Person/Lana Wachowski"]),
    (KEANU + "->ACTED_IN::title", ["The Matrix", "Speed"]),
    (KEANU + '->ACTED_IN[$-::roles == "Neo"]::title', ["The Matrix"]),
    ('/Movie/"The Matrix"<-*', ["/Person/Keanu Reeves", "/Person/Lana Wachowski"]),
    ('/Person/"Lana Wachowski"<-KNOWS[$-::since = 1999]', ["/Person/Keanu Reeves"]),
    ("/Person::::n-rows", [4]),
    (KEANU + "::::out-degree", [3]),
    ('/Movie/"The Matrix"::::in-degree', [2]),
    # A reference resolves into a label by the same key rule that names nodes.
    ('/Movie/"The Matrix"::lead-->Person', ["/Person/Keanu Reeves"]),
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


def test_a_label_lists_once_and_says_so(db, fake):
    assert db.values("/Movie::::loaded") == [False]
    since = len(fake.statements())
    assert len(db.nodes("/Movie/*")) == 2
    assert len(db.nodes("/Movie/*")) == 2
    assert db.values("/Movie::::loaded") == [True]
    assert sum(s.startswith("MATCH (m:`Movie`) RETURN elementId") for s in fake.statements(since)) == 1


def test_values_travel_as_parameters(db, fake):
    since = len(fake.stats()["statements"])
    db.nodes('/Movie/"The Matrix"::lead-->Person')
    [resolve] = [s for s in fake.stats()["statements"][since:] if "LIMIT 1" in s["statement"]]
    assert resolve["statement"] == ("MATCH (m:`Person`) WHERE coalesce(m.`name`, m.`title`) = $v "
                                    "RETURN elementId(m), labels(m), properties(m) LIMIT 1")
    assert resolve["parameters"] == {"v": "Keanu Reeves"}


def test_link_properties_come_with_the_walk(db, fake):
    assert db.values(KEANU + "->KNOWS[$-::since = 1999]::name") == ["Lana Wachowski"]
    since = len(fake.statements())
    assert db.values(KEANU + "->KNOWS[$-::since = 1999]::name") == ["Lana Wachowski"]
    assert fake.statements(since) == []


@pytest.mark.parametrize("make, message", [
    (lambda port: f"neo4j://neo4j:wrong@127.0.0.1:{port}/movies",
     "connecting to Neo4j: neo4j: http://127.0.0.1:{port}/db/movies/tx/commit: status code 401"),
    (lambda port: f"neo4j://127.0.0.1:{port}",
     "connecting to Neo4j: neo4j: http://127.0.0.1:{port}/db/neo4j/tx/commit: status code 401"),
    (lambda port: "neo4j://neo4j:pw@127.0.0.1:",
     "connecting to Neo4j: neo4j target: neo4j://neo4j:***@127.0.0.1: "
     "(expected neo4j://[USER:PASS@]HOST[:7474][/DBNAME][?key=PROP])"),
    (lambda port: "neo4j://neo4j:pw@db.example/movies",
     "connecting to Neo4j: neo4j: a login goes to a host off this machine only over TLS: "
     "write the target with neo4j+s://"),
])
def test_opening_failures(fake, make, message):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(make(fake.port))
    assert str(raised.value) == message.format(port=fake.port)


def test_the_tls_form_is_routed_to_https():
    with pytest.raises(ValueError) as raised:
        _tolvo.open("neo4j+s://u:pw@127.0.0.1:1/g")
    assert str(raised.value).startswith("connecting to Neo4j: neo4j: https://127.0.0.1:1/db/g/tx/commit: ")


def test_password_from_the_environment(fake, monkeypatch):
    monkeypatch.setenv("TOLVO_NEO4J_PASS", "s3cret")
    assert _tolvo.open(f"neo4j://neo4j@127.0.0.1:{fake.port}").nodes("/*")[0] == "/Director"


@pytest.mark.parametrize("query, match, status, message", [
    ("/Person/*", "MATCH (m:`Person`) RETURN elementId", 500,
     "refused: neo4j: listing label Person: neo4j: http://127.0.0.1:{port}/db/movies/tx/commit: status code 500"),
    ("/Person::::n-rows", "count(m)", 0,
     "refused: neo4j: counting label Person: neo4j: Neo.TransientError.General.DatabaseUnavailable: injected"),
])
def test_failed_reads_are_recorded(db, fake, query, match, status, message):
    fake.fail(match, status)
    with pytest.raises(ValueError) as raised:
        db.values(query)
    assert str(raised.value) == message.format(port=fake.port)


def test_a_failed_relationship_read_is_read_again(db, fake):
    assert db.nodes(KEANU) == ["/Person/Keanu Reeves"]
    fake.fail("MATCH (n) WHERE elementId(n) = $eid MATCH")
    with pytest.raises(ValueError, match="^refused: neo4j: reading the relationships of 4:fake-db:0: neo4j: "):
        db.nodes(KEANU + "->*")
    fake.fail(None)
    assert db.nodes(KEANU + "->ACTED_IN") == ["/Movie/The Matrix", "/Movie/Speed"]


def test_ipv6_loopback_host(tmp_path):
    path = tmp_path / "graph.json"
    path.write_text(json.dumps(GRAPH))
    server = Fake(path, "--ipv6")
    try:
        assert _tolvo.open(f"neo4j://[::1]:{server.port}").nodes("/*") == ["/Director", "/Movie", "/Person", "/Sequel"]
    finally:
        server.stop()


@pytest.fixture(scope="module")
def crowd():
    server = Fake("--generate", "1200", "2400")
    yield server
    server.stop()


def test_a_step_from_many_nodes_reads_relationships_in_batches(crowd):
    db = _tolvo.open(f"neo4j://127.0.0.1:{crowd.port}?key=name")
    assert len(db.nodes("/Person/*")) == 1200
    since = len(crowd.statements())
    assert db.values("/Person/* @| count") == [1200]
    reached = db.values("/Person/*->KNOWS @| count")
    assert reached == [1200]
    batches = [s for s in crowd.stats()["statements"][since:] if "IN $eids" in s["statement"]]
    assert [len(b["parameters"]["eids"]) for b in batches] == [500, 500, 200]
    assert all("elementId(n) = $eid" not in s for s in crowd.statements(since))
    # Read once: the same step again sends nothing.
    since = len(crowd.statements())
    assert db.values("/Person/*->KNOWS @| count") == [1200]
    assert crowd.statements(since) == []


def test_a_step_from_one_node_sends_no_batch(crowd):
    db = _tolvo.open(f"neo4j://127.0.0.1:{crowd.port}?key=name")
    since = len(crowd.statements())
    assert db.nodes("/Person/p5->KNOWS")
    assert not any("IN $eids" in s for s in crowd.statements(since))
