"""Apache AGE graphs inside PostgreSQL, over the throwaway server of pg_server with the AGE stand-in."""
import json

import pytest

import _tolvo
import age_standin
import pg_server

PASSWORD = pg_server.PASSWORD


class Numeric:
    """An agtype numeric: its digits, written with the annotation."""
    def __init__(self, digits):
        self.digits = digits


class Raw:
    """A value written as the text given."""
    def __init__(self, text):
        self.text = text


def agtype(value):
    """The value as AGE writes it: JSON with ": " and ", ", numerics annotated."""
    if isinstance(value, Numeric):
        return value.digits + "::numeric"
    if isinstance(value, Raw):
        return value.text
    if isinstance(value, dict):
        return "{" + ", ".join(json.dumps(k) + ": " + agtype(v) for k, v in value.items()) + "}"
    if isinstance(value, list):
        return "[" + ", ".join(agtype(v) for v in value) + "]"
    return json.dumps(value, ensure_ascii=False)


P, M, W, E = 844424930131969, 1125899906842625, 1407374883553281, 1688849860263937
VERTICES = {
    P: ("Person", {"name": "Keanu Reeves", "born": 1964, "zero": Raw("-0"), "big": 9223372036854775808,
                   "top": 9223372036854775807, "tags": ["a", 1, 2.5], "price": Numeric("12.50"),
                   "map": {"b": 1, "a": [True, None], "n": Numeric("1.5")}, "gone": None}),
    P + 1: ("Person", {"name": "Lana Wachowski"}),
    P + 2: ("Person", {"title": "Mr Anderson"}),
    P + 3: ("Person", {}),
    M: ("Movie", {"title": "The Matrix", "released": 1999, "lead": "Keanu Reeves"}),
    M + 1: ("Movie", {"title": "Speed", "lead": "Mr Anderson"}),
    M + 2: ("Movie", {"title": "Quotes", "lead": "O'Brien \\ Co"}),
    W: ("we$tolvo$ird", {"name": "x"}),
}
EDGES = [
    (E, "ACTED_IN", P, M, {"roles": ["Neo"]}),
    (E + 1, "ACTED_IN", P, M + 1, {"roles": ["Jack"]}),
    (E + 2, "KNOWS", P, P + 1, {"since": 1999}),
    (E + 3, "DIRECTED", P + 1, M, {}),
]
LISTED = {"Person": [P, P + 1, P + 2, P + 3], "Movie": [M + 2, M + 1, M], "we$tolvo$ird": [W]}
KEYS = "coalesce(m.`name`, m.`title`, id(m))"
RESOLVE = "MATCH (m:`Person`) WHERE coalesce(m.`name`, m.`title`) = $v RETURN m LIMIT 1"


def vertex(vid, label=True):
    entity = {"id": vid}
    if label:
        entity["label"] = VERTICES[vid][0]
    entity["properties"] = VERTICES[vid][1]
    return agtype(entity) + "::vertex"


def edge(eid, label, start, end, props):
    return agtype({"id": eid, "label": label, "end_id": end, "start_id": start, "properties": props}) + "::edge"


def edges_query(vid, incoming):
    arrow = "<-[r]-" if incoming else "-[r]->"
    return f"MATCH (n){arrow}(m) WHERE id(n) = {vid} RETURN r, m ORDER BY id(r)"


def params(value):
    return json.dumps({"v": value}, ensure_ascii=False, separators=(",", ":"))


def social_answers():
    answers = [(f"MATCH (m:`{label}`) RETURN m ORDER BY {KEYS}", None, 1, [[vertex(v)] for v in ids])
               for label, ids in LISTED.items()]
    answers.append(("MATCH (m:`Person`) RETURN count(m)", None, 1, [["4"]]))
    answers.append(("MATCH (m:`Movie`) RETURN count(m)", None, 1, [["3::numeric"]]))
    for vid in VERTICES:
        for incoming in (False, True):
            rows = [[edge(*e), vertex(e[2] if incoming else e[3])] for e in EDGES if e[3 if incoming else 2] == vid]
            if vid == P + 1 and not incoming:
                # A path cell and a vertex cell without a label: neither reads as a link, unless the vertex is known.
                path = "[" + vertex(P + 1) + ", " + edge(*EDGES[3]) + ", " + vertex(M) + "]::path"
                rows = [[path, vertex(M)], [edge(*EDGES[3]), vertex(M, label=False)]]
            answers.append((edges_query(vid, incoming), None, 2, rows))
    answers.append((RESOLVE, params("Keanu Reeves"), 1, [[vertex(P)]]))
    answers.append((RESOLVE, params("Mr Anderson"), 1, [[vertex(P + 2)]]))
    answers.append((RESOLVE, params("O'Brien \\ Co"), 1, []))
    return answers


def lone_graph(vid):
    """A graph of one vertex label with one vertex, listed without keys."""
    return ([("Thing", "v")], [("MATCH (m:`Thing`) RETURN m ORDER BY id(m)", None, 1,
                                [[agtype({"id": vid, "label": "Thing", "properties": {}}) + "::vertex"]])])


