"""Firestore databases as trees, against google-cloud-cli's Firestore emulator on 127.0.0.1."""
import json
import math
import pathlib
import stat
import subprocess
import sys
import urllib.request

import pytest

import _tolvo

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "fakes"))
import google_emulators  # noqa: E402

PAGES = pathlib.Path(__file__).resolve().parents[1] / "fakes" / "google_pages.py"
TARGET = "firestore://%s/(default)" % google_emulators.PROJECT
REF = "projects/%s/databases/(default)/documents/" % google_emulators.PROJECT


def text(s):
    return {"stringValue": s}


def integer(n):
    return {"integerValue": str(n)}


SF = {
    "name": text("San Francisco"), "pop": integer(860000), "area": {"doubleValue": 121.5},
    "capital": {"booleanValue": False}, "founded": {"timestampValue": "1776-06-29T12:00:00.123456789Z"},
    "loc": {"geoPointValue": {"latitude": 37.7, "longitude": -122.4}}, "raw": {"bytesValue": "AAEC"},
    "nothing": {"nullValue": None}, "nan": {"doubleValue": "NaN"}, "inf": {"doubleValue": "Infinity"},
    "ninf": {"doubleValue": "-Infinity"}, "big": integer(-9223372036854775808),
    "tags": {"arrayValue": {"values": [text("a"), integer(2)]}},
    "info": {"mapValue": {"fields": {"b": text("x"), "a": {"mapValue": {"fields": {"c": integer(1)}}}}}},
    "empty": {"mapValue": {}}, "none": {"arrayValue": {}},
    "mayor": {"referenceValue": REF + "people/ann"},
}


@pytest.fixture(scope="module")
def emulator(tmp_path_factory):
    missing = google_emulators.missing_emulator("firestore")
    if missing:
        pytest.fail(missing)
    server = google_emulators.Firestore(tmp_path_factory.mktemp("firestore"))
    try:
        documents = {
            "cities/SF": SF,
            "cities/LA": {"name": text("Los Angeles"), "twin": {"referenceValue": REF + "cities/SF"},
                          "ghost": {"referenceValue": REF + "people/nobody"}},
            "cities/SF/landmarks/gg": {"name": text("Golden Gate")},
            "people/ann": {"name": text("Ann")},
            "weird/a b%c": {"n": integer(1)},
            "weird/a b%c/in side/x?y": {"n": integer(2)},
        }
        documents.update({"many/d%03d" % i: {"n": integer(i)} for i in range(305)})
        server.put(documents)
        yield server
    finally:
        server.stop()


@pytest.fixture(autouse=True)
def environment(monkeypatch, emulator):
    monkeypatch.setenv("FIRESTORE_EMULATOR_HOST", emulator.host)
    monkeypatch.setenv("TOLVO_GCP_TOKEN", google_emulators.OWNER)
    monkeypatch.delenv("TOLVO_GCLOUD", raising=False)


@pytest.fixture(scope="module")
def db(emulator):
    with pytest.MonkeyPatch.context() as patch:
        patch.setenv("FIRESTORE_EMULATOR_HOST", emulator.host)
        patch.setenv("TOLVO_GCP_TOKEN", google_emulators.OWNER)
        return _tolvo.open(TARGET)


SF_FIELDS = ["/cities/SF/" + name for name in SF] + ["/cities/SF/landmarks"]


