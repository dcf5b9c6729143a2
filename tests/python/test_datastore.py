"""Datastore databases as trees, against google-cloud-cli's Datastore emulator on 127.0.0.1."""
import math
import pathlib
import stat
import subprocess
import sys

import pytest

import _tolvo

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "fakes"))
import google_emulators  # noqa: E402

TARGET = "datastore://" + google_emulators.PROJECT


def text(s):
    return {"stringValue": s}


def key(*path):
    return {"keyValue": {"partitionId": {"projectId": google_emulators.PROJECT},
                         "path": [{"kind": k, ("id" if isinstance(n, int) else "name"): str(n)} for k, n in path]}}


T1 = {
    "title": text("write"), "done": {"booleanValue": True}, "n": {"integerValue": "9223372036854775807"},
    "low": {"integerValue": "-9223372036854775808"}, "score": {"doubleValue": 2.5},
    "nan": {"doubleValue": "NaN"}, "inf": {"doubleValue": "-Infinity"},
    "when": {"timestampValue": "2024-02-29T23:59:59.123456Z"}, "owner": key(("Person", 42)),
    "list": key(("TaskList", 5)), "child": key(("TaskList", 5), ("Task", "t2")),
    "stranger": key(("Person", 7)),
    "tags": {"arrayValue": {"values": [text("a"), {"nullValue": None}]}},
    "nested": {"entityValue": {"properties": {"b": text("x"), "a": {"integerValue": "1"}}}},
    "where": {"geoPointValue": {"latitude": 1.5, "longitude": 2}}, "raw": {"blobValue": "AAEC"},
    "nothing": {"nullValue": None},
}


@pytest.fixture(scope="module")
def emulator(tmp_path_factory):
    missing = google_emulators.missing_emulator("datastore")
    if missing:
        pytest.fail(missing)
    server = google_emulators.Datastore(tmp_path_factory.mktemp("datastore"))
    try:
        server.put([([("Task", "t1")], T1), ([("Person", 42)], {"name": text("Ann")}),
                    ([("TaskList", 5)], {"name": text("L")}),
                    ([("TaskList", 5), ("Task", "t2")], {"title": text("nested")})]
                   + [([("Many", "m%03d" % i)], {"n": {"integerValue": str(i)}}) for i in range(305)])
        yield server
    finally:
        server.stop()


@pytest.fixture(autouse=True)
def environment(monkeypatch, emulator):
    monkeypatch.setenv("DATASTORE_EMULATOR_HOST", emulator.host)
    monkeypatch.setenv("TOLVO_GCP_TOKEN", "any")
    monkeypatch.delenv("TOLVO_GCLOUD", raising=False)


@pytest.fixture
def db():
    return _tolvo.open(TARGET)


@pytest.mark.parametrize("query, expected", [
    ("/*", ["/Many", "/Person", "/Task", "/TaskList"]),
    # Entities by name and by numeric id; an entity with an ancestor is named by its key path.
    ("/Person/*", ["/Person/42"]),
    ("/Task/*", ["/Task/t1", "/Task/TaskList:5/Task:t2"]),
    ("/Task/t1/tags/*", ["/Task/t1/tags/0", "/Task/t1/tags/1"]),
    ("/Task/t1/nested/*", ["/Task/t1/nested/a", "/Task/t1/nested/b"]),
    ("/Task/t1/*<null>", ["/Task/t1/nothing", "/Task/t1/raw", "/Task/t1/where"]),
    ("/Task/t1/*<array>", ["/Task/t1/tags"]),
    ("/Task/t1/*<map>", ["/Task/t1/nested"]),
    ("/*<kind>/*<entity>[1]", ["/Many/m000", "/Person/42", "/Task/t1", "/TaskList/5"]),
    ("/Task/t1::owner-->", ["/Person/42"]),
    ("/Task/t1::child-->", ["/Task/TaskList:5/Task:t2"]),
    ("/Task/t1::stranger-->", []),
])
def test_tree(db, query, expected):
    assert db.nodes(query) == expected


@pytest.mark.parametrize("query, expected", [
    ("/Task/t1::title", ["write"]),
    ("/Task/t1::done", [True]),
    ("/Task/t1::n", [9223372036854775807]),
    ("/Task/t1::low", [-9223372036854775808]),
    ("/Task/t1::score", [2.5]),
    ("/Task/t1::inf", [-math.inf]),
    ("/Task/t1::when", ["2024-02-29T23:59:59.123456Z"]),
    ("/Task/t1::owner", ["Person/42"]),
    ("/Task/t1::child", ["Task/TaskList:5/Task:t2"]),
    ("/Task/t1/owner::", ["Person/42"]),
    ("/Task/t1::owner-->::name", ["Ann"]),
    ("/Task/t1/tags/*::", ["a", None]),
    ("/Task/t1/nested/a::", [1]),
    ("/Task/t1::nested", [None]),
    ("/Task::::n-entities", [2]),
    ("/Task/*::::path", ["/Task/t1", "/Task/TaskList:5/Task:t2"]),
    ("/Task/t1::child-->::title", ["nested"]),
    ("/Many/* @| count", [305]),
    ("/Many/m304::n", [304]),
])
def test_values(db, query, expected):
    got = db.values(query)
    assert got == expected
    assert [type(v) for v in got] == [type(v) for v in expected]


