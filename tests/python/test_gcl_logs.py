"""Cloud Logging windows read through a stand-in for the gcloud program (TOLVO_GCLOUD), which
logs its argument vector and prints fixture JSON."""
import datetime
import json
import pathlib

import pytest

import _tolvo

FAKES = pathlib.Path(__file__).resolve().parents[1] / "fakes"
UTC = datetime.timezone.utc

ENTRIES = [
    {"timestamp": "2024-05-01T12:00:00.5Z", "severity": "ERROR", "insertId": "b", "textPayload": "boom",
     "logName": "projects/p/logs/app%2Fworker", "trace": "projects/p/traces/abc", "receiveTimestamp":
     "2024-05-01T12:00:01Z", "jsonPayload": {"message": "hidden by the text payload"}},
    # Same instant, written with another offset; no insert id comes first.
    {"timestamp": "2024-05-01T14:00:00.5+02:00", "severity": "error", "logName": "projects/q/logs/x",
     "jsonPayload": {"message": {"nested": 1}, "logMessage": "from logMessage", "user": {"id": 3},
                     "labels": "payload member", "list": [1, "two"]},
     "labels": {"user": "label-user", "n": 5, "at": "2024-05-01T00:00:00Z"}},
    {"timestamp": "2024-05-01T12:00:00.25Z", "protoPayload": {"method": "GET", "resource": "/x", "status": 404},
     "resource": {"type": "gce_instance", "labels": {"zone": "z1"}}},
    {"timestamp": "2024-05-01T12:00:02Z", "severity": "EMERGENCY", "jsonPayload": None, "protoPayload": {"a": 1},
     "httpRequest": {"requestMethod": "POST", "requestUrl": "/api", "status": 500, "user": "request-user"},
     "spanId": "s1", "trace": "projects/other/traces/t"},
    {"severity": "INFO", "textPayload": "no timestamp"},
    {"timestamp": 17, "textPayload": "numeric timestamp"},
    {"timestamp": "yesterday"},
    "not an object",
]


def at(text):
    return datetime.datetime.fromisoformat(text.replace("Z", "+00:00"))


@pytest.fixture
def gcloud(tmp_path, monkeypatch):
    log = tmp_path / "argv.log"
    rules = tmp_path / "rules.json"
    output = tmp_path / "entries.json"
    output.write_text(json.dumps(ENTRIES))
    (tmp_path / "deep.json").write_text("[" * 129 + "]" * 129)
    rules.write_text(json.dumps([
        {"args": ["failing"], "stderr": "  ERROR: (gcloud.logging.read) PERMISSION_DENIED: no access \udcff\n", "exit": 1},
        {"args": ["empty"], "stdout": " [] \n"},
        {"args": ["object"], "stdout": "{}"},
        {"args": ["null"], "stdout": "null"},
        {"args": ["deep"], "stdout": "#file:%s" % (tmp_path / "deep.json")},
        {"args": ["logging", "read"], "stdout": "#file:%s" % output},
    ]))
    monkeypatch.setenv("PROGRAM_FAKE_LOG", str(log))
    monkeypatch.setenv("PROGRAM_FAKE_RULES", str(rules))
    monkeypatch.setenv("TOLVO_GCLOUD", str(FAKES / "program_fake.py"))

    def calls():
        return [json.loads(line) for line in log.read_text().splitlines()] if log.exists() else []
    return calls


@pytest.fixture
def logs(gcloud):
    return _tolvo.open("gcl:p?limit=10")


@pytest.mark.parametrize("query, expected", [
    ("/entry::timestamp", [at("2024-05-01T12:00:00.25Z"), at("2024-05-01T14:00:00.5+02:00"),
                           at("2024-05-01T12:00:00.5Z"), at("2024-05-01T12:00:02Z")]),
    ("/entry::", ["GET /x 404", "from logMessage", "boom", "POST /api 500"]),
    ("/entry::severity", ["DEFAULT", "error", "ERROR", "EMERGENCY"]),
    ("/entry::::severity", [0, 0, 500, 800]),
    ("/entry<ERROR>::insertId", ["b"]),
    ("/entry::logName", ["", "projects/q/logs/x", "app/worker", ""]),
    ("/entry::::log", ["", "projects/q/logs/x", "projects/p/logs/app%2Fworker", ""]),
    ("/entry::::project", ["p"] * 4),
    ("/entry::::received", [None, None, at("2024-05-01T12:00:01Z"), None]),
    ("/entry::trace", [None, None, "abc", "projects/other/traces/t"]),
    ("/entry::spanId", [None, None, None, "s1"]),
    # A payload member that is an object is passed over for a label, then a request member.
    ("/entry::user", [None, "label-user", None, "request-user"]),
    ("/entry::n", [None, None, None, None]),
    ("/entry::at", [None, at("2024-05-01T00:00:00Z"), None, None]),
    ("/entry::zone", ["z1", None, None, None]),
    ("/entry::status", [404, None, None, 500]),
    ("/entry[1]/*", ["/entry/method", "/entry/resource", "/entry/status", "/entry/resource"]),
    ("/entry[1]/resource/*::", ["gce_instance", "z1"]),
    ("/entry[2]/*", ["/entry/message", "/entry/logMessage", "/entry/user", "/entry/labels", "/entry/list",
                     "/entry/labels"]),
    ("/entry[2]/labels::", ["payload member", None]),
    ("/entry[2]/list/*::", [1, "two"]),
    ("/entry[2]/user::id", [3]),
    ("/entry[4]/*", ["/entry/httpRequest"]),
    ("/entry[4]/httpRequest::requestUrl", ["/api"]),
    ("/entry<entry> @| count", [4]),
])
def test_entries(logs, query, expected):
    got = logs.values(query)
    assert got == expected
    assert [type(v) for v in got] == [type(v) for v in expected]


