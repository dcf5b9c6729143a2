"""DynamoDB regions as trees, against npm dynalite on 127.0.0.1 (tables made with botocore)."""
import pathlib
import subprocess
import sys
import urllib.request

import pytest

import _tolvo

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "fakes"))
import dynalite_server  # noqa: E402
import storage_fakes  # noqa: E402

ENDLESS = pathlib.Path(__file__).resolve().parents[1] / "fakes" / "endless_pages.py"
BIG = "x" * 300_000

ORDER_007 = {
    "id": {"S": "007"}, "customer_id": {"N": "7"}, "total": {"N": "12.50"}, "flag": {"BOOL": True},
    "none": {"NULL": True}, "raw": {"B": b"\x00\x01\x02"}, "tags": {"SS": ["b", "a"]},
    "scores": {"NS": ["2.5", "1"]}, "blobs": {"BS": [b"\x01"]},
    "address": {"M": {"zip": {"N": "0150"}, "city": {"S": "Oslo"}, "geo": {"M": {"lat": {"N": "59.9"}}}}},
    "lines": {"L": [{"S": "x"}, {"N": "2"}, {"M": {"sku": {"S": "k1"}}}]},
}


@pytest.fixture(scope="module")
def dynalite(tmp_path_factory):
    server = dynalite_server.Dynalite(tmp_path_factory.mktemp("dynalite"))
    try:
        for name in ("Orders", "tab10", "tab9"):
            server.table(name, "id")
        server.table("orders", "id")
        server.put("orders", [ORDER_007, {"id": {"S": "7"}, "customer_id": {"N": "9"}, "device": {"S": "d1"}},
                              {"id": {"S": "10"}, "customer_id": {"N": "7"}}, {"id": {"S": "9"}}])
        server.table("customers", "cid", "N")
        server.put("customers", [{"cid": {"N": str(n)}, "name": {"S": name}}
                                 for n, name in ((7, "Ann"), (9, "Bo"), (10, "Cy"))])
        server.table("events", "device", "S", "ts", "N")
        server.put("events", [{"device": {"S": d}, "ts": {"N": str(t)}} for d, t in
                              (("d1", 10), ("d1", 9), ("d1", 100), ("d2", 5))])
        server.table("blobs", "k", "B")
        server.put("blobs", [{"k": {"B": b"\x02"}}, {"k": {"B": b"\x01"}}])
        server.table("pages", "id")
        server.put("pages", [{"id": {"S": "p%d" % i}, "body": {"S": BIG}} for i in range(9)])
        yield server
    finally:
        server.stop()


@pytest.fixture(autouse=True)
def credentials(monkeypatch, tmp_path):
    for name in ("AWS_SESSION_TOKEN", "AWS_PROFILE", "AWS_REGION", "AWS_DEFAULT_REGION", "TOLVO_HTTP_TIMEOUT"):
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setenv("HOME", str(tmp_path))
    monkeypatch.setenv("AWS_ACCESS_KEY_ID", dynalite_server.KEY_ID)
    monkeypatch.setenv("AWS_SECRET_ACCESS_KEY", dynalite_server.SECRET)


@pytest.fixture
def db(dynalite):
    return _tolvo.open("dynamodb:%s?endpoint=%s" % (dynalite_server.REGION, dynalite.endpoint))


@pytest.mark.parametrize("query, expected", [
    # Tables and items in byte order; "007" and "7" are two items.
    ("/*", ["/Orders", "/blobs", "/customers", "/events", "/orders", "/pages", "/tab10", "/tab9"]),
    ("/orders/*", ["/orders/007", "/orders/10", "/orders/7", "/orders/9"]),
    # A number key names its item by its display text: "10" before "7".
    ("/customers/*", ["/customers/10", "/customers/7", "/customers/9"]),
    ("/blobs/*", ["/blobs/AQ==", "/blobs/Ag=="]),
    ("/orders/007::id", ["007"]),
    ("/orders/7::id", ["7"]),
    ("/orders/007::total", [12.5]),
    ("/orders/007::customer_id", [7]),
    ("/orders/007::flag", [True]),
    ("/orders/007::none", [None]),
    ("/orders/007::raw", ["AAEC"]),
    # Maps and lists are children, not properties.
    ("/orders/007::address", [None]),
    ("/orders/007/*", ["/orders/007/address", "/orders/007/blobs", "/orders/007/customer_id", "/orders/007/flag",
                       "/orders/007/id", "/orders/007/lines", "/orders/007/none", "/orders/007/raw",
                       "/orders/007/scores", "/orders/007/tags", "/orders/007/total"]),
    ("/orders/007/address::city", ["Oslo"]),
    ("/orders/007/address::zip", [150]),
    ("/orders/007/address/geo::lat", [59.9]),
    ("/orders/007/address/*", ["/orders/007/address/city", "/orders/007/address/geo", "/orders/007/address/zip"]),
    # Sets keep the order the service gives.
    ("/orders/007/tags/*::", ["b", "a"]),
    ("/orders/007/scores/*::", [2.5, 1]),
    ("/orders/007/blobs/*::", ["AQ=="]),
    ("/orders/007/lines/*::", ["x", 2, None]),
    ("/orders/007/lines/*::sku", [None, None, "k1"]),
    ("/orders/007/total::", [12.5]),
    ("/orders/007::::table", ["orders"]),
    ("/orders::::hash-key", ["id"]),
    ("/orders::::range-key", [None]),
    ("/events::::range-key", ["ts"]),
    # Items sharing a hash key share a name, ordered by the text of their range key.
    ("/events/*", ["/events/d1", "/events/d1", "/events/d1", "/events/d2"]),
    ("/events/d1::ts", [10, 100, 9]),
    # A reference without a label tries the plural table, then the singular.
    ("/orders/7::customer_id-->", ["/customers/9"]),
    ("/orders/007::customer_id-->customers", ["/customers/7"]),
    # A table with a range key takes the first item the service gives for the hash key.
    ("/orders/7::device-->events::ts", [9]),
    ("/orders/9::customer_id-->customers", []),
    ("/orders/007::customer_id-->nosuch", []),
    ("/*<table> @| count", [8]),
    ("/orders/*<item>::id", ["007", "10", "7", "9"]),
    ("/orders/007/*<item>", []),
    ("/pages/* @| count", [9]),
])
def test_region_tree(db, query, expected):
    got = db.values(query)
    assert got == expected
    assert [type(v) for v in got] == [type(v) for v in expected]


