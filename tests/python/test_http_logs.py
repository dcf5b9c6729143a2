"""Datadog, Cloudflare and Azure Log Analytics windows, served by one loopback fake of the three
services that checks the credentials each request carries; the Azure token also through a
stand-in for the az program (TOLVO_AZ)."""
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
UTC = datetime.timezone.utc
API_KEY, APP_KEY, BEARER = "dd-api-SECRET-1", "dd-app-SECRET-2", "bearer-SECRET-3"
SECRETS = (API_KEY, APP_KEY, BEARER)


def at(text):
    return datetime.datetime.fromisoformat(text.replace("Z", "+00:00"))


def event(i, stamp, **attributes):
    return {"id": i, "attributes": dict({"timestamp": stamp}, **attributes)}


DATADOG = [
    event("b", "2024-05-01T12:00:00Z", status="Error", service="web", host="h1", message="failed",
          index="main", tags=["env:prod", "solo", "ref:a:b", 7, "env:dev"],
          attributes={"env": {"x": 1}, "ids": [1, 2], "dd": {"trace_id": 123}, "duration": 5}),
    event("a", "2024-05-01T14:00:00+02:00", status="WARNING", service="api", message="slow",
          attributes={"env": "staging", "host": "attr-host"}),
    {"id": "c", "attributes": {"status": "info", "message": "no timestamp"}},
    {"id": "d", "attributes": {"timestamp": "not a time"}},
    {"id": "e"},
    {"attributes": {"timestamp": "2024-05-01T12:00:00Z", "message": "no id", "tags": ["when:2024-05-01T00:00:00Z",
                                                                                      "day:2024-05-01"]}},
    event("f", "2024-05-01T11:59:59.5Z", message="first"),
]
CLOUDFLARE = "\n".join([
    json.dumps({"RayID": "r2", "EdgeStartTimestamp": "2024-05-31T23:00:02Z", "ClientRequestMethod": "GET",
                "ClientRequestHost": "shop", "ClientRequestURI": "/index.html", "EdgeResponseStatus": 200,
                "CacheCacheStatus": "hit", "Extra": {"a": 1}, "List": [1], "Nothing": None}),
    "",
    "   ",
    "oops",
    "[1, 2]",
    json.dumps({"RayID": "r1", "EdgeStartTimestamp": 1717196400123456789, "ClientRequestMethod": "GET"}) + "\r",
    json.dumps({"ClientIP": "10.0.0.1", "timestamp": "own"}),
    json.dumps({"RayID": "r3", "EdgeStartTimestamp": "2024-05-31T23:00:01.5Z", "ClientRequestMethod": "PUT",
                "ClientRequestURI": "/u"}),
]) + "\n"


def azure_reply(columns, rows):
    return {"tables": [{"name": "PrimaryResult", "columns": columns, "rows": rows}]}


AZURE = {
    "ws1": {
        "AppRequests": azure_reply(
            [{"name": "TimeGenerated", "type": "datetime"}, {"name": "Message", "type": "string"},
             {"name": "Properties", "type": "dynamic"}, {"name": "Name", "type": "string"},
             {"name": "ResultCode", "type": "int"}, {"name": "Type"}, {"type": "string"}],
            [["2024-05-01T12:00:02Z", "second", '{"k":1,"l":[1,2],"Name":"inner"}', "GET /", 200, "AppRequests"],
             ["2024-05-01T12:00:01Z", {"an": "object"}, "not json", "GET /", 200, None, "surplus", "more"],
             [None, None, "[1,2]", "GET /", None],
             "not a row",
             ["2024-05-01T12:00:03Z", None, None, None]]),
        "AppTraces": azure_reply([{"name": "TimeGenerated", "type": "datetime"}, {"name": "message"}],
                                 [["2024-05-01T12:00:00Z", "trace one"], ["2024-05-01T11:00:00Z", "trace zero"]]),
        "Empty": {"tables": []},
    },
}
FIXTURE = {"datadog": DATADOG, "cloudflare": {"Z1": CLOUDFLARE, "EMPTY": ""}, "azure": AZURE}


class Fake:
    def __init__(self, fixture_path):
        self.process = subprocess.Popen(
            [sys.executable, str(FAKES / "log_services_http.py"), str(fixture_path), API_KEY, APP_KEY, BEARER],
            stdout=subprocess.PIPE, text=True, cwd=str(FAKES))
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
    path = tmp_path_factory.mktemp("logs") / "fixture.json"
    path.write_text(json.dumps(FIXTURE))
    server = Fake(path)
    yield server
    server.stop()


