"""Cosmos DB databases as trees, against npm @zeit/cosmosdb-server on 127.0.0.1 over https.

The emulator serves with a certificate of a test authority made by the fixture, checks the
master-key signature of every request, cuts feeds into pages of two, and answers every
document listing and query first with two pages that hold no document but a continuation,
as a query over many partitions does.
"""
import base64
import pathlib
import sys

import pytest

import _tolvo

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "fakes"))
import cosmos_emulator  # noqa: E402

GREEK = "\u0395\u03bb\u03bb\u03ac\u03b4\u03b1"  # Ελλάδα
OMEGA = "\u03a9\u03bc\u03ad\u03b3\u03b1"  # Ωμέγα

ORDER_O1 = {
    "id": "o1", "customer_id": "c7", "n": 3, "price": 12.5, "flag": True, "none": None, "neg": -5,
    "big": 9223372036854775808, "min": -9007199254740991,
    "address": {"city": "Oslo", "_hidden": "shown", "geo": {"lat": 59.9}}, "a/b": "slash",
    "lines": ["x", 2, {"sku": "k1"}],
}


@pytest.fixture(scope="module")
def cosmos(tmp_path_factory):
    server = cosmos_emulator.Cosmos(tmp_path_factory.mktemp("cosmos"))
    try:
        server.database("shop")
        for name in ("orders", "customers", "a b", GREEK, "Zeta"):
            server.container("shop", name)
        server.put("shop", "orders", [ORDER_O1, {"id": "o10", "customer_id": "c7"}, {"id": "o2", "customer_id": "c9"},
                                      {"id": "o3", "customer": "c9"}, {"id": "o4", "customer_id": "c1"}])
        server.put("shop", "customers", [{"id": "c9", "name": "Bo"}, {"id": "c7", "name": "Ann"}])
        server.put("shop", "a b", [{"id": "x y", "v": 1}, {"id": OMEGA, "v": 2}])
        server.put("shop", GREEK, [{"id": "\u03b1", "place": "x y"}])
        server.container("shop", "events", "/device")
        server.container("shop", "places")
        server.put("shop", "events", [{"id": "e1", "device": "d2", "seq": 1}, {"id": "e1", "device": "d1", "seq": 2},
                                      {"id": "e0", "device": "d1", "seq": 3}], "/device")
        server.put("shop", "places", [{"id": "x y", "name": "blank"}])
        yield server
    finally:
        server.stop()


@pytest.fixture(autouse=True)
def environment(monkeypatch, cosmos):
    for name in ("TOLVO_HTTP_TIMEOUT", "SSL_CERT_DIR"):
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setenv("AZURE_COSMOS_KEY", cosmos_emulator.KEY)
    monkeypatch.setenv("SSL_CERT_FILE", cosmos.ca)


def target(cosmos, database="shop"):
    return "cosmos://acct/%s?endpoint=%s" % (database, cosmos.endpoint)


@pytest.fixture
def db(cosmos):
    return _tolvo.open(target(cosmos))


@pytest.mark.parametrize("query, expected", [
    # Containers in byte order, read across three pages of two.
    ("/*", ["/Zeta", "/a b", "/customers", "/events", "/orders", "/places", "/" + GREEK]),
    # Documents by id in byte order, across three pages after two empty ones.
    ("/orders/*", ["/orders/o1", "/orders/o10", "/orders/o2", "/orders/o3", "/orders/o4"]),
    ('/"a b"/*', ["/a b/x y", "/a b/" + OMEGA]),
    ("/%s/*" % GREEK, ["/%s/\u03b1" % GREEK]),
    ("/Zeta/*", []),
    # The same id in two partitions: two documents, in the service's order.
    ("/events/*", ["/events/e0", "/events/e1", "/events/e1"]),
])
def test_database_tree(db, query, expected):
    assert db.nodes(query) == expected