def test_items_span_three_pages(dynalite, db):
    # dynalite cuts a scan page at 1 MB; the adapter follows LastEvaluatedKey to the end.
    assert dynalite.scan_pages("pages") == 3
    assert db.nodes("/pages/*") == ["/pages/p%d" % i for i in range(9)]
    assert db.values("/pages/p6::body") == [BIG]


def test_a_resolved_item_is_the_listed_item(db):
    # Two orders name customer 7: one node, the one the table lists.
    assert db.nodes("/orders/*::customer_id-->customers") == ["/customers/7", "/customers/9"]
    assert db.values("/orders/* ::customer_id-->customers @| count") == [2]
    assert db.nodes("/orders/007::customer_id-->customers/..") == ["/customers"]
    assert db.values("/orders/007::customer_id-->customers::::table") == ["customers"]


def test_a_failed_scan_is_recorded_and_read_again(dynalite, db):
    dynalite.table("gone", "id")
    fresh = _tolvo.open("dynamodb:?endpoint=" + dynalite.endpoint)
    dynalite.client.delete_table(TableName="gone")
    dynalite.wait("gone", None)
    with pytest.raises(ValueError) as raised:
        fresh.nodes("/gone/*")
    assert str(raised.value) == ("refused: dynamodb: scanning table gone: dynamodb: DescribeTable: 400: "
                                 "Requested resource not found: Table: gone not found")
    dynalite.table("gone", "id")
    dynalite.put("gone", [{"id": {"S": "back"}}])
    assert fresh.nodes("/gone/*") == ["/gone/back"]


@pytest.mark.parametrize("target, message", [
    ("dynamodb:?endpoint=http://dynamo.example:8000",
     "connecting to DynamoDB: dynamodb: the endpoint http://dynamo.example:8000 must use https: "
     "plain http only reaches a loopback host"),
    ("dynamodb:?endpoint=http://127.0.0.1:1",
     "connecting to DynamoDB: dynamodb: ListTables: http://127.0.0.1:1: "),
])
def test_opening_failures(target, message):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    assert str(raised.value).startswith(message)


def test_opening_without_credentials(monkeypatch, dynalite):
    monkeypatch.delenv("AWS_ACCESS_KEY_ID")
    with pytest.raises(ValueError) as raised:
        _tolvo.open("dynamodb:?endpoint=" + dynalite.endpoint)
    assert str(raised.value) == ("connecting to DynamoDB: dynamodb: no credentials in the chain "
                                 "(set AWS_ACCESS_KEY_ID / AWS_SECRET_ACCESS_KEY or ~/.aws/credentials)")


def test_credentials_from_the_shared_file(monkeypatch, tmp_path, dynalite):
    monkeypatch.delenv("AWS_ACCESS_KEY_ID")
    (tmp_path / ".aws").mkdir()
    (tmp_path / ".aws" / "credentials").write_text(
        "[default]\naws_access_key_id = %s\naws_secret_access_key = %s\n" % (dynalite_server.KEY_ID,
                                                                            dynalite_server.SECRET))
    assert "/orders" in _tolvo.open("dynamodb:?endpoint=" + dynalite.endpoint).nodes("/*")


class Endless:
    def __init__(self, *operations):
        self.process = subprocess.Popen([sys.executable, str(ENDLESS), *operations], stdout=subprocess.PIPE, text=True)
        self.endpoint = "http://127.0.0.1:%s" % self.process.stdout.readline().strip()

    def requests(self):
        with urllib.request.urlopen(self.endpoint + "/_count") as answer:
            return int(answer.read().decode().split(":")[1].strip(" }"))

    def stop(self):
        storage_fakes.stop(self.process)


@pytest.mark.parametrize("operation, action, message", [
    ("ListTables", lambda target: _tolvo.open(target),
     "connecting to DynamoDB: dynamodb: ListTables: 100 pages in a row brought no item but another page; "
     "the read stops"),
    ("Scan", lambda target: _tolvo.open(target).nodes("/t/*"),
     "refused: dynamodb: scanning table t: dynamodb: Scan: 100 pages in a row brought no item but another page; "
     "the read stops"),
])
def test_a_peer_cannot_page_for_ever(operation, action, message):
    peer = Endless(operation)
    try:
        with pytest.raises(ValueError) as raised:
            action("dynamodb:?endpoint=" + peer.endpoint)
        assert str(raised.value) == message
        assert peer.requests() <= 102
    finally:
        peer.stop()
