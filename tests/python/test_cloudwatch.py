"""CloudWatch Logs windows as entries, served by a loopback fake of the JSON 1.1 interface that
checks every signature with botocore."""
import datetime
import json
import pathlib
import subprocess
import sys
import time
import urllib.request

import pytest

import _tolvo

FAKES = pathlib.Path(__file__).resolve().parents[1] / "fakes"
KEY = ("AKIDLOGS", "logs/secret+key")
TEMPORARY = ("ASIATEMPORARY", "temporary/secret", "SESSION/token+1=")
UTC = datetime.timezone.utc
JAN_1 = 1_704_067_200_000  # 2024-01-01T00:00:00Z in milliseconds


def at(ms):
    return datetime.datetime(1970, 1, 1, tzinfo=UTC) + datetime.timedelta(milliseconds=ms)


APP = [
    {"timestamp": JAN_1 + 3000, "ingestionTime": JAN_1 + 3500, "logStreamName": "web-1", "eventId": "e3",
     "message": '{"message":"hi","level":"info","ctx":{"user":{"id":7}},"tags":["a","b"]}\n'},
    {"timestamp": JAN_1 + 1000, "logStreamName": "web-2", "eventId": "e1", "message": "  boot ok\n"},
    {"timestamp": JAN_1 + 2000, "eventId": "e2", "message": "[1,2]"},
    # At equal times an event without id comes first.
    {"timestamp": JAN_1 + 1000, "message": "no id"},
    {"timestamp": JAN_1 + 4000, "eventId": "e4", "message": "{not json"},
    {"timestamp": JAN_1 + 5000, "eventId": "e5"},
    {"timestamp": "#raw:1.5e12", "eventId": "float", "message": "skipped"},
    {"timestamp": JAN_1 + 6000, "eventId": "e6", "message": '{"level":"error","at":"2024-01-01T00:00:06Z"}'},
]
BEFORE_1970 = [
    {"timestamp": 0, "eventId": "b", "message": "epoch"},
    {"timestamp": -1, "eventId": "a", "ingestionTime": -1001, "message": "a millisecond before"},
]
CHECKOUT = [{"timestamp": JAN_1 + 10, "eventId": "c1", "message": '{"level":"warn","message":"slow"}'},
            {"timestamp": JAN_1 + 5, "eventId": "c0", "message": "started"}]
BIG = [{"timestamp": JAN_1 + i, "eventId": "%06d" % i, "message": "m%d" % i} for i in range(25_000)]
FIXTURE = {
    "group_page": 2,
    "groups": {"/aws/lambda/checkout": CHECKOUT, "app-logs": APP, "audit/": [{"timestamp": JAN_1, "message": "x"}],
               "before-1970": BEFORE_1970, "big": BIG, "empty": []},
}


class Fake:
    def __init__(self, fixture_path):
        self.process = subprocess.Popen(
            [sys.executable, str(FAKES / "cloudwatch_http.py"), str(fixture_path), "%s:%s" % KEY,
             "%s:%s:%s" % TEMPORARY], stdout=subprocess.PIPE, text=True, cwd=str(FAKES))
        self.port = int(self.process.stdout.readline())
        self.endpoint = "http://127.0.0.1:%d" % self.port

    def requests(self, since=0):
        with urllib.request.urlopen(self.endpoint + "/_stats") as reply:
            return json.load(reply)["requests"][since:]

    def set(self, **state):
        request = urllib.request.Request(self.endpoint + "/_set", data=json.dumps(state).encode(), method="POST")
        urllib.request.urlopen(request).close()

    def stop(self):
        self.process.kill()
        self.process.wait()


@pytest.fixture(scope="module")
def fake(tmp_path_factory):
    path = tmp_path_factory.mktemp("cloudwatch") / "fixture.json"
    path.write_text(json.dumps(FIXTURE))
    server = Fake(path)
    yield server
    server.stop()


@pytest.fixture(autouse=True)
def credentials(monkeypatch, tmp_path):
    for name in ("AWS_SESSION_TOKEN", "AWS_PROFILE", "AWS_REGION", "AWS_DEFAULT_REGION", "TOLVO_HTTP_TIMEOUT"):
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setenv("HOME", str(tmp_path))
    monkeypatch.setenv("AWS_ACCESS_KEY_ID", KEY[0])
    monkeypatch.setenv("AWS_SECRET_ACCESS_KEY", KEY[1])


@pytest.fixture
def open_logs(fake):
    fake.set(fail=None, event_page=10000)

    def opener(group, options):
        return _tolvo.open("cwl:%s?%s&endpoint=%s/" % (group, options, fake.endpoint))
    return opener


@pytest.fixture
def app(open_logs):
    return open_logs("app-logs", "limit=100")