GRAPHS = {
    "social": ([("ACTED_IN", "e"), ("DIRECTED", "e"), ("KNOWS", "e"), ("Movie", "v"), ("Person", "v"),
                ("_ag_label_edge", "e"), ("_ag_label_vertex", "v"), ("we$tolvo$ird", "v"), ("odd", "x")],
               social_answers()),
    "a\\b": lone_graph(11),
    "o'k": lone_graph(12),
    "bare": ([], []),
}


@pytest.fixture(scope="module")
def server():
    s = pg_server.started_server()
    try:
        age_standin.build_module(s.dir)
        age_standin.install(s, "graphs", GRAPHS)
        age_standin.install(s, "tlsdb", {"social": GRAPHS["social"]})
        # Backslashes in ordinary string constants are escapes here.
        age_standin.install(s, "oldstrings", {k: GRAPHS[k] for k in ("a\\b", "o'k")},
                            standard_conforming_strings="off")
        s.create_database("plain")
        yield s
    finally:
        s.stop()


def target(server, graph="social", database="graphs", login=f"tolvo:{PASSWORD}", options="?key=name,title"):
    return f"age://{login}@127.0.0.1:{server.port}/{database}/{graph}{options}"


@pytest.fixture
def db(server, monkeypatch):
    monkeypatch.delenv("TOLVO_AGE_PASS", raising=False)
    monkeypatch.delenv("PGPASSWORD", raising=False)
    return _tolvo.open(target(server))


KEANU = '/Person/"Keanu Reeves"'
LANA = '/Person/"Lana Wachowski"'


@pytest.mark.parametrize("query, expected", [
    # Vertex labels only, hidden and odd ones left out, in name order.
    ("/*", ["/Movie", "/Person", "/we$tolvo$ird"]),
    ("^::::labels", [["Movie", "Person", "we$tolvo$ird"]]),
    ("^::::rel-types", [["ACTED_IN", "DIRECTED", "KNOWS"]]),
    # Named by the first key a vertex holds, else by its id; in the server's order.
    ("/Person/*", ["/Person/Keanu Reeves", "/Person/Lana Wachowski", "/Person/Mr Anderson", f"/Person/{P + 3}"]),
    ("/Person/*::::id", [P, P + 1, P + 2, P + 3]),
    (KEANU + "::::label", ["Person"]),
    (KEANU + "::born", [1964]),
    (KEANU + "::big", [9223372036854775808.0]),
    (KEANU + "::top", [9223372036854775807]),
    (KEANU + "::tags", [["a", 1, 2.5]]),
    # Numerics read as numbers, also inside a map, which reads as its compact JSON.
    (KEANU + "::price", [12.5]),
    (KEANU + "::map", ['{"b":1,"a":[true,null],"n":1.5}']),
    (KEANU + "::gone", [None]),
    (KEANU + "->*", ["/Movie/The Matrix", "/Movie/Speed", "/Person/Lana Wachowski"]),
    (KEANU + "->ACTED_IN::title", ["The Matrix", "Speed"]),
    (KEANU + '->ACTED_IN[$-::roles == "Neo"]::title', ["The Matrix"]),
    ('/Movie/"The Matrix"<-*', ["/Person/Keanu Reeves", "/Person/Lana Wachowski"]),
    (LANA + "<-KNOWS[$-::since = 1999]", ["/Person/Keanu Reeves"]),
    # A path is no edge, and a vertex without a label is no vertex unless it is known.
    (LANA + "->*", []),
    ("/Person::::n-rows", [4]),
    ("/Movie::::n-rows", [3]),
    ('/Movie/"The Matrix"::lead-->Person', ["/Person/Keanu Reeves"]),
    ("/Movie/Speed::lead-->Person", ["/Person/Mr Anderson"]),
    ("/Movie/Quotes::lead-->Person", []),
    # The Cypher text holds the first dollar tag, so the wrapper takes the next.
    ('/"we$tolvo$ird"/*', ["/we$tolvo$ird/x"]),
])
def test_graph_tree(db, query, expected):
    got = db.values(query)
    assert got == expected
    assert [type(v) for v in got] == [type(v) for v in expected]


def test_minus_zero_is_a_float(db):
    [zero] = db.values(KEANU + "::zero")
    assert zero == 0 and str(zero) == "-0.0"


def test_a_known_vertex_needs_no_label(db):
    db.nodes("/Movie/*")
    assert db.nodes(LANA + "->*") == ["/Movie/The Matrix"]


def test_values_travel_in_the_parameter_map(db, server):
    db.nodes("/Movie/*::lead-->Person")
    resolves = [(g, p) for g, q, p in age_standin.asked(server, "graphs") if q == RESOLVE]
    assert ("social", params("O'Brien \\ Co")) in resolves
    assert ("social", params("Keanu Reeves")) in resolves