@pytest.fixture(autouse=True)
def environment(fake, monkeypatch, tmp_path):
    fake.set(fail=None, page=1000, synthetic=None, endless=False)
    for name in ("DD_SITE", "TOLVO_HTTP_TIMEOUT"):
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setenv("DD_API_KEY", "  %s \n" % API_KEY)
    monkeypatch.setenv("DD_APP_KEY", APP_KEY)
    monkeypatch.setenv("CLOUDFLARE_API_TOKEN", " %s " % BEARER)
    monkeypatch.setenv("AZURE_LOG_TOKEN", BEARER)


def refusal(target):
    """The message of an opening that fails, checked to hold no secret."""
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    message = str(raised.value)
    assert not any(secret in message for secret in SECRETS), message
    return message


# Datadog

def ddl(fake, options):
    return _tolvo.open("ddl:?%s&endpoint=%s/" % (options, fake.endpoint))


def searches(fake, since):
    return [json.loads(r["body"]) for r in fake.requests(since) if r["path"] == "/api/v2/logs/events/search"]


@pytest.mark.parametrize("query, expected", [
    # By instant (offsets compared as moments), then id with none first.
    ("/entry::", ["first", "no id", "slow", "failed"]),
    ("/entry::timestamp", [at("2024-05-01T11:59:59.5Z"), at("2024-05-01T12:00:00Z"),
                           at("2024-05-01T14:00:00+02:00"), at("2024-05-01T12:00:00Z")]),
    ("/entry::status", ["info", "info", "WARNING", "Error"]),
    ("/entry::::severity", [200, 200, 400, 500]),
    ("/entry<error>::service", ["web"]),
    ("/entry<warning>::::id", ["a"]),
    ("/entry::::index", [None, None, None, "main"]),
    ("/entry::trace", [None, None, None, "123"]),
    # A scalar attribute first, else a tag; an attribute that is an object is passed over.
    ("/entry::env", [None, None, "staging", "prod"]),
    ("/entry::host", [None, None, "attr-host", "h1"]),
    ("/entry::ref", [None, None, None, "a:b"]),
    ("/entry::when", [None, at("2024-05-01T00:00:00Z"), None, None]),
    ("/entry::day", [None, "2024-05-01", None, None]),
    ("/entry[4]/*", ["/entry/env", "/entry/ids", "/entry/dd", "/entry/duration", "/entry/tags"]),
    ("/entry[4]/tags/*", ["/entry/tags/env", "/entry/tags/ref", "/entry/tags/env"]),
    ("/entry[4]/tags/env::", ["prod", "dev"]),
    ("/entry[4]/env::x", [1]),
    ("/entry[4]/ids/*::", [1, 2]),
])
def test_datadog_entries(fake, query, expected):
    got = ddl(fake, "limit=50").values(query)
    assert got == expected
    assert [type(v) for v in got] == [type(v) for v in expected]


def test_datadog_request_form(fake):
    since = len(fake.requests())
    ddl(fake, "since=2h&query=%20service%3Aweb%20")
    [request] = fake.requests(since)
    assert request["method"] == "POST"
    assert request["headers"]["DD-API-KEY"] == API_KEY
    assert request["headers"]["DD-APPLICATION-KEY"] == APP_KEY
    assert request["headers"]["Content-Type"] == "application/json"
    assert request["body"] == ('{"filter":{"from":"now-2h","to":"now","query":"service:web"},"page":{"limit":1000},'
                               '"sort":"timestamp"}')


@pytest.mark.parametrize("options, body", [
    ("limit=10", {"filter": {"from": "now-15m", "to": "now"}, "page": {"limit": 10}, "sort": "timestamp"}),
    ("since=2024-05-01T00%3A00%3A00Z&limit=10&query=%20%20&until=2024-05-02T00:00:00Z",
     {"filter": {"from": "2024-05-01T00:00:00Z", "to": "2024-05-02T00:00:00Z"}, "page": {"limit": 10},
      "sort": "timestamp"}),
    ("limit=0", {"filter": {"from": "now-15m", "to": "now"}, "page": {"limit": 1}, "sort": "timestamp"}),
])
def test_datadog_window(fake, options, body):
    since = len(fake.requests())
    ddl(fake, options)
    assert searches(fake, since) == [body]