@pytest.mark.parametrize("query, expected", [
    # Sorted by time, then by event id (none first); the float timestamp is skipped.
    ("/entry::timestamp", [at(JAN_1 + 1000), at(JAN_1 + 1000), at(JAN_1 + 2000), at(JAN_1 + 3000),
                           at(JAN_1 + 4000), at(JAN_1 + 5000), at(JAN_1 + 6000)]),
    ("/entry::::id", [None, "e1", "e2", "e3", "e4", "e5", "e6"]),
    # A text message trimmed at its end only; a JSON object's "message"; an array gives nothing.
    ("/entry::", ["no id", "  boot ok", None, "hi", "{not json", "", None]),
    ("/entry::level", [None, None, None, "info", None, None, "error"]),
    ("/entry::logStream", [None, "web-2", None, "web-1", None, None, None]),
    ("/entry::::stream", [None, "web-2", None, "web-1", None, None, None]),
    ("/entry::::received", [None, None, None, at(JAN_1 + 3500), None, None, None]),
    ("/entry::::group", ["app-logs"] * 7),
    # Members that are objects or arrays are children, not properties.
    ("/entry::ctx", [None] * 7),
    ("/entry/*", ["/entry/message", "/entry/level", "/entry/ctx", "/entry/tags", "/entry/level", "/entry/at"]),
    ("/entry/ctx/user::id", [7]),
    ("/entry/tags/*::", ["a", "b"]),
    ("/entry/level::", ["info", "error"]),
    # A text that reads as an ISO date-time is an instant.
    ("/entry::at", [None, None, None, None, None, None, at(JAN_1 + 6000)]),
    ("/entry<entry> @| count", [7]),
    ("/entry[::level = \"error\"]::::id", ["e6"]),
])
def test_entries(app, query, expected):
    got = app.values(query)
    assert got == expected
    assert [type(v) for v in got] == [type(v) for v in expected]


def test_times_before_1970_floor_their_milliseconds(open_logs):
    logs = open_logs("before-1970", "limit=5")
    assert logs.values("/entry::timestamp") == [datetime.datetime(1969, 12, 31, 23, 59, 59, 999000, tzinfo=UTC),
                                                at(0)]
    assert logs.values("/entry::::received") == [
        datetime.datetime(1969, 12, 31, 23, 59, 58, 999000, tzinfo=UTC), None]
    assert logs.values("/entry::") == ["a millisecond before", "epoch"]


def bodies(fake, since):
    return [(r["operation"], json.loads(r["body"])) for r in fake.requests(since)]


@pytest.mark.parametrize("options, body", [
    ("since=2024-01-01T00:00:00Z&limit=5&filter=ERROR",
     '{"logGroupName":"app-logs","startTime":1704067200000,"filterPattern":"ERROR","limit":5}'),
    ("until=2024-01-01T00:00:02Z&limit=10&since=2024-01-01T01:00:00%2B01:00",
     '{"logGroupName":"app-logs","startTime":1704067200000,"endTime":1704067202000,"limit":10}'),
    ("limit=0", '{"logGroupName":"app-logs","limit":1}'),
    ("limit=3&filter=", '{"logGroupName":"app-logs","filterPattern":"","limit":3}'),
    ("since=1969-12-31T23:59:59.999Z", '{"logGroupName":"app-logs","startTime":-1}'),
])
def test_the_window_as_sent(fake, open_logs, options, body):
    since = len(fake.requests())
    open_logs("app-logs", options)
    [request] = fake.requests(since)
    assert request["operation"] == "FilterLogEvents"
    assert request["content_type"] == "application/x-amz-json-1.1"
    assert request["body"] == body


@pytest.mark.parametrize("options, expected", [
    ("limit=0", []),
    # The cut keeps the first events received, then they are sorted.
    ("limit=2", ["  boot ok", "hi"]),
    ("since=2024-01-01T00:00:04Z&until=2024-01-01T00:00:05Z&limit=9", ["{not json", ""]),
    ("since=2024-01-01T00:00:02Z&filter=%7B&limit=9", ["hi", "{not json", None]),
])
def test_the_window_as_read(open_logs, options, expected):
    assert open_logs("app-logs", options).values("/entry::") == expected


def test_since_counts_back_from_now(fake, open_logs):
    for duration, back in (("15m", 900_000), ("2d", 172_800_000), ("-1h", -3_600_000)):
        since = len(fake.requests())
        before = int(time.time()) * 1000
        open_logs("empty", "since=" + duration)
        after = int(time.time()) * 1000
        [(_, body)] = bodies(fake, since)
        assert before - back <= body["startTime"] <= after - back
        assert set(body) == {"logGroupName", "startTime"}


