"""SPARQL 1.1 endpoints: rdflib evaluates the adapter's own queries behind a loopback fake."""
import datetime
import json
import math
import pathlib
import subprocess
import sys
import urllib.parse
import urllib.request

import pytest

import _tolvo
import mail_kit

FAKE = pathlib.Path(__file__).resolve().parents[1] / "fakes" / "sparql_endpoint.py"
DATA = pathlib.Path(__file__).resolve().parents[1] / "fixtures" / "sparql" / "people.ttl"


class Endpoint:
    def __init__(self, data=DATA, tls=None):
        self.process = subprocess.Popen([sys.executable, str(FAKE), str(data), *(tls or ())], stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, text=True)
        self.port = int(self.process.stdout.readline())
        self.scheme = "https" if tls else "http"

    def url(self, path="/sparql"):
        return f"{self.scheme}://127.0.0.1:{self.port}{path}"

    def queries(self, since=0):
        with urllib.request.urlopen(self.url("/_stats")) as reply:
            return json.load(reply)["queries"][since:]

    def fail(self, match):
        request = urllib.request.Request(self.url("/_control"), data=json.dumps({"fail": match}).encode(),
                                         method="POST")
        urllib.request.urlopen(request).close()

    def stop(self):
        self.process.kill()
        self.process.wait()


@pytest.fixture(scope="module")
def endpoint():
    server = Endpoint()
    yield server
    server.stop()


@pytest.fixture
def store(endpoint):
    endpoint.fail(None)
    return _tolvo.open(f"sparql:{endpoint.url()}#key=rdfs:label")


ALICE = '/Person/"Alice Liddell"'
UTC = datetime.timezone.utc


@pytest.mark.parametrize("query, expected", [
    ("/*", ["/Author", "/City", "/Person"]),
    ("/*<class>", ["/Author", "/City", "/Person"]),
    # Named by their English (or untagged) label, else by the local name of their IRI; the
    # blank-node Person is no instance a later query could name.
    ("/Person/*", ["/Person/Alice Liddell", "/Person/bob", "/Person/carol"]),
    ("/Author/*", ["/Author/carol"]),
    ("/Person/*::name", ["Alice", "Bob", "Carol"]),
    ("/Person::::iri", ["http://example.org/Person"]),
    ("/Person::::n-rows", [4]),
    ("/Person::::complete", [True]),
    (ALICE + "::::iri", ["http://example.org/alice"]),
    (ALICE + "::label", ["Alice Liddell"]),
    (ALICE + "::motto", [["Curiouser", "Plain"]]),
    (ALICE + "::age", [42]),
    (ALICE + "::big", ["9223372036854775808"]),
    (ALICE + "::shoe", [37]),
    (ALICE + "::height", [1.65]),
    (ALICE + "::active", [True]),
    (ALICE + "::verified", [True]),
    (ALICE + "::retired", [False]),
    (ALICE + "::born", [datetime.datetime(2024, 2, 29, tzinfo=UTC)]),
    (ALICE + "::seen", [datetime.datetime(2024, 3, 1, 10, 30, tzinfo=UTC)]),
    (ALICE + "::badDate", ["2024-02-30"]),
    (ALICE + "::nap", [datetime.timedelta(hours=1, minutes=30)]),
    (ALICE + "::tenure", ["P1Y"]),
    (ALICE + "::knows", [None]),
    (ALICE + "::street", [None]),
    # IRI values are links; the type link reaches a resource node, not the class node.
    (ALICE + "->*", ["/Person/bob", "/Person/carol", "/Berlin", "/Person"]),
    (ALICE + "->knows", ["/Person/bob", "/Person/carol"]),
    (ALICE + "->livesIn::population", [3645000]),
    (ALICE + "->type::::iri", ["http://example.org/Person"]),
    (ALICE + "->type/*", []),
    # A blank-node subject gives no backlink.
    (ALICE + "<-*", ["/Person/bob"]),
    ("/Person/bob<-knows", ["/Person/Alice Liddell"]),
])
def test_store_tree(store, query, expected):
    got = store.values(query) if "::" in query else store.nodes(query)
    assert got == expected
    assert [type(v) for v in got] == [type(v) for v in expected]


def test_infinite_double(store):
    [reach] = store.values(ALICE + "::reach")
    assert math.isinf(reach) and reach > 0


def test_the_requests_as_sent(store, endpoint):
    since = len(endpoint.queries())
    store.nodes("/City/*")
    [listing, label] = endpoint.queries(since)
    assert listing["query"] == "SELECT ?s WHERE { ?s a <http://example.org/City> } ORDER BY ?s LIMIT 1000"
    assert listing["raw"] == ("query=SELECT+%3Fs+WHERE+%7B+%3Fs+a+%3Chttp%3A%2F%2Fexample.org%2FCity%3E+%7D+"
                              "ORDER+BY+%3Fs+LIMIT+1000")
    assert (listing["content_type"], listing["accept"], listing["user_agent"]) == (
        "application/x-www-form-urlencoded", "application/sparql-results+json", "tolvo-sparql")
    assert label["query"] == ("SELECT ?n WHERE { <http://example.org/berlin> <http://www.w3.org/2000/01/rdf-schema#label>"
                              " ?n . FILTER (lang(?n) = '' || langMatches(lang(?n), 'en')) } LIMIT 1")