def test_datadog_pages_follow_the_cursor_and_shrink_to_the_limit(fake):
    fake.set(synthetic=3000)
    since = len(fake.requests())
    logs = ddl(fake, "limit=2500")
    assert [(b["page"]["limit"], b["page"].get("cursor")) for b in searches(fake, since)] == [
        (1000, None), (1000, "c1000"), (500, "c2000")]
    assert logs.values("/entry<entry> @| count") == [2500]
    fake.set(page=400)
    since = len(fake.requests())
    assert ddl(fake, "since=1h").values("/entry<entry> @| count") == [3000]
    assert len(searches(fake, since)) == 8
    assert ddl(fake, "limit=0").values("/entry") == []


def test_datadog_empty_pages_with_a_cursor_stop(fake):
    fake.set(endless=True)
    since = len(fake.requests())
    message = refusal("ddl:?since=1h&endpoint=" + fake.endpoint)
    assert message == ("reading Datadog Logs: datadog: logs/events/search: 100 pages in a row brought no item but "
                       "another page; the read stops")
    assert len(fake.requests(since)) == 100


DD_USAGE = " (expected ddl:?since=1h&query=\u2026&limit=N; a mount must be bounded \u2014 give it since= and/or limit=)"
DD_UNBOUNDED = ": unbounded \u2014 an org's indexes hold more logs than you want to snapshot"


@pytest.mark.parametrize("target, message", [
    ("ddl:", "ddlogs target: ddl:" + DD_UNBOUNDED + DD_USAGE),
    ("ddl:?until=2024-01-01T00:00:00Z", "ddlogs target: ddl:?until=2024-01-01T00:00:00Z" + DD_UNBOUNDED + DD_USAGE),
    ("ddl:?until=1h&limit=5", "ddlogs target: until=1h: not an ISO instant" + DD_USAGE),
    ("ddl:?since=1.5h", "ddlogs target: since=1.5h: not a duration (30m, 1h, 2d) or an ISO instant" + DD_USAGE),
    ("datadog:since=-1h", "ddlogs target: since=-1h: not a duration (30m, 1h, 2d) or an ISO instant" + DD_USAGE),
    ("ddl://?limit=+", "ddlogs target: limit=+: not a number" + DD_USAGE),
    ("ddl:?limit=%203", "ddlogs target: limit= 3: not a number" + DD_USAGE),
    # The keys go to Datadog's own hosts over https, or to this machine.
    ("ddl:?limit=1&site=evil.example", "datadog: site=evil.example: not a Datadog site; the keys go to Datadog's "
                                       "own hosts only"),
    ("ddl:?limit=1&site=datadoghq.com.evil.example", "datadog: site=datadoghq.com.evil.example: not a Datadog "
                                                     "site; the keys go to Datadog's own hosts only"),
    ("ddl:?limit=1&endpoint=http://example.com", "datadog: the endpoint http://example.com must use https: plain "
                                                 "http only reaches a loopback host"),
])
def test_datadog_target_refusals(target, message):
    assert refusal(target) == "reading Datadog Logs: " + message


@pytest.mark.parametrize("variable, target, message", [
    ("DD_API_KEY", "ddl:?limit=1", "reading Datadog Logs: datadog: DD_API_KEY holds a control character"),
    ("DD_APP_KEY", "ddl:?limit=1", "reading Datadog Logs: datadog: DD_APP_KEY holds a control character"),
    ("CLOUDFLARE_API_TOKEN", "cfl:Z1?since=1h",
     "reading Cloudflare logs: cloudflare logs: CLOUDFLARE_API_TOKEN holds a control character"),
    ("AZURE_LOG_TOKEN", "azl:ws1?table=AppTraces&limit=1",
     "reading Azure Monitor Logs: azure monitor: AZURE_LOG_TOKEN holds a control character"),
])
@pytest.mark.parametrize("hostile", ["SECRET-4\r\nX-Evil: 1", "SECRET-4\x01", "SECRET-4\nX"])
def test_secrets_holding_control_characters(fake, monkeypatch, variable, target, message, hostile):
    # The value would end the header it goes into and start one of the sender's choosing.
    monkeypatch.setenv(variable, hostile)
    since = len(fake.requests())
    got = refusal(target)
    assert got == message
    assert "SECRET-4" not in got
    assert fake.requests(since) == []