@pytest.mark.parametrize("query, expected", [
    ("/*", ["/cities", "/many", "/people", "/weird"]),
    ("/cities/*", ["/cities/LA", "/cities/SF"]),
    # Fields in the order the service sends them, then the subcollections.
    ("/cities/SF/*", SF_FIELDS),
    ("/cities/SF/info/*", ["/cities/SF/info/b", "/cities/SF/info/a"]),
    ("/cities/SF/tags/*", ["/cities/SF/tags/0", "/cities/SF/tags/1"]),
    ("/cities/SF/*<null>", ["/cities/SF/loc", "/cities/SF/raw", "/cities/SF/nothing", "/cities/SF/empty",
                            "/cities/SF/none"]),
    ("/cities/SF/*<reference>", ["/cities/SF/mayor"]),
    ("/cities/SF/*<map>", ["/cities/SF/info"]),
    ("/cities/SF/*<array>", ["/cities/SF/tags"]),
    ("/cities/SF/founded<string>", ["/cities/SF/founded"]),
    ("/cities/*<document>", ["/cities/LA", "/cities/SF"]),
    ("/cities/SF/landmarks<collection>/*", ["/cities/SF/landmarks/gg"]),
    ("/cities/LA::twin-->", ["/cities/SF"]),
    # Document ids are sent percent-encoded.
    ("/weird/*/*", ["/weird/a b%c/n", "/weird/a b%c/in side"]),
    ("/weird/*/*/*", ["/weird/a b%c/in side/x?y"]),
])
def test_tree(db, query, expected):
    assert db.nodes(query) == expected


@pytest.mark.parametrize("query, expected", [
    ("/cities/SF::name", ["San Francisco"]),
    ("/cities/SF::pop", [860000]),
    ("/cities/SF::big", [-9223372036854775808]),
    ("/cities/SF::area", [121.5]),
    ("/cities/SF::capital", [False]),
    # The emulator keeps microseconds, as the service does.
    ("/cities/SF::founded", ["1776-06-29T12:00:00.123456Z"]),
    ("/cities/SF::inf", [math.inf]),
    ("/cities/SF::ninf", [-math.inf]),
    ("/cities/SF::mayor", ["people/ann"]),
    ("/cities/SF::mayor-->::name", ["Ann"]),
    ("/cities/SF->*::name", ["Ann"]),
    ("/cities/SF/tags/*::", ["a", 2]),
    ("/cities/SF/info/a/c::", [1]),
    ("/cities/SF/mayor::", ["people/ann"]),
    ("/cities/SF/landmarks/gg::name", ["Golden Gate"]),
    ("/cities/SF::::n-fields", [len(SF)]),
    ("/cities/SF/info/a::::path", ["/cities/SF/info/a"]),
    ("/weird/*/*/*::n", [2]),
    ("/many/* @| count", [305]),
    ("/many/d304::n", [304]),
])
def test_values(db, query, expected):
    got = db.values(query)
    assert got == expected
    assert [type(v) for v in got] == [type(v) for v in expected]


def test_non_finite_doubles_are_floats(db):
    [nan] = db.values("/cities/SF::nan")
    assert isinstance(nan, float) and math.isnan(nan)


def test_a_document_met_by_reference_and_then_listed_is_one_node():
    doc = _tolvo.open(TARGET)
    # Reached through a reference alone, the document has no parent yet.
    assert doc.nodes("/cities/SF::mayor-->") == ["/ann"]
    assert doc.nodes("/people/*") == ["/people/ann"]
    assert doc.nodes("/cities/SF::mayor-->") == ["/people/ann"]
    assert doc.nodes("/cities/SF->*") == ["/people/ann"]


def test_a_missing_document_fails_the_run(db, emulator):
    with pytest.raises(ValueError) as raised:
        db.nodes("/cities/LA->*")
    assert str(raised.value).endswith(
        "firestore: reading document people/nobody: firestore: %s/v1/projects/%s/databases/(default)/documents"
        "/people/nobody: status code 404" % (emulator.base, google_emulators.PROJECT))


def write_gcloud(tmp_path, monkeypatch, body):
    """A fake gcloud named by TOLVO_GCLOUD that logs its argv."""
    script = tmp_path / "gcloud"
    script.write_text('#!/bin/sh\nprintf "%%s\\n" "$@" > "%s"\n%s' % (tmp_path / "argv", body))
    script.chmod(script.stat().st_mode | stat.S_IXUSR)
    monkeypatch.setenv("TOLVO_GCLOUD", str(script))
    monkeypatch.delenv("TOLVO_GCP_TOKEN")
    return tmp_path / "argv"