@pytest.mark.parametrize("query, expected", [
    ("/orders/o1::id", ["o1"]),
    ("/orders/o1::n", [3]),
    ("/orders/o1::price", [12.5]),
    ("/orders/o1::flag", [True]),
    ("/orders/o1::none", [None]),
    ("/orders/o1::neg", [-5]),
    ("/orders/o1::min", [-9007199254740991]),
    ("/events/*::seq", [3, 1, 2]),
    # Past the range of Int a number is a Float.
    ("/orders/o1::big", [9223372036854775808.0]),
    # Arrays and objects give no value; they are children.
    ("/orders/o1::address", [None]),
    ("/orders/o1::lines", [None]),
    # A property name is a JSON Pointer into the document.
    ('/orders/o1::"address/city"', ["Oslo"]),
    ('/orders/o1::"lines/0"', ["x"]),
    ('/orders/o1::"a~1b"', ["slash"]),
    # The service's own members are hidden at the top of a document only.
    ("/orders/o1::_rid", [None]),
    ("/orders/o1/address::_hidden", ["shown"]),
    ("/orders/o1/address/*", ["/orders/o1/address/city", "/orders/o1/address/_hidden", "/orders/o1/address/geo"]),
    ("/orders/o1/address/geo::lat", [59.9]),
    ("/orders/o1/lines/*::", ["x", 2, None]),
    ("/orders/o1/lines/*::sku", [None, None, "k1"]),
    ("/orders/o1/n::", [3]),
    ('/"a b"/"x y"::v', [1]),
    ('/"a b"/%s::v' % OMEGA, [2]),
    ("/*<container> @| count", [7]),
    ("/orders/*<document>::id", ["o1", "o10", "o2", "o3", "o4"]),
    ("/orders/o1/*<document>", []),
])
def test_document_values(db, query, expected):
    got = db.values(query)
    assert got == expected
    assert [type(v) for v in got] == [type(v) for v in expected]


def test_children_hide_the_service_members(db):
    names = [n[len("/orders/o1/"):] for n in db.nodes("/orders/o1/*")]
    assert names == ["id", "customer_id", "n", "price", "flag", "none", "neg", "big", "min", "address", "a/b",
                     "lines"]


def test_metadata_reads_the_service_members(db):
    [ts] = db.values("/orders/o1::::ts")
    assert type(ts) is int and ts > 1_600_000_000
    [rid] = db.values("/orders/o1::::rid")
    assert isinstance(rid, str) and rid
    assert db.values("/orders/o1::::etag")[0]
    assert db.values("/orders::::ts") == [None]


@pytest.mark.parametrize("query, expected", [
    # Without a label the plural container is tried, then the singular; the query's first
    # pages hold no document, and the continuation finds it.
    ("/orders/o1::customer_id-->", ["/customers/c7"]),
    ("/orders/o3::customer-->", ["/customers/c9"]),
    ("/orders/o2::customer_id-->customers", ["/customers/c9"]),
    ("/orders/o4::customer_id-->customers", []),
    ("/orders/o1::customer_id-->nosuch", []),
    # The id is bound as the query's parameter, blanks and all.
    ("/%s/\u03b1::place-->places" % GREEK, ["/places/x y"]),
])
def test_references_resolve_by_id(db, query, expected):
    assert db.nodes(query) == expected


def test_a_resolved_document_is_the_listed_document(cosmos):
    fresh = _tolvo.open(target(cosmos))
    # Resolved before its container is listed, then listed: one node.
    assert fresh.nodes("/orders/o1::customer_id-->customers") == ["/customers/c7"]
    assert fresh.values("(/orders/o1::customer_id-->customers | /customers/c7) @| count") == [1]
    assert fresh.values("/orders/* ::customer_id-->customers @| count") == [2]
    assert fresh.values("/orders/o1::customer_id-->customers::name") == ["Ann"]