def test_datadog_keys(fake, monkeypatch):
    monkeypatch.setenv("DD_API_KEY", "   ")
    assert refusal("ddl:?limit=1") == "reading Datadog Logs: datadog: no $DD_API_KEY in the environment"
    # A bad target is told before a missing key.
    assert "since=x" in refusal("ddl:?since=x")
    monkeypatch.setenv("DD_API_KEY", API_KEY)
    monkeypatch.delenv("DD_APP_KEY")
    assert refusal("ddl:?limit=1") == "reading Datadog Logs: datadog: no $DD_APP_KEY in the environment"
    monkeypatch.setenv("DD_APP_KEY", "wrong")
    assert refusal("ddl:?limit=1&endpoint=" + fake.endpoint) == (
        "reading Datadog Logs: datadog: logs/events/search: %s/api/v2/logs/events/search: status code 403: "
        "Forbidden" % fake.endpoint)


@pytest.mark.parametrize("fail, tail", [
    ({"status": 200, "body": "not json"}, "logs/events/search: "),
    ({"status": 502, "body": "<html>\n</html>"}, "logs/events/search: %s/api/v2/logs/events/search: status code 502"),
    # A redirect is not followed: the keys would go to the other host.
    ({"status": 307, "body": "", "location": "http://127.0.0.2:9/steal"},
     "logs/events/search: %s/api/v2/logs/events/search: status code 307"),
])
def test_datadog_reply_failures(fake, fail, tail):
    fake.set(fail=fail)
    message = refusal("ddl:?limit=1&endpoint=" + fake.endpoint)
    assert message.startswith("reading Datadog Logs: datadog: " + (tail % fake.endpoint if "%" in tail else tail))


# Cloudflare

def cfl(fake, zone, options):
    return _tolvo.open("cfl:%s?%s&endpoint=%s//" % (zone, options, fake.endpoint))


@pytest.mark.parametrize("query, expected", [
    # By start time; a record without one starts at the epoch.
    ("/entry::ray", [None, "r1", "r3", "r2"]),
    ("/entry::timestamp", [at("1970-01-01T00:00:00Z"), datetime.datetime(2024, 5, 31, 23, 0, 0, 123456, tzinfo=UTC),
                           at("2024-05-31T23:00:01.5Z"), at("2024-05-31T23:00:02Z")]),
    ("/entry::", [None, "GET ", "PUT /u", "GET shop/index.html 200"]),
    ("/entry::::zone", ["Z1"] * 4),
    ("/entry::::cache", [None, None, None, "hit"]),
    ("/entry::ClientIP", ["10.0.0.1", None, None, None]),
    ("/entry::Extra", [None, None, None, '{"a":1}']),
    ("/entry::List", [None, None, None, "[1]"]),
    ("/entry::EdgeResponseStatus", [None, None, None, 200]),
    ("/entry/*", []),
])
def test_cloudflare_entries(fake, query, expected):
    got = cfl(fake, "Z1", "since=1h").values(query)
    assert got == expected
    assert [type(v) for v in got] == [type(v) for v in expected]


def test_cloudflare_request(fake):
    since = len(fake.requests())
    before = int(time.time())
    cfl(fake, "Z1", "since=1h&until=2099-01-01T00:00:00Z&limit=+100&fields=RayID,ClientIP")
    after = int(time.time())
    [request] = fake.requests(since)
    assert request["method"] == "GET"
    assert request["path"] == "/client/v4/zones/Z1/logs/received"
    assert request["headers"]["Authorization"] == "Bearer " + BEARER
    query = {k: v[0] for k, v in request["query"].items()}
    assert query["timestamps"] == "rfc3339" and query["fields"] == "RayID,ClientIP" and query["count"] == "100"
    start, end = (datetime.datetime.fromisoformat(query[k].replace("Z", "+00:00")).timestamp() for k in ("start", "end"))
    # The end is held 65 seconds back from now even when until= lies later.
    assert before - 3600 <= start <= after - 3600
    assert before - 65 <= end <= after - 65
    since = len(fake.requests())
    cfl(fake, "Z1", "since=2024-05-31T23:00:00.750Z&until=2024-06-01T00:00:00Z")
    [request] = fake.requests(since)
    assert request["raw_query"] == (
        "start=2024-05-31T23:00:00Z&end=2024-06-01T00:00:00Z&timestamps=rfc3339&fields=RayID,EdgeStartTimestamp,"
        "ClientRequestMethod,ClientRequestHost,ClientRequestURI,EdgeResponseStatus,OriginResponseStatus,"
        "OriginResponseTime,ClientIP,CacheCacheStatus")