def test_properties_keep_the_order_of_the_reply(db, emulator):
    reply = emulator.post("/v1/projects/%s:runQuery" % google_emulators.PROJECT,
                          {"query": {"kind": [{"name": "Task"}]}})
    [t1] = [r["entity"]["properties"] for r in reply["batch"]["entityResults"]
            if r["entity"]["key"]["path"][-1].get("name") == "t1"]
    order = list(t1)
    assert sorted(order) == sorted(T1)
    assert db.nodes("/Task/t1/*") == ["/Task/t1/" + name for name in order]
    keys = [name for name in order if "keyValue" in t1[name]]
    assert db.nodes("/Task/t1/*<key>") == ["/Task/t1/" + name for name in keys]
    # Links in property order; the key of a missing entity gives none.
    targets = {"owner": "/Person/42", "list": "/TaskList/5", "child": "/Task/TaskList:5/Task:t2"}
    assert db.nodes("/Task/t1->*") == [targets[name] for name in keys if name in targets]


def test_a_kind_is_read_past_its_first_batch(db, emulator):
    first = emulator.post("/v1/projects/%s:runQuery" % google_emulators.PROJECT,
                          {"query": {"kind": [{"name": "Many"}]}})["batch"]
    assert first["moreResults"] == "NOT_FINISHED" and len(first["entityResults"]) < 305
    assert db.nodes("/Many/*") == ["/Many/m%03d" % i for i in range(305)]


def test_non_finite_doubles_are_floats(db):
    [nan] = db.values("/Task/t1::nan")
    assert isinstance(nan, float) and math.isnan(nan)


def test_a_refused_token(tmp_path, monkeypatch):
    script = tmp_path / "gcloud"
    script.write_text("#!/bin/sh\necho 'ERROR: (gcloud.auth) token refused' >&2\nexit 2\n")
    script.chmod(script.stat().st_mode | stat.S_IXUSR)
    monkeypatch.setenv("TOLVO_GCLOUD", str(script))
    monkeypatch.delenv("TOLVO_GCP_TOKEN")
    with pytest.raises(ValueError) as raised:
        _tolvo.open(TARGET + "?account=")
    assert str(raised.value) == ("connecting to Datastore: datastore: gcloud auth print-access-token failed: "
                                 "ERROR: (gcloud.auth) token refused")


def test_a_token_holding_a_line_break(monkeypatch):
    monkeypatch.setenv("TOLVO_GCP_TOKEN", "secret\nX-Evil: 1")
    with pytest.raises(ValueError) as raised:
        _tolvo.open(TARGET)
    assert str(raised.value) == "connecting to Datastore: datastore: TOLVO_GCP_TOKEN holds a control character"


def test_a_missing_gcloud(tmp_path, monkeypatch):
    monkeypatch.setenv("TOLVO_GCLOUD", str(tmp_path / "nowhere"))
    monkeypatch.delenv("TOLVO_GCP_TOKEN")
    with pytest.raises(ValueError) as raised:
        _tolvo.open(TARGET)
    assert str(raised.value).startswith("connecting to Datastore: datastore: running gcloud: No such file")


@pytest.mark.parametrize("target, message", [
    ("datastore://", "datastore target: datastore:// (expected datastore://PROJECT[/DATABASE][?account=EMAIL])"),
    ("datastore:///db", "datastore target: datastore:///db (expected datastore://PROJECT[/DATABASE][?account=EMAIL])"),
    ("datastore://p/d\nx", "datastore: a project or database name may not hold control characters"),
    ("datastore://..", "datastore: a project or database name may not hold a \".\" or \"..\" segment"),
])
def test_bad_targets(target, message):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    assert str(raised.value) == "connecting to Datastore: " + message


def test_a_failed_listing_is_recorded_and_asked_again(tmp_path_factory, monkeypatch):
    second = google_emulators.Datastore(tmp_path_factory.mktemp("datastore-second"))
    monkeypatch.setenv("DATASTORE_EMULATOR_HOST", second.host)
    doc = _tolvo.open(TARGET)
    second.stop()
    with pytest.raises(ValueError) as raised:
        doc.nodes("/*")
    assert "datastore: listing kinds: datastore: " in str(raised.value)
    back = google_emulators.Datastore(tmp_path_factory.mktemp("datastore-back"), port=second.port)
    try:
        back.put([([("K", "k")], {"n": {"integerValue": "1"}})])
        assert doc.nodes("/*") == ["/K"]
    finally:
        back.stop()


PAGES = pathlib.Path(__file__).resolve().parents[1] / "fakes" / "google_pages.py"


@pytest.mark.parametrize("mode, expected", [
    # Kinds past the first batch are kept; "__" kinds are left out.
    ([], ["/A", "/B"]),
    (["endless"], "connecting to Datastore: datastore: 100 pages in a row brought no item but another page; "
                  "the read stops"),
])
def test_kind_names_follow_their_batches(monkeypatch, mode, expected):
    peer = subprocess.Popen([sys.executable, str(PAGES), *mode], stdout=subprocess.PIPE, text=True)
    try:
        monkeypatch.setenv("DATASTORE_EMULATOR_HOST", "127.0.0.1:" + peer.stdout.readline().strip())
        if isinstance(expected, str):
            with pytest.raises(ValueError) as raised:
                _tolvo.open("datastore://p")
            assert str(raised.value) == expected
        else:
            assert _tolvo.open("datastore://p").nodes("/*") == expected
    finally:
        peer.terminate()
        peer.wait()