def test_a_failed_listing_is_recorded_and_read_again(cosmos):
    cosmos.container("shop", "gone")
    fresh = _tolvo.open(target(cosmos))
    cosmos.delete_container("shop", "gone")
    with pytest.raises(ValueError) as raised:
        fresh.nodes("/gone/*")
    assert str(raised.value) == ("refused: cosmos: listing container gone: cosmos: GET dbs/shop/colls/gone/docs: "
                                 "404: ")
    cosmos.container("shop", "gone")
    cosmos.put("shop", "gone", [{"id": "back"}])
    assert fresh.nodes("/gone/*") == ["/gone/back"]


def test_a_failed_query_is_recorded(cosmos):
    cosmos.container("shop", "owners")
    fresh = _tolvo.open(target(cosmos))
    cosmos.delete_container("shop", "owners")
    with pytest.raises(ValueError) as raised:
        fresh.nodes("/orders/o1::customer_id-->owners")
    assert str(raised.value) == ("refused: cosmos: resolving c7 in container owners: cosmos: "
                                 "POST dbs/shop/colls/owners/docs: 404: ")


def wrong_key():
    return base64.b64encode(b"not the account key").decode()


@pytest.mark.parametrize("change, message", [
    # The emulator checks the signature; a wrong key is refused with the service's text.
    ({"AZURE_COSMOS_KEY": wrong_key()},
     "connecting to Cosmos DB: cosmos: GET dbs/shop/colls: 401: The input authorization token can't serve the "
     "request. Please check that the expected payload is built as per the protocol, and check the key being used. "
     "Server used the following payload to sign: 'get\\ncolls\\ndbs/shop\\n"),
    ({"AZURE_COSMOS_KEY": "not base64!"},
     "connecting to Cosmos DB: cosmos: AZURE_COSMOS_KEY is not set (the account's base64 key)"),
    ({"AZURE_COSMOS_KEY": None},
     "connecting to Cosmos DB: cosmos: AZURE_COSMOS_KEY is not set (the account's base64 key)"),
    # TLS is verified: without the test authority the emulator's certificate is not trusted.
    ({"SSL_CERT_FILE": None},
     "connecting to Cosmos DB: cosmos: GET dbs/shop/colls: https://127.0.0.1:"),
])
def test_opening_failures(monkeypatch, cosmos, change, message):
    for name, value in change.items():
        if value is None:
            monkeypatch.delenv(name)
        else:
            monkeypatch.setenv(name, value)
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target(cosmos))
    assert str(raised.value).startswith(message)


@pytest.mark.parametrize("text, message", [
    ("cosmos://acct", "connecting to Cosmos DB: cosmos target: cosmos://acct "
                      "(expected cosmos://ACCOUNT/DATABASE[?endpoint=URL])"),
    ("cosmos://acct/shop?endpoint=http://cosmos.example:8081",
     "connecting to Cosmos DB: cosmos: the endpoint http://cosmos.example:8081 must use https: plain http only "
     "reaches a loopback host"),
])
def test_targets_refused(text, message):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(text)
    assert str(raised.value) == message


def test_a_missing_database(cosmos):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target(cosmos, "nosuch"))
    assert str(raised.value) == "connecting to Cosmos DB: cosmos: GET dbs/nosuch/colls: 404: "


def test_an_empty_database_opens(cosmos):
    cosmos.database("bare")
    assert _tolvo.open(target(cosmos, "bare")).nodes("/*") == []


@pytest.fixture(scope="module")
def endless(tmp_path_factory):
    server = cosmos_emulator.Cosmos(tmp_path_factory.mktemp("endless"), lead=1000)
    try:
        server.database("shop")
        server.container("shop", "orders")
        server.put("shop", "orders", [{"id": "o1", "owner": "o1"}])
        yield server
    finally:
        server.stop()


def test_a_peer_cannot_page_for_ever(monkeypatch, endless):
    monkeypatch.setenv("SSL_CERT_FILE", endless.ca)
    db = _tolvo.open(target(endless))
    with pytest.raises(ValueError) as raised:
        db.nodes("/orders/*")
    assert str(raised.value) == ("refused: cosmos: listing container orders: cosmos: GET dbs/shop/colls/orders/docs: "
                                 "100 pages in a row brought no item but another page; the read stops")