def test_a_refused_token(tmp_path, monkeypatch):
    write_gcloud(tmp_path, monkeypatch, "echo 'ERROR: (gcloud.auth) You do not have credentials.' >&2\nexit 1\n")
    with pytest.raises(ValueError) as raised:
        _tolvo.open(TARGET)
    assert str(raised.value) == ("connecting to Firestore: firestore: gcloud auth print-access-token failed: "
                                 "ERROR: (gcloud.auth) You do not have credentials.")


def test_the_first_account_goes_to_gcloud_after_dashes(tmp_path, monkeypatch):
    argv = write_gcloud(tmp_path, monkeypatch, "echo ' owner '\n")
    doc = _tolvo.open(TARGET + "?x=1&account=--impersonate-service-account=a@b.c&account=B")
    assert doc.nodes("/people/*") == ["/people/ann"]
    assert argv.read_text().split("\n")[:-1] == ["auth", "print-access-token", "--",
                                                  "--impersonate-service-account=a@b.c"]


@pytest.mark.parametrize("token, gcloud, message", [
    # A line break in the token would end the Authorization header and start another.
    ("SECRET-9\r\nX-Evil: 1", None, "TOLVO_GCP_TOKEN holds a control character"),
    ("SECRET-9\x7f", None, "TOLVO_GCP_TOKEN holds a control character"),
    (None, "printf 'SECRET-9\\r\\nX-Evil: 1\\n'\n", "the token gcloud printed holds a control character"),
])
def test_a_token_holding_a_control_character(tmp_path, monkeypatch, token, gcloud, message):
    if gcloud is not None:
        write_gcloud(tmp_path, monkeypatch, gcloud)
    else:
        monkeypatch.setenv("TOLVO_GCP_TOKEN", token)
    with pytest.raises(ValueError) as raised:
        _tolvo.open(TARGET)
    assert str(raised.value) == "connecting to Firestore: firestore: " + message
    assert "X-Evil" not in str(raised.value) and "SECRET-9" not in str(raised.value)


def test_a_token_the_service_refuses(monkeypatch, emulator):
    # The emulator grants metadata reads to its owner token only, and answers others 400.
    monkeypatch.setenv("TOLVO_GCP_TOKEN", "someone")
    with pytest.raises(ValueError) as raised:
        _tolvo.open(TARGET)
    assert str(raised.value) == (
        "connecting to Firestore: firestore: %s/v1/projects/%s/databases/(default)/documents:listCollectionIds: "
        "status code 400" % (emulator.base, google_emulators.PROJECT))


@pytest.mark.parametrize("target, message", [
    ("firestore://", "firestore target: firestore:// (expected firestore://PROJECT/DATABASE[?account=EMAIL])"),
    ("firestore://p", "firestore target: firestore://p (expected firestore://PROJECT/DATABASE[?account=EMAIL])"),
    ("firestore://p?a=/b",
     "firestore target: firestore://p?a=/b (expected firestore://PROJECT/DATABASE[?account=EMAIL])"),
    ("firestore://p/d\r\nX-Evil: 1", "firestore: a project or database name may not hold control characters"),
    ("firestore://../d", "firestore: a project or database name may not hold a \".\" or \"..\" segment"),
    ("firestore://p/a/../../q", "firestore: a project or database name may not hold a \".\" or \"..\" segment"),
])
def test_bad_targets(target, message):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    assert str(raised.value) == "connecting to Firestore: " + message


def test_an_emulator_must_be_on_this_machine(monkeypatch):
    monkeypatch.setenv("FIRESTORE_EMULATOR_HOST", "firestore.example:8080")
    with pytest.raises(ValueError) as raised:
        _tolvo.open(TARGET)
    assert str(raised.value).startswith("connecting to Firestore: firestore: FIRESTORE_EMULATOR_HOST: ")
    assert "loopback" in str(raised.value)