def test_a_label_lists_once(db, server):
    before = len(age_standin.asked(server, "graphs"))
    assert len(db.nodes("/Movie/*")) == 3
    assert len(db.nodes("/Movie/*")) == 3
    assert len(age_standin.asked(server, "graphs")) == before + 1


@pytest.mark.parametrize("database, graph, expected", [
    # Bound as a parameter in the catalogue queries, written as an escape string in the wrapper.
    ("graphs", "a\\b", ["/Thing/11"]),
    ("graphs", "o'k", ["/Thing/12"]),
    ("oldstrings", "a\\b", ["/Thing/11"]),
    ("oldstrings", "o'k", ["/Thing/12"]),
    ("graphs", "bare", []),
])
def test_graph_names(server, database, graph, expected):
    db = _tolvo.open(target(server, graph, database=database, options=""))
    assert db.nodes("/*/*") == expected


@pytest.mark.parametrize("make, message", [
    (lambda s: target(s, "x"), "connecting to AGE: age: no graph named 'x'"),
    (lambda s: target(s, database="plain"),
     'connecting to AGE: age: ERROR:  could not access file "age": No such file or directory'),
    (lambda s: f"age://tolvo:pw@127.0.0.1:{s.port}/graphs",
     "connecting to AGE: age target: age://tolvo:***@127.0.0.1:{port}/graphs "
     "(expected age://[USER[:PASS]@]HOST[:PORT]/DB/GRAPH[?key=PROP])"),
    (lambda s: "age://u:pw@db.example/shop/social?sslmode=require",
     "connecting to AGE: age: a password goes to a host off this machine only over TLS that checks the host's "
     "name: leave sslmode out or set it to verify-full"),
])
def test_opening_failures(server, make, message):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(make(server))
    assert str(raised.value) == message.format(port=server.port)


def test_a_wrong_password_is_not_shown(server):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target(server, login="tolvo:Wr0ng-Secret"))
    message = str(raised.value)
    assert message.startswith(f'connecting to AGE: age: connection to server at "127.0.0.1", port {server.port} '
                              'failed: FATAL:  password authentication failed for user "tolvo"')
    assert "Wr0ng-Secret" not in message


@pytest.mark.parametrize("env, opens", [
    ({"TOLVO_AGE_PASS": PASSWORD, "PGPASSWORD": "wrong"}, True),
    ({"TOLVO_AGE_PASS": "", "PGPASSWORD": PASSWORD}, True),
    ({"TOLVO_AGE_PASS": "wrong", "PGPASSWORD": PASSWORD}, False),
    ({}, False),
])
def test_password_from_the_environment(server, monkeypatch, env, opens):
    for name in ("TOLVO_AGE_PASS", "PGPASSWORD"):
        monkeypatch.delenv(name, raising=False)
    for name, value in env.items():
        monkeypatch.setenv(name, value)
    if opens:
        assert _tolvo.open(target(server, login="tolvo")).nodes("/*")[0] == "/Movie"
    else:
        with pytest.raises(ValueError, match="^connecting to AGE: age: connection to server at "):
            _tolvo.open(target(server, login="tolvo"))


def test_a_tls_only_server(server):
    tls = target(server, database="tlsdb", options=f"?key=name,title&sslmode=verify-full&sslrootcert={server.ca}")
    assert _tolvo.open(tls).values(KEANU + "::born") == [1964]
    # On this machine TLS is not asked for unless the target says so.
    with pytest.raises(ValueError, match="^connecting to AGE: age: connection to server at .*no encryption"):
        _tolvo.open(target(server, database="tlsdb"))


@pytest.mark.parametrize("query, failing, message", [
    ("/Person/*", f"MATCH (m:`Person`) RETURN m ORDER BY {KEYS}", "age: listing label Person"),
    (KEANU + "->*", edges_query(P, False), f"age: reading the edges of vertex {P}"),
    ("/Person::::n-rows", "MATCH (m:`Person`) RETURN count(m)", "age: counting a label"),
    ('/Movie/"The Matrix"::lead-->Person', RESOLVE, "age: resolving into label Person"),
])
def test_failed_reads_are_recorded_and_read_again(db, server, query, failing, message):
    age_standin.set_failure(server, "graphs", failing, "injected")
    try:
        with pytest.raises(ValueError) as raised:
            db.values(query)
        assert str(raised.value).startswith(f"refused: {message}: age: ERROR:  injected")
    finally:
        age_standin.set_failure(server, "graphs", failing, None)
    assert db.values(query) != []


def test_a_closed_connection_fails_once_then_connects_again(db, server):
    assert db.values(KEANU + "::born") == [1964]
    server.psql("postgres", "SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity "
                            "WHERE datname = 'graphs' AND pid <> pg_backend_pid()")
    with pytest.raises(ValueError, match="^refused: age: listing label Movie: age: "):
        db.values("/Movie/*")
    # The next query connects anew and runs the session's setup again.
    assert len(db.values("/Movie/*")) > 0
    assert db.values(KEANU + "::born") == [1964]
