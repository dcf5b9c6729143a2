"""Firebase Realtime Databases as lazily read trees, against the loopback fake
tests/fakes/firebase_rest.py serving tests/fixtures/stores/firebase.json."""
import json
import pathlib
import subprocess
import sys
import urllib.request

import pytest

import _tolvo

TESTS = pathlib.Path(__file__).resolve().parents[1]
FAKE = TESTS / "fakes" / "firebase_rest.py"
FIXTURE = TESTS / "fixtures" / "stores" / "firebase.json"
TARGET = "firebase://db.example/app/?auth=TOKEN"


class Fake:
    def __init__(self):
        self.process = subprocess.Popen([sys.executable, str(FAKE), str(FIXTURE)], stdout=subprocess.PIPE, text=True)
        self.host = "127.0.0.1:" + self.process.stdout.readline().strip()

    def log(self):
        with urllib.request.urlopen("http://%s/_log" % self.host) as answer:
            return json.load(answer)

    def stop(self):
        self.process.terminate()
        self.process.wait()


@pytest.fixture(scope="module")
def fake():
    server = Fake()
    yield server
    server.stop()


@pytest.fixture(autouse=True)
def environment(monkeypatch, fake):
    monkeypatch.setenv("FIREBASE_DATABASE_EMULATOR_HOST", fake.host)


@pytest.fixture(scope="module")
def db(fake):
    with pytest.MonkeyPatch.context() as patch:
        patch.setenv("FIREBASE_DATABASE_EMULATOR_HOST", fake.host)
        return _tolvo.open(TARGET)


@pytest.mark.parametrize("query, expected", [
    ("/*", ["/flaky", "/garbage", "/list", "/nums", "/odd keys", "/posts", "/secret", "/users", "/values"]),
    # Numeric keys first by number, equal numbers in the reply's order, then the rest by bytes;
    # a number beyond 64 bits is no number.
    ("/nums/*", ["/nums/-3", "/nums/+7", "/nums/07", "/nums/7", "/nums/9", "/nums/10",
                 "/nums/99999999999999999999", "/nums/a", "/nums/b"]),
    ("/list/*", ["/list/0", "/list/1", "/list/2"]),
    ("/users/*", ["/users/42", "/users/alice", "/users/bob", "/users/true"]),
    ("/values/*<number>", ["/values/big", "/values/five", "/values/half", "/values/neg"]),
    ("/values/*<null>", ["/values/nothing"]),
    ("/values/*<boolean>", ["/values/flag"]),
    ("/users/*<string>", []),
    ("/list<object>", ["/list"]),
    # A denied location lists nothing but is reached by name; a name that holds null is absent.
    ("/secret/*", []),
    ("/secret/open", ["/secret/open"]),
    ("/secret/closed", ["/secret/closed"]),
    ("/secret/none", []),
    ("/users/zoe", []),
    ("/posts/p1::owner-->users", ["/users/alice"]),
    ("/posts/p1::num-->users", ["/users/42"]),
    ("/posts/p1::yes-->users", ["/users/true"]),
    ("/posts/p2::owner-->users", []),
])
def test_tree(db, query, expected):
    assert db.nodes(query) == expected


@pytest.mark.parametrize("query, expected", [
    ("/users/alice::name", ["Alice"]),
    ("/users/alice::age", [30]),
    ("/values/big::", [18446744073709551615.0]),
    ("/values/neg::", [-5]),
    ("/values/five::", [5.0]),
    ("/values/half::", [2.5]),
    ("/values/flag::", [False]),
    ("/values/nothing::", [None]),
    ("/secret/open::", ["visible"]),
    ("/posts/p1::owner-->users::name", ["Alice"]),
    # Keys go into the request percent-encoded.
    ('/"odd keys"/*::', ["spaced"]),
    # Unicode scalar values, not bytes.
    ("/users/alice/city::::length", [6]),
    ("/users/alice/age::::length", [None]),
    ("/list::::length", [3]),
    ("/users::::length", [4]),
    ("/users/alice::::path", ["/users/alice"]),
    ("/users/alice/age::::type", ["number"]),
    ("/secret/closed::::type", ["object"]),
])
def test_values(db, query, expected):
    got = db.values(query)
    assert got == expected
    assert [type(v) for v in got] == [type(v) for v in expected]