def test_a_failed_listing_is_recorded_and_asked_again(tmp_path_factory, monkeypatch):
    second = google_emulators.Firestore(tmp_path_factory.mktemp("firestore-second"))
    monkeypatch.setenv("FIRESTORE_EMULATOR_HOST", second.host)
    doc = _tolvo.open(TARGET)
    second.stop()
    with pytest.raises(ValueError) as raised:
        doc.nodes("/*")
    assert "firestore: listing collections: firestore: " in str(raised.value)
    back = google_emulators.Firestore(tmp_path_factory.mktemp("firestore-back"), port=second.port)
    try:
        back.put({"c/d": {"n": integer(1)}})
        assert doc.nodes("/*") == ["/c"]
    finally:
        back.stop()


class Pages:
    """tests/fakes/google_pages.py, a loopback peer for what the emulator does not show."""

    def __init__(self, *args):
        self.process = subprocess.Popen([sys.executable, str(PAGES), *args], stdout=subprocess.PIPE, text=True)
        self.host = "127.0.0.1:" + self.process.stdout.readline().strip()

    def log(self):
        with urllib.request.urlopen("http://%s/_log" % self.host) as answer:
            return json.load(answer)

    def stop(self):
        self.process.terminate()
        self.process.wait()


@pytest.fixture
def pages(monkeypatch):
    peer = Pages()
    monkeypatch.setenv("FIRESTORE_EMULATOR_HOST", peer.host)
    yield peer
    peer.stop()


def test_collection_ids_and_documents_follow_their_pages(pages):
    doc = _tolvo.open("firestore://p/d")
    assert doc.nodes("/*") == ["/a", "/b"]
    assert doc.nodes("/a/*") == ["/a/d", "/a/e"]
    assert 'POST /v1/projects/p/databases/d/documents:listCollectionIds {"pageToken": "p2"}' in pages.log()


def test_a_failed_subcollection_listing_keeps_the_fields_and_is_asked_again(pages):
    doc = _tolvo.open("firestore://p/d")
    with pytest.raises(ValueError) as raised:
        doc.nodes("/a/d/*")
    assert ("firestore: listing the collections under a/d: firestore: http://%s/v1/projects/p/databases/d/documents"
            "/a/d:listCollectionIds: status code 503" % pages.host) in str(raised.value)
    assert doc.values("/a/d/f::") == ["v"]
    assert doc.nodes("/a/d/*") == ["/a/d/f", "/a/d/away", "/a/d/up", "/a/d/s"]


def test_a_failed_document_listing_is_recorded_and_asked_again(pages):
    doc = _tolvo.open("firestore://p/d")
    with pytest.raises(ValueError) as raised:
        doc.nodes("/b/*")
    assert str(raised.value).endswith("firestore: listing b: firestore: http://%s/v1/projects/p/databases/d/documents"
                                      "/b?pageSize=300: status code 503" % pages.host)
    assert doc.nodes("/b/*") == ["/b/z"]


def test_references_stay_in_the_database(pages):
    doc = _tolvo.open("firestore://p/d")
    assert doc.values("/a/d::away") == ["a/d"]
    assert doc.nodes("/a/d::away-->") == []
    with pytest.raises(ValueError) as raised:
        doc.nodes("/a/d::up-->")
    assert str(raised.value).endswith(
        'firestore: reading document a/../b: firestore: the path holds a "." or ".." segment')
    assert not [line for line in pages.log() if line.startswith("GET") and "pageSize" not in line]


def test_a_peer_cannot_page_for_ever(monkeypatch):
    peer = Pages("endless")
    try:
        monkeypatch.setenv("FIRESTORE_EMULATOR_HOST", peer.host)
        with pytest.raises(ValueError) as raised:
            _tolvo.open("firestore://p/d")
        assert str(raised.value) == ("connecting to Firestore: firestore: 100 pages in a row brought no item but "
                                     "another page; the read stops")
    finally:
        peer.stop()