def test_newest_first_reverses_the_whole_order(gcloud):
    logs = _tolvo.open("gcl:p?limit=10&order=desc")
    assert logs.values("/entry::") == ["POST /api 500", "boom", "from logMessage", "GET /x 404"]
    assert _tolvo.open("gcl:p?limit=10&order=DESC").values("/entry::")[0] == "GET /x 404"


@pytest.mark.parametrize("target, argv", [
    ("gcl:proj?since=1h&limit=100", ["", "--project", "proj", "--format=json", "--freshness=1h", "--limit=100"]),
    ("gcl://proj?limit=+7", ["", "--project", "proj", "--format=json", "--limit=7"]),
    ("gcplogs:proj?limit=5&account=", ["", "--project", "proj", "--format=json", "--limit=5", "--account="]),
    ("gcl:proj?since=2024-05-01T00:00:00Z&until=2024-05-02T00%3A00%3A00Z&filter=%20severity%3E%3DERROR%20",
     ['(severity>=ERROR) AND timestamp>="2024-05-01T00:00:00Z" AND timestamp<="2024-05-02T00:00:00Z"',
      "--project", "proj", "--format=json"]),
    ("gcl:proj?limit=1&filter=%20%20&order=", ["", "--project", "proj", "--format=json", "--limit=1"]),
    ("gcl:proj?limit=1&account=--impersonate-service-account=x",
     ["", "--project", "proj", "--format=json", "--limit=1", "--account=--impersonate-service-account=x"]),
])
def test_the_argument_vector(gcloud, target, argv):
    _tolvo.open(target)
    assert gcloud()[-1] == ["logging", "read"] + argv


USAGE = (" (expected gcl:PROJECT?since=1h&filter=\u2026&limit=N; a mount must be bounded \u2014 give it since= "
         "and/or limit=)")
UNBOUNDED = ": unbounded \u2014 a busy project holds more logs than you want to snapshot"


@pytest.mark.parametrize("target, message", [
    ("gcl:proj", "gcl:proj" + UNBOUNDED),
    ("gcl:proj?filter=x", "gcl:proj?filter=x" + UNBOUNDED),
    ("gcl:proj?until=2024-01-01T00:00:00Z", "gcl:proj?until=2024-01-01T00:00:00Z" + UNBOUNDED),
    ("gcl:?since=1h", "gcl:?since=1h"),
    ("gcl:", "gcl:"),
    ("gcl://", "gcl://"),
    ("gcl:proj?since=-1h", "since=-1h: not a duration (30m, 1h, 2d) or an ISO instant"),
    ("gcl:proj?since=", "since=: not a duration (30m, 1h, 2d) or an ISO instant"),
    ("gcl:proj?since=bad&limit=x", "since=bad: not a duration (30m, 1h, 2d) or an ISO instant"),
    ("gcl:proj?limit=1&until=", "until=: not an ISO instant"),
    ("gcl:proj?limit=-3", "limit=-3: not a number"),
    ("gcl:proj?limit=", "limit=: not a number"),
    ("gcl:proj?limit=18446744073709551616", "limit=18446744073709551616: not a number"),
])
def test_target_refusals(gcloud, target, message):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    assert str(raised.value) == "reading Cloud Logging: gcplogs target: " + message + USAGE
    assert gcloud() == []


@pytest.mark.parametrize("project, message", [
    # Its standard error, decoded and trimmed, is the message; nothing reaches our stderr.
    ("failing", "ERROR: (gcloud.logging.read) PERMISSION_DENIED: no access \ufffd"),
    ("object", "parsing gcloud output: not a JSON array"),
    ("deep", "parsing gcloud output: "),
])
def test_program_failures(gcloud, capfd, project, message):
    with pytest.raises(ValueError) as raised:
        _tolvo.open("gcl:%s?limit=1" % project)
    assert str(raised.value).startswith("reading Cloud Logging: gcloud: " + message)
    assert capfd.readouterr().err == ""


def test_output_nested_too_deep_is_refused(gcloud):
    with pytest.raises(ValueError, match="parsing gcloud output: .*nest"):
        _tolvo.open("gcl:deep?limit=1")


def test_null_output_and_empty_array(gcloud):
    with pytest.raises(ValueError, match="parsing gcloud output: "):
        _tolvo.open("gcl:null?limit=1")
    empty = _tolvo.open("gcl:empty?limit=1")
    assert empty.values("/*") == []


def test_a_missing_program(gcloud, monkeypatch, tmp_path):
    missing = str(tmp_path / "no-gcloud")
    monkeypatch.setenv("TOLVO_GCLOUD", missing)
    with pytest.raises(ValueError) as raised:
        _tolvo.open("gcl:p?limit=1")
    assert str(raised.value) == "reading Cloud Logging: gcloud: running %s: No such file or directory (os error 2)" % missing


def test_children_keep_their_ids(logs):
    assert logs.nodes("/entry[2]/user") == logs.nodes("/entry[2]/user")
    assert logs.values("/entry[2]/user/id::") == [3]