def test_each_touched_location_is_asked_for_once(fake):
    doc = _tolvo.open(TARGET)
    before = len(fake.log())
    assert doc.values("/users/alice::name") == ["Alice"]
    asked = fake.log()[before:]
    assert asked == ["/app/users.json?shallow=true&auth=TOKEN", "/app/users/alice/name.json?shallow=true&auth=TOKEN"]
    assert doc.values("/users/alice::name") == ["Alice"]
    assert doc.nodes("/users/*") == ["/users/42", "/users/alice", "/users/bob", "/users/true"]
    assert len(fake.log()) == before + 2
    # A key the listing lacks answers without a request; a missing property is asked once.
    assert doc.nodes("/users/zoe") == []
    assert doc.values("/users/alice::zip") == [None]
    assert doc.values("/users/alice::zip") == [None]
    assert fake.log()[before + 2:] == ["/app/users/alice/zip.json?shallow=true&auth=TOKEN"]


def test_the_query_is_sent_after_shallow(fake):
    before = len(fake.log())
    _tolvo.open("firebase://db.example/app?")
    _tolvo.open("firebase://db.example/app//?x=1&y=2")
    assert fake.log()[before:] == ["/app.json?shallow=true", "/app.json?shallow=true&x=1&y=2"]


def test_a_whole_database_is_asked_for_at_its_root(fake):
    before = len(fake.log())
    doc = _tolvo.open("firebase://db.example/")
    assert doc.nodes("/*") == ["/app"]
    assert doc.values("/app/users/bob::name") == ["Bob"]
    assert fake.log()[before:before + 2] == ["/.json?shallow=true", "/app.json?shallow=true"]


def test_a_failed_fetch_is_recorded_and_asked_again(fake, capfd):
    doc = _tolvo.open(TARGET)
    with pytest.raises(ValueError) as raised:
        doc.nodes("/flaky/*")
    assert str(raised.value).endswith("firebase: fetching /flaky: status code 503")
    assert doc.nodes("/flaky/*") == ["/flaky/k"]
    with pytest.raises(ValueError) as raised:
        doc.values("/garbage::")
    assert "firebase: fetching /garbage: decoding response: Failed to read JSON: " in str(raised.value)
    assert capfd.readouterr().err == ""


def test_a_lost_server_names_no_credentials(monkeypatch):
    lost = Fake()
    monkeypatch.setenv("FIREBASE_DATABASE_EMULATOR_HOST", lost.host)
    doc = _tolvo.open(TARGET)
    lost.stop()
    with pytest.raises(ValueError) as raised:
        doc.nodes("/users/*")
    message = str(raised.value)
    assert "firebase: fetching /users: http://%s/app/users.json: " % lost.host in message
    assert "TOKEN" not in message


@pytest.mark.parametrize("target, message", [
    ("firebase://db.example/app?auth=wrong",
     "firebase: probing the database root: status code 401 (the database refused access)"),
    ("firebase://db.example/app/gone?auth=TOKEN", "firebase: probing the database root: status code 404"),
    ("firebase://", "firebase target: firebase:// (expected firebase://HOST/BASE/PATH[?QUERY])"),
    ("firebase:///", "firebase target: firebase:/// (expected firebase://HOST/BASE/PATH[?QUERY])"),
    # The query, which may hold the token, is not shown.
    ("firebase://?auth=SECRET", "firebase target: firebase://?... (expected firebase://HOST/BASE/PATH[?QUERY])"),
    ("firebase://db.example/app/../other", "firebase: the location holds a \".\" or \"..\" segment"),
])
def test_failed_opens(target, message):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    assert str(raised.value) == "connecting to Firebase: " + message


def test_an_emulator_must_be_on_this_machine(monkeypatch):
    monkeypatch.setenv("FIREBASE_DATABASE_EMULATOR_HOST", "firebase.example:9000")
    with pytest.raises(ValueError) as raised:
        _tolvo.open(TARGET)
    assert str(raised.value).startswith("connecting to Firebase: firebase: FIREBASE_DATABASE_EMULATOR_HOST: ")
    assert "loopback" in str(raised.value)