def test_a_limit_pages_by_ten_thousand(fake, open_logs):
    since = len(fake.requests())
    logs = open_logs("big", "limit=25000")
    sent = bodies(fake, since)
    assert [(b["limit"], b.get("nextToken")) for _, b in sent] == [(10000, None), (10000, "t10000"),
                                                                   (5000, "t20000")]
    assert logs.values("/entry<entry> @| count") == [25000]
    assert logs.values("/entry[25000]::::id") == ["024999"]


def test_a_short_page_asks_for_the_rest(fake, open_logs):
    fake.set(event_page=4000)
    since = len(fake.requests())
    logs = _tolvo.open("cwl:big?limit=9000&endpoint=" + fake.endpoint)
    assert [b["limit"] for _, b in bodies(fake, since)] == [9000, 5000, 1000]
    assert logs.values("/entry<entry> @| count") == [9000]


def test_without_a_limit_the_tokens_are_followed(fake, open_logs):
    fake.set(event_page=3)
    since = len(fake.requests())
    logs = _tolvo.open("cwl:app-logs?since=2024-01-01T00:00:00Z&endpoint=" + fake.endpoint)
    assert [b.get("nextToken") for _, b in bodies(fake, since)] == [None, "t3", "t6"]
    assert logs.values("/entry<entry> @| count") == [7]


def test_every_group_read_on_demand(fake, open_logs):
    since = len(fake.requests())
    logs = open_logs("", "since=2024-01-01T00:00:00Z&limit=1")
    # Listed over three pages of two, neither filtered nor limited.
    assert bodies(fake, since) == [("DescribeLogGroups", {}), ("DescribeLogGroups", {"nextToken": "t2"}),
                                   ("DescribeLogGroups", {"nextToken": "t4"})]
    assert logs.nodes("/*") == ["/checkout", "/app-logs", "/audit", "/before-1970", "/big", "/empty"]
    assert logs.values("/*::::group") == [None] * 6
    since = len(fake.requests())
    # The group's window is the target's; the service sent "slow" first.
    assert logs.values("/checkout/entry::") == ["slow"]
    assert bodies(fake, since) == [("FilterLogEvents", {"logGroupName": "/aws/lambda/checkout",
                                                        "startTime": JAN_1, "limit": 1})]
    assert logs.values("/checkout/entry::::group") == ["/aws/lambda/checkout"]
    since = len(fake.requests())
    assert logs.values("/checkout/entry::") == ["slow"]
    assert fake.requests(since) == []


def test_a_failed_group_read_is_recorded_and_read_again(fake, open_logs):
    logs = open_logs("", "limit=5")
    fake.set(fail={"match": "audit/", "status": 500, "body": ""})
    with pytest.raises(ValueError) as raised:
        logs.values("/audit/entry::")
    assert str(raised.value) == ("refused: cwlogs: reading group audit/: cloudwatch: FilterLogEvents: "
                                 "%s: status code 500" % fake.endpoint)
    fake.set(fail=None)
    assert logs.values("/audit/entry::") == ["x"]


def test_a_session_token_is_signed(fake, open_logs, monkeypatch):
    monkeypatch.setenv("AWS_ACCESS_KEY_ID", TEMPORARY[0])
    monkeypatch.setenv("AWS_SECRET_ACCESS_KEY", TEMPORARY[1])
    monkeypatch.setenv("AWS_SESSION_TOKEN", TEMPORARY[2])
    assert open_logs("audit/", "limit=5&region=eu-west-1").values("/entry::") == ["x"]


def unbounded(target):
    return ("reading CloudWatch Logs: cwlogs target: %s: unbounded \u2014 a busy group holds more events than you "
            "want to snapshot (expected cwl:[GROUP]?since=1h&filter=\u2026&limit=N; a mount must be bounded "
            "\u2014 give it since= and/or limit=)" % target)


USAGE = " (expected cwl:[GROUP]?since=1h&filter=\u2026&limit=N; a mount must be bounded \u2014 give it since= " \
        "and/or limit=)"