@pytest.mark.parametrize("options, expected", [
    ("", ["/Person/alice", "/Person/bob", "/Person/carol"]),
    ("#key=rdfs:label&lang=de", ["/Person/Alice Liddell (de)", "/Person/Bob", "/Person/carol"]),
    ("#key=http://example.org/name", ["/Person/Alice", "/Person/Bob", "/Person/Carol"]),
    ("#limits=2", ["/Person/alice", "/Person/bob", "/Person/carol"]),
    ("#limit=-5", ["/Person/alice", "/Person/bob", "/Person/carol"]),
    ("#lang=x'y&key=rdfs:label", ["/Person/alice", "/Person/bob", "/Person/carol"]),
])
def test_target_options(endpoint, options, expected):
    assert _tolvo.open(f"sparql:{endpoint.url()}{options}").nodes("/Person/*") == expected


@pytest.mark.parametrize("limit, classes, people, complete", [
    (2, ["/Author", "/City"], None, None),
    # Blank nodes sort first; the blank-node instance counts towards the limit, though it is no node.
    (3, ["/Author", "/City", "/Person"], ["/Person/alice", "/Person/bob"], False),
    (4, ["/Author", "/City", "/Person"], ["/Person/alice", "/Person/bob", "/Person/carol"], False),
    (5, ["/Author", "/City", "/Person"], ["/Person/alice", "/Person/bob", "/Person/carol"], True),
    (0, [], None, None),
])
def test_limit_bounds_every_listing(endpoint, limit, classes, people, complete):
    since = len(endpoint.queries())
    store = _tolvo.open(f"sparql:{endpoint.url()}#limit=+{limit}")
    assert store.nodes("/*") == classes
    if people is not None:
        assert store.nodes("/Person/*") == people
        assert store.values("/Person::::complete") == [complete]
    assert all(q["query"].endswith(f"LIMIT {limit}") for q in endpoint.queries(since))


@pytest.mark.parametrize("path, message", [
    ("/broken", "connecting to the SPARQL endpoint: sparql: http://127.0.0.1:{port}/broken: status code 500"),
    ("/xml", "connecting to the SPARQL endpoint: sparql: Failed to read JSON: "),
])
def test_failing_endpoints(endpoint, path, message):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(f"sparql:{endpoint.url(path)}")
    assert str(raised.value).startswith(message.format(port=endpoint.port))


@pytest.fixture(scope="module")
def tls_endpoint(tmp_path_factory):
    directory = tmp_path_factory.mktemp("sparql-tls")
    ca = mail_kit.make_certificates(directory)
    server = Endpoint(tls=(str(directory / "server.pem"), str(directory / "server.key")))
    server.ca = str(ca)
    yield server
    server.stop()


@pytest.mark.parametrize("path, login", [
    ("/moved", False), ("/r301", False), ("/r302", False), ("/r307", False), ("/r308", False),
    # A login follows a redirect on its own host.
    ("/r307", True),
])
def test_redirects_are_followed(endpoint, path, login):
    # The query goes again, as a POST with its body, to the place the endpoint names.
    since = len(endpoint.queries())
    url = endpoint.url(path).replace("://", "://u:pw@") if login else endpoint.url(path)
    store = _tolvo.open(f"sparql:{url}")
    assert store.nodes("/*") == ["/Author", "/City", "/Person"]
    sent = endpoint.queries(since)
    assert [q["path"] for q in sent][:2] == [path, "/sparql"]
    assert sent[0]["query"] == sent[1]["query"]
    assert [q["authorization"] is not None for q in sent[:2]] == [login, login]


def quoted(url):
    return urllib.parse.quote(url, safe="")


@pytest.mark.parametrize("make, message", [
    # A 303 fetches the new place with GET, which this endpoint does not serve.
    (lambda e, t: e.url("/r303"), "{e}/sparql: status code 404 (redirected from {e}/r303)"),
    (lambda e, t: e.url("/loop"), "{e}/loop: status code 302: more than 10 redirects (redirected from {e}/loop)"),
    (lambda e, t: e.url("/r300"), "{e}/r300: status code 300"),
    # Followed to another host when no credentials ride along (nothing listens there).
    (lambda e, t: e.url("/to/" + quoted("http://127.0.0.2:9/sparql")),
     "http://127.0.0.2:9/sparql: Failed to connect to 127.0.0.2 port 9"),
    # Never to another host with a login, nor from https to plain http.
    (lambda e, t: e.url("/to/" + quoted("http://127.0.0.2:9/sparql")).replace("://", "://u:s3cret@"),
     "{e}/to/{away}: status code 307: the redirect to http://127.0.0.2:9/sparql is not followed: the request "
     "carries credentials, which go to its own host alone"),
    (lambda e, t: t.url("/to/" + quoted(e.url())),
     "{t}/to/{here}: status code 307: the redirect to {e}/sparql is not followed: it leaves https for plain http"),
    (lambda e, t: e.url("/to/" + quoted("ftp://127.0.0.1/x")),
     "{e}/to/{ftp}: status code 307: the redirect to ftp://127.0.0.1/x is not followed: no http or https URL"),
])
def test_redirects_not_followed(endpoint, tls_endpoint, monkeypatch, make, message):
    monkeypatch.setenv("SSL_CERT_FILE", tls_endpoint.ca)
    with pytest.raises(ValueError) as raised:
        _tolvo.open(f"sparql:{make(endpoint, tls_endpoint)}")
    expected = message.format(e=endpoint.url(""), t=tls_endpoint.url(""), away=quoted("http://127.0.0.2:9/sparql"),
                              here=quoted(endpoint.url()), ftp=quoted("ftp://127.0.0.1/x"))
    assert str(raised.value).startswith("connecting to the SPARQL endpoint: sparql: " + expected)
    assert "s3cret" not in str(raised.value)


