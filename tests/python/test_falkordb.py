"""FalkorDB graphs over the Redis protocol, served by a loopback fake that answers the graph commands
with FalkorDB's verbose replies."""
import json
import pathlib
import subprocess
import sys

import pytest

import _tolvo
import redis_server

FAKE = pathlib.Path(__file__).resolve().parents[1] / "fakes" / "falkor_resp.py"
PASSWORD = "s3cret"

GRAPH = {
    "nodes": [
        {"labels": ["Person"], "props": {"name": "Keanu Reeves", "born": 1964, "tags": ["a", 1, 2.5], "code": "007",
                                         "sci": "1e3", "nan": "nan", "yes": "true", "score": 2.5, "flag": True,
                                         "gone": None}},
        {"labels": ["Movie"], "props": {"title": "The Matrix", "released": 1999, "lead": "Keanu Reeves"}},
        {"labels": ["Person", "Director"], "props": {"name": "Lana Wachowski"}},
        {"labels": ["Person"], "props": {"title": "Mr Anderson"}},
        {"labels": ["Person"], "props": {}},
        {"labels": ["Movie"], "props": {"title": "Speed", "lead": "Mr Anderson", "star": 3}},
        {"labels": ["Sequel"], "props": {"name": "unlisted"}},
        {"labels": ["Movie"], "props": {"title": "Quotes", "lead": "O'Brien \\ x"}},
        {"labels": ["Person"], "props": {"name": "O'Brien \\ x"}},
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

    def call(self, *args):
        c = redis_server.Client(self.port)
        try:
            return c.call(*args)
        finally:
            c.close()

    def log(self):
        return json.loads(self.call("FAKE.LOG"))

    def fail(self, match, mode, count=1):
        self.call("FAKE.FAIL", match, mode, count)

    def stop(self):
        self.process.kill()
        self.process.wait()


@pytest.fixture(scope="module")
def fake(tmp_path_factory):
    path = tmp_path_factory.mktemp("falkor") / "graph.json"
    path.write_text(json.dumps(GRAPH))
    server = Fake(path, "--password", PASSWORD)
    yield server
    server.stop()


def target(fake, rest="/social?key=name,title"):
    return f"falkor://:{PASSWORD}@127.0.0.1:{fake.port}{rest}"


@pytest.fixture
def db(fake):
    fake.call("FAKE.RESET")
    return _tolvo.open(target(fake))


KEANU = '/Person/"Keanu Reeves"'


@pytest.mark.parametrize("query, expected", [
    ("/*", ["/Director", "/Movie", "/Person", "/Sequel"]),
    ("^::::labels", [["Director", "Movie", "Person", "Sequel"]]),
    ("^::::rel-types", [["ACTED_IN", "DIRECTED", "KNOWS"]]),
    # Ordered by each key in turn, a node without the first after those with it; named by the first key it holds.
    ("/Person/*", ["/Person/Keanu Reeves", "/Person/Lana Wachowski", "/Person/O'Brien \\ x", "/Person/Mr Anderson",
                   "/Person/4"]),
    ("/Director/*", ["/Person/Lana Wachowski"]),
    ("/Person/*::::id", [0, 2, 8, 3, 4]),
    (KEANU + "::born", [1964]),
    (KEANU + "::tags", [["a", 1, "2.5"]]),
    # Strings stay the texts they were stored as; floats and booleans come as text in the verbose replies.
    (KEANU + "::code", ["007"]),
    (KEANU + "::sci", ["1e3"]),
    (KEANU + "::nan", ["nan"]),
    (KEANU + "::yes", ["true"]),
    (KEANU + "::score", ["2.5"]),
    (KEANU + "::flag", ["true"]),
    (KEANU + "::gone", [None]),
    (KEANU + "::nosuch", [None]),
    (KEANU + "::::labels", [["Person"]]),
    ('/Person/"Lana Wachowski"::::labels', [["Person", "Director"]]),
    (KEANU + "->*", ["/Movie/The Matrix", "/Movie/Speed", "/Person/Lana Wachowski"]),
    (KEANU + "->ACTED_IN::title", ["The Matrix", "Speed"]),
    (KEANU + '->ACTED_IN[$-::roles == "Neo"]::title', ["The Matrix"]),
    ('/Movie/"The Matrix"<-*', ["/Person/Keanu Reeves", "/Person/Lana Wachowski"]),
    ('/Person/"Lana Wachowski"<-KNOWS[$-::since = 1999]', ["/Person/Keanu Reeves"]),
    ("/Person::::n-rows", [5]),
    # A reference resolves into a label by the same key rule that names nodes.
    ('/Movie/"The Matrix"::lead-->Person', ["/Person/Keanu Reeves"]),
    ("/Movie/Speed::lead-->Person", ["/Person/Mr Anderson"]),
    ("/Movie/Speed::lead-->Director", []),
    ("/Movie/Quotes::lead-->Person", ["/Person/O'Brien \\ x"]),
])
def test_graph_tree(db, query, expected):
    got = db.values(query)
    assert got == expected
    assert [type(v) for v in got] == [type(v) for v in expected]


def test_values_travel_as_parameters_and_queries_read_only(db, fake):
    db.nodes("/Movie/Quotes::lead-->Person")
    log = fake.log()
    assert log[0] == ["AUTH", PASSWORD]
    assert all(entry[:2] == ["GRAPH.RO_QUERY", "social"] for entry in log[1:])
    assert log[-1][2] == ("CYPHER v='O\\'Brien \\\\ x' MATCH (m:`Person`) WHERE coalesce(m.`name`, m.`title`) = $v "
                          "RETURN m LIMIT 1")


def test_without_keys_nodes_are_named_and_resolved_by_id(fake):
    db = _tolvo.open(target(fake, "/social"))
    assert db.nodes("/Movie/*") == ["/Movie/1", "/Movie/5", "/Movie/7"]
    assert db.nodes("/Movie/5::star-->Person") == ["/Person/3"]
    assert fake.log()[-1][2] == "CYPHER v='3' MATCH (m:`Person`) WHERE id(m) = toInteger($v) RETURN m LIMIT 1"


def test_read_only_falls_back_only_when_the_command_is_unknown(db, fake):
    fake.call("FAKE.RESET")
    fake.fail("*", "unknown")
    assert db.nodes("/Movie/*") == ["/Movie/Quotes", "/Movie/Speed", "/Movie/The Matrix"]
    assert [entry[0] for entry in fake.log()] == ["GRAPH.RO_QUERY", "GRAPH.QUERY"]
    fake.fail("*", "refuse")
    with pytest.raises(ValueError) as raised:
        db.values("/Sequel/*")
    assert str(raised.value) == ("refused: falkordb: listing label Sequel: falkordb: graph.RO_QUERY is to be "
                                 "executed only on read-only queries")
    assert "GRAPH.QUERY" not in [entry[0] for entry in fake.log()[2:]]


@pytest.mark.parametrize("query, match, message", [
    ("/Person/*", "MATCH (m:`Person`) RETURN m", "refused: falkordb: listing label Person: falkordb: ERR injected failure"),
    ("/Person::::n-rows", "count(m)", "refused: falkordb: counting a label: falkordb: ERR injected failure"),
    ('/Movie/"The Matrix"::lead-->Person', "LIMIT 1",
     "refused: falkordb: resolving into label Person: falkordb: ERR injected failure"),
])
def test_failed_reads_are_recorded(db, fake, query, match, message):
    fake.fail(match, "error")
    with pytest.raises(ValueError) as raised:
        db.values(query)
    assert str(raised.value) == message
    assert db.values(query)


def test_a_failed_relationship_read_is_read_again(db, fake):
    assert db.nodes(KEANU) == ["/Person/Keanu Reeves"]
    fake.fail("WHERE id(n) = 0", "error")
    with pytest.raises(ValueError, match="^refused: falkordb: reading the relationships of node 0: falkordb: ERR "):
        db.nodes(KEANU + "->*")
    assert db.nodes(KEANU + "->ACTED_IN") == ["/Movie/The Matrix", "/Movie/Speed"]


def test_a_half_read_reply_is_never_taken_for_a_later_one(db, fake):
    fake.fail("MATCH (m:`Movie`) RETURN m", "partial")
    with pytest.raises(ValueError) as raised:
        db.values("/Movie/*")
    assert str(raised.value) == (f"refused: falkordb: listing label Movie: falkordb: 127.0.0.1:{fake.port} closed "
                                 "the connection")
    assert db.values("/Person/*::::id") == [0, 2, 8, 3, 4]
    assert db.nodes("/Movie/*") == ["/Movie/Quotes", "/Movie/Speed", "/Movie/The Matrix"]
    # The new connection logged in again.
    assert [entry[0] for entry in fake.log()].count("AUTH") == 2


def test_a_stalled_server_times_out(fake, monkeypatch):
    monkeypatch.setenv("TOLVO_HTTP_TIMEOUT", "1")
    stalled = _tolvo.open(target(fake))
    fake.fail("*", "stall")
    with pytest.raises(ValueError) as raised:
        stalled.values("/Person::::n-rows")
    assert str(raised.value) == (f"refused: falkordb: counting a label: falkordb: no answer from "
                                 f"127.0.0.1:{fake.port} within 1 s")
    assert stalled.values("/Person::::n-rows") == [5]


@pytest.mark.parametrize("make, message", [
    (lambda p: f"falkor://:{PASSWORD}@127.0.0.1:{p}",
     "connecting to FalkorDB: falkordb target: falkor://:***@127.0.0.1:{p} "
     "(expected falkor://[USER:PASS@]HOST[:PORT]/GRAPH[?key=PROP])"),
    (lambda p: f"falkor://127.0.0.1:{p}/?x=/g",
     "connecting to FalkorDB: falkordb target: falkor://127.0.0.1:{p}/?x=/g "
     "(expected falkor://[USER:PASS@]HOST[:PORT]/GRAPH[?key=PROP])"),
    (lambda p: f"falkor://:wrong@127.0.0.1:{p}/social",
     "connecting to FalkorDB: falkordb: authenticating: WRONGPASS invalid username-password pair or user is disabled."),
    (lambda p: f"falkor://127.0.0.1:{p}/social", "connecting to FalkorDB: falkordb: NOAUTH Authentication required."),
    (lambda p: f"falkor://:{PASSWORD}@127.0.0.1:{p}/other",
     "connecting to FalkorDB: falkordb: ERR Invalid graph operation on empty key"),
    # Every path segment but the last goes to the Redis client, which reads it as the database.
    (lambda p: f"falkor://:{PASSWORD}@127.0.0.1:{p}/3/social",
     "connecting to FalkorDB: falkordb: selecting database 3: ERR unknown command 'SELECT', with args beginning with: "),
    (lambda p: "falkor://u:pw@graph.example/social",
     "connecting to FalkorDB: falkordb: a password goes to a host off this machine only over TLS: "
     "write the target with falkors://"),
])
def test_opening_failures(fake, make, message):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(make(fake.port))
    assert str(raised.value) == message.format(p=fake.port)


def test_more_slashes_and_options(fake):
    assert _tolvo.open(target(fake, "/0/social?key=title")).nodes("/Movie/*") == [
        "/Movie/Quotes", "/Movie/Speed", "/Movie/The Matrix"]
    # A "?" ends the path: the slash after it is part of the option.
    assert _tolvo.open(target(fake, "/social?key=title/x")).nodes("/Movie/*") == ["/Movie/1", "/Movie/5", "/Movie/7"]


def test_the_tls_form_is_routed(fake, monkeypatch):
    # The fake speaks no TLS: the handshake fails (and a fake that kept silent could not hold it long).
    monkeypatch.setenv("TOLVO_HTTP_TIMEOUT", "2")
    with pytest.raises(ValueError) as raised:
        _tolvo.open(f"falkors://:{PASSWORD}@127.0.0.1:{fake.port}/social")
    assert str(raised.value).startswith(f"connecting to FalkorDB: falkordb: TLS with 127.0.0.1:{fake.port}: ")