def test_cloudflare_names_are_encoded(fake):
    since = len(fake.requests())
    with pytest.raises(ValueError):
        cfl(fake, "a%2Fb", "since=1h&fields=A%26count%3D1")
    [request] = fake.requests(since)
    # The zone is one path segment; the field list one query value.
    assert request["path"] == "/client/v4/zones/a%252Fb/logs/received"
    assert request["query"]["fields"] == ["A&count=1"] and "count" not in request["query"]


CF_USAGE = " (expected cfl:ZONE_ID?since=1h&limit=N; Logpull wants a time range \u2014 since= is mandatory)"
NO_SINCE = ": no since= \u2014 the edge keeps a rolling window, name the slice you want"


@pytest.mark.parametrize("target, message", [
    ("cfl:ZONE", "cflogs target: cfl:ZONE" + NO_SINCE + CF_USAGE),
    ("cfl:ZONE?limit=5", "cflogs target: cfl:ZONE?limit=5" + NO_SINCE + CF_USAGE),
    ("cfl:?since=1h", "cflogs target: cfl:?since=1h" + CF_USAGE),
    ("cfl:", "cflogs target: cfl:" + CF_USAGE),
    ("cflogs:Z?since=1h&until=1h", "cflogs target: until=1h: not an ISO instant" + CF_USAGE),
    ("cfl:Z?since=soon", "cflogs target: since=soon: not a duration (30m, 1h, 2d) or an ISO instant" + CF_USAGE),
    ("cfl:Z?since=1h&limit=-1", "cflogs target: limit=-1: not a number" + CF_USAGE),
    ("cfl:..?since=1h", "cflogs target: \"..\" cannot name a path segment" + CF_USAGE),
    ("cfl:Z?since=1h&endpoint=http://10.0.0.1", "cloudflare logs: the endpoint http://10.0.0.1 must use https: plain "
                                               "http only reaches a loopback host"),
])
def test_cloudflare_target_refusals(target, message):
    assert refusal(target) == "reading Cloudflare logs: " + message


@pytest.mark.parametrize("fail, tail", [
    # A record holding a byte that is not UTF-8 fails the opening, where it used to open and fail in Python later.
    ({"status": 200, "bytes": True, "body": '{"RayID": "r\xff"}\n'}, "the response body is not UTF-8 at byte 12"),
    # A proxy's page or a body of which no line parses is not an empty log.
    ({"status": 200, "body": "<html>\n<body>Sign in</body>\n</html>\n"}, "no line of the reply is a JSON record"),
    ({"status": 200, "body": "{\"RayID\": \"r1\""}, "no line of the reply is a JSON record"),
    ({"status": 200, "body": "[1]\n\"text\"\n"}, "no line of the reply is a JSON record"),
])
def test_cloudflare_reply_failures(fake, fail, tail):
    fake.set(fail=fail)
    assert refusal("cfl:Z1?since=1h&endpoint=" + fake.endpoint) == (
        "reading Cloudflare logs: cloudflare logs: logs/received: " + tail)


@pytest.mark.parametrize("body, rays", [
    # Blank lines alone are an empty log; one good record among stray lines is kept.
    (" \r\n\n\t\n", []),
    ("oops\n" + json.dumps({"RayID": "r9"}) + "\n<html>\n", ["r9"]),
])
def test_cloudflare_stray_lines(fake, body, rays):
    fake.set(fail={"status": 200, "body": body})
    assert cfl(fake, "Z1", "since=1h").values("/entry::ray") == rays


def test_cloudflare_token_and_replies(fake, monkeypatch):
    assert cfl(fake, "EMPTY", "since=1h").values("/*") == []
    assert refusal("cfl:NONE?since=1h&endpoint=" + fake.endpoint) == (
        "reading Cloudflare logs: cloudflare logs: logs/received: %s/client/v4/zones/NONE/logs/received: status "
        "code 404: no such zone" % fake.endpoint)
    monkeypatch.setenv("CLOUDFLARE_API_TOKEN", "wrong")
    assert refusal("cfl:Z1?since=1h&endpoint=" + fake.endpoint).endswith("status code 403: Authentication error")
    monkeypatch.setenv("CLOUDFLARE_API_TOKEN", " \t ")
    assert refusal("cfl:Z1?since=1h") == ("reading Cloudflare logs: cloudflare logs: no $CLOUDFLARE_API_TOKEN in "
                                          "the environment")