def test_a_login_and_query_never_show_in_messages(endpoint):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(f"sparql:http://user:s3cret@127.0.0.1:{endpoint.port}/broken?apikey=s3cret")
    assert str(raised.value) == (f"connecting to the SPARQL endpoint: sparql: http://127.0.0.1:{endpoint.port}/broken: "
                                 "status code 500")
    [sent] = endpoint.queries()[-1:]
    assert sent["authorization"] is not None


@pytest.mark.parametrize("target, message", [
    ("sparql:", "sparql target: sparql: (expected sparql:URL[#limit=N&key=PRED&lang=L])"),
    ("sparql:#limit=5", "sparql target: sparql:#limit=5 (expected sparql:URL[#limit=N&key=PRED&lang=L])"),
    ("sparql:http://u:pw@query.example/sparql",
     "sparql: a login goes to a host off this machine only over TLS: write the endpoint with https://"),
    # A key in the query rides in the request line, in clear over plain http.
    ("sparql:http://query.example/sparql?apikey=s3cret",
     "sparql: a key in the query goes to a host off this machine only over TLS: write the endpoint with https://"),
    ("sparql:http://query.example/sparql?format=json&API_KEY=s3cret",
     "sparql: a key in the query goes to a host off this machine only over TLS: write the endpoint with https://"),
    ("sparql:http://query.example/sparql?access-token",
     "sparql: a key in the query goes to a host off this machine only over TLS: write the endpoint with https://"),
])
def test_target_failures(target, message):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    assert str(raised.value) == "connecting to the SPARQL endpoint: " + message


@pytest.mark.parametrize("match, query, message", [
    ("?s a <http://example.org/Person> } ORDER", "/Person/*",
     "refused: sparql: listing the instances of http://example.org/Person: sparql: "
     "http://127.0.0.1:{port}/sparql: status code 500"),
    ("?p ?o", ALICE + "::age",
     "refused: sparql: reading the triples of http://example.org/alice: sparql: "
     "http://127.0.0.1:{port}/sparql: status code 500"),
    ("?s ?p <", ALICE + "<-*",
     "refused: sparql: reading the triples that point at http://example.org/alice: sparql: "
     "http://127.0.0.1:{port}/sparql: status code 500"),
    ("COUNT", "/Person::::n-rows",
     "refused: sparql: counting the instances of http://example.org/Person: sparql: "
     "http://127.0.0.1:{port}/sparql: status code 500"),
])
def test_failed_reads_are_recorded(store, endpoint, match, query, message):
    store.nodes("/Person/*")
    if match == "?s a <http://example.org/Person> } ORDER":
        store = _tolvo.open(f"sparql:{endpoint.url()}")
    endpoint.fail(match)
    with pytest.raises(ValueError) as raised:
        store.values(query)
    assert str(raised.value) == message.format(port=endpoint.port)


def test_iris_that_would_break_a_query_are_never_sent():
    server = Endpoint(DATA.with_name("odd.ttl"))
    try:
        store = _tolvo.open(f"sparql:{server.url()}")
        assert store.nodes("/*") == ["/Odd space", "/Odd> } ; class"]
        assert store.nodes("/*/*") == []
        assert store.values("/*::::complete") == [True, True]
        assert store.values("/*::::n-rows") == [None, None]
        assert [q["query"] for q in server.queries()] == ["SELECT DISTINCT ?t WHERE { ?s a ?t } ORDER BY ?t LIMIT 1000"]
    finally:
        server.stop()


def test_a_failed_listing_is_asked_again(endpoint):
    store = _tolvo.open(f"sparql:{endpoint.url()}")
    endpoint.fail("?s a <http://example.org/Person> } ORDER")
    with pytest.raises(ValueError):
        store.values("/Person::::complete")
    endpoint.fail(None)
    assert store.values("/Person::::complete") == [True]
    assert store.nodes("/Person/*") == ["/Person/alice", "/Person/bob", "/Person/carol"]


def test_failed_triples_are_read_again(store, endpoint):
    endpoint.fail("?p ?o")
    with pytest.raises(ValueError):
        store.values(ALICE + "::age")
    endpoint.fail(None)
    assert store.values(ALICE + "::age") == [42]