@pytest.mark.parametrize("make, message", [
    (lambda e: "cwl:app-logs", unbounded("cwl:app-logs")),
    (lambda e: "cwl:app-logs?until=2024-05-01T00:00:00Z", unbounded("cwl:app-logs?until=2024-05-01T00:00:00Z")),
    (lambda e: "cwl:app-logs?since=1h&until=1h",
     "reading CloudWatch Logs: cwlogs target: until=1h: not an ISO instant" + USAGE),
    (lambda e: "cwl:app-logs?limit=-1", "reading CloudWatch Logs: cwlogs target: limit=-1: not a number" + USAGE),
    # Signed requests leave this machine only over TLS.
    (lambda e: "cwl:app-logs?limit=1&endpoint=http://logs.example.com",
     "reading CloudWatch Logs: cloudwatch: the endpoint http://logs.example.com must use https: "
     "plain http only reaches a loopback host"),
    # The service's own account follows the status.
    (lambda e: "cwl:nosuch?limit=1&endpoint=" + e,
     "reading CloudWatch Logs: cloudwatch: FilterLogEvents: ENDPOINT: status code 400: ResourceNotFoundException: "
     "The specified log group does not exist."),
    (lambda e: "cwl:app-logs?limit=1&region=us-west-2&endpoint=" + e,
     "reading CloudWatch Logs: cloudwatch: FilterLogEvents: ENDPOINT: status code 400: InvalidSignatureException: "
     "the signature does not match"),
])
def test_opening_failures(fake, monkeypatch, make, message):
    fake.set(fail=None)
    monkeypatch.setenv("AWS_SECRET_ACCESS_KEY", "wrong" if "us-west-2" in make("") else KEY[1])
    with pytest.raises(ValueError) as raised:
        _tolvo.open(make(fake.endpoint))
    assert str(raised.value) == message.replace("ENDPOINT", fake.endpoint)


@pytest.mark.parametrize("body, message", [
    ("not json", "invalid literal at byte 0"),
    ('{"events":[]} {}', "trailing characters after the value at byte 14"),
    ("", "expected a value at byte 0"),
])
def test_a_reply_that_is_not_one_json_value(fake, body, message):
    fake.set(fail={"match": "app-logs", "status": 200, "body": body})
    with pytest.raises(ValueError) as raised:
        _tolvo.open("cwl:app-logs?limit=1&endpoint=" + fake.endpoint)
    assert str(raised.value) == "reading CloudWatch Logs: cloudwatch: FilterLogEvents: " + message


def test_opening_without_credentials(fake, monkeypatch):
    monkeypatch.delenv("AWS_ACCESS_KEY_ID")
    with pytest.raises(ValueError) as raised:
        _tolvo.open("cwl:app-logs?since=1h&endpoint=" + fake.endpoint)
    assert str(raised.value) == ("reading CloudWatch Logs: cloudwatch: no AWS credentials "
                                 "(env AWS_ACCESS_KEY_ID/\u2026 or ~/.aws/credentials)")
    with pytest.raises(ValueError) as raised:
        _tolvo.open("cwl:app-logs?since=soon&endpoint=" + fake.endpoint)
    assert "since=soon: not a duration" in str(raised.value)


@pytest.fixture
def endless():
    def start(*operations):
        process = subprocess.Popen([sys.executable, str(FAKES / "endless_pages.py"), *operations],
                                   stdout=subprocess.PIPE, text=True)
        started.append(process)
        return "http://127.0.0.1:%d" % int(process.stdout.readline())
    started = []
    yield start
    for process in started:
        process.kill()
        process.wait()


def count(endpoint):
    with urllib.request.urlopen(endpoint + "/_count") as reply:
        return json.load(reply)["requests"]


def test_endless_empty_pages_of_events_stop(endless):
    endpoint = endless("FilterLogEvents")
    with pytest.raises(ValueError) as raised:
        _tolvo.open("cwl:g?since=1h&endpoint=" + endpoint)
    assert str(raised.value) == ("reading CloudWatch Logs: cloudwatch: FilterLogEvents: 100 pages in a row "
                                 "brought no item but another page; the read stops")
    assert count(endpoint) == 100


def test_endless_empty_pages_of_groups_stop(endless):
    endpoint = endless("DescribeLogGroups")
    with pytest.raises(ValueError) as raised:
        _tolvo.open("cwl:?limit=1&endpoint=" + endpoint)
    assert str(raised.value) == ("reading CloudWatch Logs: cloudwatch: DescribeLogGroups: 100 pages in a row "
                                 "brought no item but another page; the read stops")
    # A group read on demand stops the same way, and is recorded.
    endpoint = endless("FilterLogEvents")
    logs = _tolvo.open("cwl:?limit=1&endpoint=" + endpoint)
    assert logs.nodes("/*") == ["/g"]
    with pytest.raises(ValueError) as raised:
        logs.values("/g/entry")
    assert str(raised.value).startswith("refused: cwlogs: reading group g: cloudwatch: FilterLogEvents: 100 pages")


def test_a_redirect_is_not_followed(fake, endless):
    elsewhere = endless()
    fake.set(fail={"match": "app-logs", "status": 307, "body": "", "location": elsewhere + "/"})
    with pytest.raises(ValueError) as raised:
        _tolvo.open("cwl:app-logs?limit=1&endpoint=" + fake.endpoint)
    assert str(raised.value) == ("reading CloudWatch Logs: cloudwatch: FilterLogEvents: %s: status code 307: the "
                                 "redirect to %s/ is not followed: the request carries credentials, which go to its "
                                 "own host alone" % (fake.endpoint, elsewhere))
    # The signed request went nowhere else.
    assert count(elsewhere) == 0