# Azure Log Analytics

def azl(fake, options, workspace="ws1"):
    return _tolvo.open("azl:%s?%s&endpoint=%s//" % (workspace, options, fake.endpoint))


@pytest.mark.parametrize("query, expected", [
    # Rows by TimeGenerated, a row without one first.
    ("/entry::timestamp", [at("1970-01-01T00:00:00Z"), at("2024-05-01T12:00:01Z"), at("2024-05-01T12:00:02Z"),
                           at("2024-05-01T12:00:03Z")]),
    # A null Message is a scalar, so it is the value.
    ("/entry::", [None, "GET / 200", "second", None]),
    ("/entry::Message", [None, None, "second", None]),
    ("/entry::k", [None, None, 1, None]),
    ("/entry::l", [None, None, None, None]),
    # A row's own field before one inside a structured column.
    ("/entry::Name", ["GET /", "GET /", "GET /", None]),
    ("/entry::Properties", [None, "not json", None, None]),
    ("/entry::::type", [None, None, "AppRequests", None]),
    ("/entry::::table", ["AppRequests"] * 4),
    ("/entry::::workspace", ["ws1"] * 4),
    ("/entry/*", ["/entry/Properties", "/entry/Message", "/entry/Properties"]),
    # Array items have no name.
    ("/entry/Properties/*", ["/entry/Properties", "/entry/Properties", "/entry/Properties/k", "/entry/Properties/l", "/entry/Properties/Name"]),
    ("/entry<entry> @| count", [4]),
])
def test_azure_entries(fake, query, expected):
    got = azl(fake, "table=AppRequests&limit=10").values(query)
    assert got == expected
    assert [type(v) for v in got] == [type(v) for v in expected]


def test_azure_several_tables(fake):
    since = len(fake.requests())
    logs = azl(fake, "table=AppTraces,,Empty&since=+007m&filter=%20Level%20%3E%202%20")
    bodies = [json.loads(r["body"])["query"] for r in fake.requests(since)]
    assert bodies == ["AppTraces | where TimeGenerated >= ago(7m) | where Level > 2 | sort by TimeGenerated asc",
                      "Empty | where TimeGenerated >= ago(7m) | where Level > 2 | sort by TimeGenerated asc"]
    request = fake.requests(since)[0]
    assert request["path"] == "/v1/workspaces/ws1/query"
    assert request["headers"]["Authorization"] == "Bearer " + BEARER
    assert request["headers"]["Content-Type"] == "application/json"
    assert logs.values("/*") == ["/AppTraces", "/Empty"]
    assert logs.values("/AppTraces/entry::") == ["trace zero", "trace one"]
    assert logs.values("/Empty/entry") == []
    assert logs.values("/AppTraces<table>") == ["/AppTraces"]


@pytest.mark.parametrize("options, text", [
    ("table=AppTraces&limit=5&since=2024-05-01T00:00:00Z&until=2024-05-02T00:00:00Z",
     "AppTraces | where TimeGenerated >= datetime(2024-05-01T00:00:00Z) | where TimeGenerated <= "
     "datetime(2024-05-02T00:00:00Z) | sort by TimeGenerated asc | take 5"),
    ("table=AppTraces&limit=0&filter=%20%20", "AppTraces | sort by TimeGenerated asc | take 0"),
])
def test_azure_query_text(fake, options, text):
    since = len(fake.requests())
    azl(fake, options)
    assert [json.loads(r["body"])["query"] for r in fake.requests(since)] == [text]


AZ_USAGE = (" (expected azl:WORKSPACE?table=AppRequests&since=1h&limit=N; a mount must name its table(s) and be "
            "bounded \u2014 give it since= and/or limit=)")
NO_TABLE = ": no table= \u2014 Log Analytics queries name a table (AppRequests, AppTraces, AzureDiagnostics, \u2026)"


@pytest.mark.parametrize("target, message", [
    ("azl:W", "azlogs target: azl:W" + NO_TABLE + AZ_USAGE),
    ("azl:W?table=,,&limit=1", "azlogs target: azl:W?table=,,&limit=1" + NO_TABLE + AZ_USAGE),
    ("azl:?table=A", "azlogs target: azl:?table=A" + AZ_USAGE),
    ("azlogs://W?table=A", "azlogs target: azlogs://W?table=A: unbounded \u2014 a busy workspace holds more rows "
                           "than you want to snapshot" + AZ_USAGE),
    ("azl:W?table=A&since=-5h", "azlogs target: since=-5h: not a duration (30m, 1h, 2d) or an ISO instant" + AZ_USAGE),
    ("azl:W?table=A&since=1h&until=1h", "azlogs target: until=1h: not an ISO instant" + AZ_USAGE),
    ("azl:W?table=A&limit=x", "azlogs target: limit=x: not a number" + AZ_USAGE),
    ("azl:..?table=A&limit=1", "azlogs target: \"..\" cannot name a path segment" + AZ_USAGE),
    ("azl:W?table=A&limit=1&endpoint=http://example.com", "azure monitor: the endpoint http://example.com must use "
                                                          "https: plain http only reaches a loopback host"),
])
def test_azure_target_refusals(target, message):
    assert refusal(target) == "reading Azure Monitor Logs: " + message


@pytest.fixture
def az(monkeypatch, tmp_path):
    log = tmp_path / "argv.log"
    rules = tmp_path / "rules.json"
    monkeypatch.setenv("AZURE_LOG_TOKEN", "  ")
    monkeypatch.setenv("PROGRAM_FAKE_LOG", str(log))
    monkeypatch.setenv("PROGRAM_FAKE_RULES", str(rules))
    monkeypatch.setenv("TOLVO_AZ", str(FAKES / "program_fake.py"))

    def answer(**rule):
        rules.write_text(json.dumps([dict({"args": ["get-access-token"]}, **rule)]))
        return lambda: [json.loads(line) for line in log.read_text().splitlines()]
    return answer


def test_azure_token_from_the_program(fake, az):
    calls = az(stdout=BEARER + "\n")
    assert azl(fake, "table=AppTraces&limit=5").values("/entry::") == ["trace zero", "trace one"]
    assert calls() == [["account", "get-access-token", "--resource", "https://api.loganalytics.io", "--query",
                        "accessToken", "-o", "tsv"]]


def test_azure_token_from_the_program_holding_a_line_break(fake, az):
    az(stdout="SECRET-5\r\nX-Evil: 1\n")
    since = len(fake.requests())
    message = refusal("azl:ws1?table=AppTraces&limit=1&endpoint=" + fake.endpoint)
    assert message == ("reading Azure Monitor Logs: azure monitor: the token %s printed holds a control character"
                       % (FAKES / "program_fake.py"))
    assert "SECRET-5" not in message and fake.requests(since) == []


def test_azure_token_failures(fake, az, monkeypatch, tmp_path):
    az(stderr="ERROR: Please run 'az login' to setup account.\n", exit=1)
    assert refusal("azl:ws1?table=A&limit=1") == (
        "reading Azure Monitor Logs: azure monitor: az account get-access-token: ERROR: Please run 'az login' to "
        "setup account.")
    missing = str(tmp_path / "no-az")
    monkeypatch.setenv("TOLVO_AZ", missing)
    assert refusal("azl:ws1?table=A&limit=1") == (
        "reading Azure Monitor Logs: azure monitor: no token: $AZURE_LOG_TOKEN unset and running %s failed: No such "
        "file or directory (os error 2)" % missing)
    az(stdout="wrong\n")
    monkeypatch.setenv("TOLVO_AZ", str(FAKES / "program_fake.py"))
    assert refusal("azl:ws1?table=AppTraces&limit=1&endpoint=" + fake.endpoint) == (
        "reading Azure Monitor Logs: azure monitor: AppTraces: %s/v1/workspaces/ws1/query: status code 403: The "
        "provided token is invalid" % fake.endpoint)


def test_azure_a_failed_table_fails_the_opening(fake):
    assert refusal("azl:ws1?table=AppTraces,Nope&limit=1&endpoint=" + fake.endpoint) == (
        "reading Azure Monitor Logs: azure monitor: Nope: %s/v1/workspaces/ws1/query: status code 400: Failed to "
        "resolve table Nope" % fake.endpoint)
