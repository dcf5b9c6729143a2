"""Kafka topics as trees, read from librdkafka's mock cluster: a helper program built with the
tests creates the topics and produces the records, compressed with each codec."""
import datetime
import json
import os
import pathlib
import socket
import subprocess
import sys
import time

import pytest

import _tolvo
from ports import free_port

HELPER = pathlib.Path(_tolvo.__file__).resolve().parents[1] / "fakes" / "kafka_mock"
UTC = datetime.timezone.utc
T0 = 1_700_000_000_000  # 2023-11-14T22:13:20Z in milliseconds


def at(ms):
    return datetime.datetime(1970, 1, 1, tzinfo=UTC) + datetime.timedelta(milliseconds=ms)


ORDERS = [
    {"partition": 0, "key": "k1", "value": '{"status": "paid", "total": 12, "big": 18446744073709551615, '
                                           '"lines": [{"sku": "a"}, 3], "note": null}',
     "timestamp": T0, "headers": [["trace", "a"], ["source", "web"], ["trace", "b"]]},
    {"partition": 0, "key": "k2", "value": '  {"a": 1}', "timestamp": T0 + 1000},
    # The same time as k1 in a higher partition: after it.
    {"partition": 1, "key": "k3", "value": "plain text", "timestamp": T0, "headers": [["bad", {"hex": "ff41"}]]},
    {"partition": 1, "key": None, "value": None, "timestamp": T0 + 2000},
    {"partition": 0, "key": {"hex": "ff"}, "value": {"hex": "c328"}, "timestamp": T0 + 3000},
    {"partition": 0, "key": "k4", "value": "{not json", "timestamp": T0 + 4000},
    {"partition": 1, "key": "", "value": "[1, [2]]", "timestamp": T0 + 5000},
]
SPEC = {"topics": [
    {"name": "orders", "partitions": 2, "compression": "gzip", "records": ORDERS},
    {"name": "users", "partitions": 1, "compression": "snappy", "records": [
        {"key": "7", "value": '{"name": "Ann"}', "timestamp": 1000},
        {"key": "8", "value": '{"name": "Cid"}', "timestamp": 1500},
        {"key": "7", "value": '{"name": "Bea"}', "timestamp": 2000}]},
    {"name": "invoices", "partitions": 1, "compression": "lz4", "records": [
        {"key": "i1", "value": '{"user_id": 7, "customer": 8}', "timestamp": 3000}]},
    {"name": "audit", "partitions": 1, "compression": "zstd", "records": [
        {"key": "x", "value": "z" * 5000, "timestamp": -1}]},
    # Stamped by their producers, out of offset order.
    {"name": "events", "partitions": 1, "compression": "gzip", "records": [
        {"key": "e1", "value": "a", "timestamp": 1000},
        {"key": "e2", "value": "b", "timestamp": 5000},
        {"key": "e3", "value": "c", "timestamp": 2000}]},
    {"name": "empty", "partitions": 3},
    {"name": "__internal", "partitions": 1},
]}


LIST_OFFSETS = 2  # the request's API key
TOPIC_AUTHORIZATION_FAILED = 29


@pytest.fixture(scope="module")
def helper(tmp_path_factory):
    spec = tmp_path_factory.mktemp("kafka") / "spec.json"
    spec.write_text(json.dumps(SPEC))
    # The helper is a program of this build: under the sanitizer run it carries its own runtime,
    # and the one preloaded into the interpreter would stop it at start.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    process = subprocess.Popen([str(HELPER), str(spec)], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                               env=env)
    try:
        process.bootstrap = process.stdout.readline().strip()
        assert process.stdout.readline().strip() == "ready"
        yield process
    finally:
        process.stdin.close()
        process.wait(timeout=30)


@pytest.fixture(scope="module")
def cluster(helper):
    return helper.bootstrap


def fail_next(helper, api, error, count):
    helper.stdin.write("fail %d %d %d\n" % (api, error, count))
    helper.stdin.flush()
    assert helper.stdout.readline().strip() == "ok"


@pytest.fixture(scope="module")
def kafka(cluster):
    return _tolvo.open("kafka://" + cluster)


@pytest.mark.parametrize("query, expected", [
    # Topics by name; "__" topics left out.
    ("/*", ["/audit", "/empty", "/events", "/invoices", "/orders", "/users"]),
    ("/*<topic>::::partitions", [1, 3, 1, 1, 2, 1]),
    ("/empty/* @| count", [0]),
    # Records by time, then partition, then offset; a key that is no UTF-8 gives no name.
    ("/orders/*", ["/orders/k1", "/orders/k3", "/orders/k2", "/orders", "/orders", "/orders/k4", "/orders/"]),
    ("/orders/*::::offset", [0, 0, 1, 1, 2, 3, 2]),
    ("/orders/*::::partition", [0, 1, 0, 1, 0, 0, 1]),
    ("/orders/*::::key", ["k1", "k3", "k2", None, None, "k4", ""]),
    ("/orders/*::::topic", ["orders"] * 7),
    ("/orders/*::::ts", [at(T0), at(T0), at(T0 + 1000), at(T0 + 2000), at(T0 + 3000), at(T0 + 4000),
                         at(T0 + 5000)]),
    ("/orders/*<message> @| count", [7]),
    # Values: texts, JSON objects and arrays as members, no value and bytes that are no UTF-8 as null.
    ("/orders/*::", [None, "plain text", None, None, None, "{not json", None]),
    ("/orders/k1::status", ["paid"]),
    ("/orders/k1::total", [12]),
    ("/orders/k1::big", [18446744073709551615.0]),
    ("/orders/k1::lines", [None]),
    ("/orders/k1/*", ["/orders/k1/status", "/orders/k1/total", "/orders/k1/big", "/orders/k1/lines",
                      "/orders/k1/note"]),
    ("/orders/k1/lines/*", ["/orders/k1/lines", "/orders/k1/lines"]),
    ("/orders/k1/lines/*::sku", ["a", None]),
    ("/orders/k1/note::", [None]),
    ("/orders/k2::a", [1]),
    ("/orders/*[::::partition = 1][::::offset = 2]/*::", [1, None]),
    # Headers by name; a header sent twice keeps both values in order.
    ("/orders/k1::::trace", [["a", "b"]]),
    ("/orders/k1::::source", ["web"]),
    ("/orders/k3::::bad", ["\ufffdA"]),
    ("/orders/k1::::missing", [None]),
    # The latest message with the key answers a reference.
    ("/invoices/i1::user_id-->::name", ["Bea"]),
    ("/invoices/i1::customer-->users::name", ["Cid"]),
    # A zstd batch, and a record before the epoch.
    ("/audit/x::::ts", [at(-1)]),
    ("/audit/x:: | cc", [5000]),
])
def test_tree(kafka, query, expected):
    got = kafka.values(query)
    assert got == expected
    assert [type(v) for v in got] == [type(v) for v in expected]


@pytest.mark.parametrize("options, expected", [
    ("topics=orders,__internal", ["/orders"]),
    ("topics=orders,__internal&internal=1", ["/__internal", "/orders"]),
    ("internal=1", ["/__internal", "/audit", "/empty", "/events", "/invoices", "/orders", "/users"]),
    ("internal=0", ["/audit", "/empty", "/events", "/invoices", "/orders", "/users"]),
    ("topics=", []),
])
def test_topic_options(cluster, options, expected):
    assert _tolvo.open("kafka://%s?%s" % (cluster, options)).values("/*") == expected


@pytest.mark.parametrize("window, keys", [
    # A record at `from` stays, one at `until` is left out.
    ("from=%d&until=%d" % (T0 + 1000, T0 + 3000), ["k2", None]),
    ("from=2023-11-14T22:13:21Z&until=2023-11-14T23:13:23+01:00", ["k2", None]),
    ("from=2023-11-14T22:13:21.0005Z", [None, None, "k4", ""]),
    ("until=%d" % T0, []),
    ("from=%d" % (T0 + 6000), []),
    ("from=-1&until=0", []),
])
def test_time_window(cluster, window, keys):
    opened = _tolvo.open("kafka:%s?topics=orders&%s" % (cluster, window))
    assert opened.values("/orders/*::::key") == keys


@pytest.mark.parametrize("window, keys", [
    # Every record is asked for its own time: offsets do not follow the times here.
    ("from=3000", ["e2"]),
    ("until=3000", ["e1", "e3"]),
    ("from=1500&until=3000", ["e3"]),
    ("from=1500", ["e3", "e2"]),
    ("from=1000&until=5001", ["e1", "e3", "e2"]),
    ("from=5001", []),
])
def test_time_window_over_times_out_of_offset_order(cluster, window, keys):
    opened = _tolvo.open("kafka:%s?topics=events&%s" % (cluster, window))
    assert opened.values("/events/*::::key") == keys


def test_bare_form_and_trailing_slashes(cluster):
    assert _tolvo.open("kafka:%s//?topics=users" % cluster).values("/users/*::name") == ["Ann", "Cid", "Bea"]


@pytest.mark.parametrize("target, message", [
    ("kafka://", "kafka target: kafka:// (expected kafka://HOST:PORT[,HOST:PORT\u2026][?topics=\u2026&from=\u2026&until=\u2026])"),
    ("kafka:u:secret@", "kafka target: kafka:u:***@ (expected"),
    ("kafka://u:secret@/", "kafka target: kafka://u:***@/ (expected"),
    ("kafka:h:1?from=yesterday", "kafka target: from=yesterday: not an instant or epoch millis (expected"),
    ("kafka:h:1?until=", "kafka target: until=: not an instant or epoch millis"),
    ("kafka:h:1?from=+", "kafka target: from=+: not an instant or epoch millis"),
    ("kafka:h:1?from=9223372036854775808", "from=9223372036854775808: not an instant"),
    ("kafka://u:p@h:1?sasl=SCRAM-SHA-256", "kafka target: sasl=SCRAM-SHA-256: expected scram-sha-256, scram-sha-512, or plain"),
    ("kafka://u:p@h:1?sasl=", "kafka target: sasl=: expected"),
    # A login leaves this machine only over TLS, SCRAM as well as PLAIN.
    ("kafka://u:p@broker.example:9092?sasl=plain",
     "kafka: a login goes to a broker off this machine only over TLS: add tls=1 to the target"),
    ("kafka://u:p@127.0.0.1:1,broker.example:9092",
     "kafka: a login goes to a broker off this machine only over TLS: add tls=1 to the target"),
    ("kafka://u:p@broker.example:9092?tls=0", "only over TLS"),
])
def test_target_errors(target, message):
    with pytest.raises(ValueError) as error:
        _tolvo.open(target)
    text = str(error.value)
    assert text.startswith("connecting to Kafka: ")
    assert message in text
    assert "secret" not in text


def test_a_user_without_password_sets_up_no_login(cluster):
    # No password: no SASL, and the mechanism option is not read.
    opened = _tolvo.open("kafka://someone@%s?sasl=bogus&topics=users" % cluster)
    assert opened.values("/users/* @| count") == [3]


def test_a_failed_read_fails_the_query_and_is_asked_again(helper, cluster):
    opened = _tolvo.open("kafka://%s?topics=users" % cluster)
    # The lookup of the first offset fails; the read ends there, and the next query asks again.
    fail_next(helper, LIST_OFFSETS, TOPIC_AUTHORIZATION_FAILED, 1)
    with pytest.raises(ValueError) as error:
        opened.values("/users/*::name")
    assert str(error.value) == "refused: kafka: reading topic users: kafka: users/0: Broker: Topic authorization failed"
    assert opened.values("/users/*::name") == ["Ann", "Cid", "Bea"]


def test_an_unknown_topic_fails_at_once(cluster):
    with pytest.raises(ValueError, match="^connecting to Kafka: kafka: no topic ordrs in the cluster$"):
        _tolvo.open("kafka://%s?topics=orders,ordrs" % cluster)


OPENER = """
import sys, time, _tolvo
started = time.monotonic()
try:
    _tolvo.open(sys.argv[1])
    print("opened")
except ValueError as error:
    print(round(time.monotonic() - started), error)
"""


@pytest.fixture(scope="module")
def tls_broker(tmp_path_factory):
    """A TLS listener for "localhost" whose certificate a test authority signed; it speaks no Kafka."""
    folder = tmp_path_factory.mktemp("tls")

    def ssl(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True, capture_output=True)
    ssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=Tolvo test CA")
    ssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "broker.key", "-out", "broker.csr", "-subj", "/CN=localhost")
    (folder / "ext").write_text("subjectAltName=DNS:localhost\n")
    ssl("x509", "-req", "-in", "broker.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
        "-out", "broker.pem", "-days", "2", "-extfile", "ext")
    port = free_port()
    server = subprocess.Popen(["openssl", "s_server", "-accept", "127.0.0.1:%d" % port, "-cert", "broker.pem",
                               "-key", "broker.key", "-quiet"], cwd=folder, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            with socket.socket() as probe:
                if probe.connect_ex(("127.0.0.1", port)) == 0:
                    break
            time.sleep(0.05)
        yield port, folder / "ca.pem"
    finally:
        server.kill()
        server.wait()


def test_brokers_that_cannot_be_reached(tls_broker):
    """Each opening fails as soon as every broker is found down, with the broker's reason."""
    port, authority = tls_broker
    cases = [
        # Nothing listens.
        ("kafka://127.0.0.1:%d" % free_port(), None, "Connect to ipv4#127.0.0.1"),
        # TLS is checked against the system's authorities, which do not hold the test one...
        ("kafka://localhost:%d?tls=1" % port, None, "certificate verify failed"),
        # ...and passes once the system's bundle is the test authority; the listener speaks no Kafka.
        ("kafka://localhost:%d?tls=" % port, str(authority), "ApiVersion"),
        # The broker's name is checked against its certificate, which names localhost only.
        ("kafka://127.0.0.1:%d?tls=1" % port, str(authority), "certificate verify failed"),
    ]
    runs = []
    for target, bundle, _ in cases:
        env = dict(os.environ)
        env.pop("SSL_CERT_DIR", None)
        if bundle:
            env["SSL_CERT_FILE"] = bundle
        runs.append(subprocess.Popen([sys.executable, "-c", OPENER, target], env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True))
    for (target, _, fragment), run in zip(cases, runs):
        out, err = run.communicate(timeout=90)
        assert err == ""
        seconds, _, message = out.strip().partition(" ")
        assert message.startswith("connecting to Kafka: kafka: "), message
        assert fragment in message
        assert fragment != "certificate verify failed" or "ApiVersion" not in message
        # Every broker found down ends the wait at once, well inside the 30 s deadline.
        assert int(seconds) < 5


# Opens the target, waits for a line, then queries, optionally sending itself SIGINT after a pause;
# prints what happened, how long it took and how late the interrupt was seen.
STALLED = r"""
import json, os, signal, sys, time, _tolvo
document = _tolvo.open(sys.argv[1])
print("opened", flush=True)
sys.stdin.readline()
pause = float(sys.argv[2])
if pause and os.fork() == 0:
    time.sleep(pause)
    os.kill(os.getppid(), signal.SIGINT)
    os._exit(0)
start = time.monotonic()
try:
    document.values("/users/*::name")
    outcome = "answered"
except KeyboardInterrupt:
    outcome = "KeyboardInterrupt"
except ValueError as error:
    outcome = str(error)
print(json.dumps({"outcome": outcome, "seconds": time.monotonic() - start, "late": time.monotonic() - start - pause}))
"""


@pytest.mark.parametrize("limit, pause, outcome, seconds", [
    # The wait ends at the idle limit and says how long it waited...
    ("1", 0, "refused: kafka: reading topic users: kafka: users/0: no answer from the brokers within 1 s", (0.9, 3)),
    # ...and Ctrl-C ends it long before.
    ("30", 0.6, "KeyboardInterrupt", (0.6, 0.8)),
])
def test_a_broker_that_stops_answering_mid_document(helper, cluster, limit, pause, outcome, seconds):
    # The child is the interpreter itself, so it keeps whatever runtime the interpreter preloads.
    env = dict(os.environ)
    env["TOLVO_HTTP_TIMEOUT"] = limit
    run = subprocess.Popen([sys.executable, "-c", STALLED, "kafka://%s?topics=users" % cluster, str(pause)], env=env,
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    assert run.stdout.readline().strip() == "opened"
    helper.stdin.write("rtt -1 60000\n")
    helper.stdin.flush()
    assert helper.stdout.readline().strip() == "ok"
    try:
        out, err = run.communicate("go\n", timeout=60)
    finally:
        helper.stdin.write("rtt -1 0\n")
        helper.stdin.flush()
        assert helper.stdout.readline().strip() == "ok"
    assert err == ""
    got = json.loads(out)
    assert got["outcome"] == outcome, got
    assert seconds[0] <= got["seconds"] < seconds[1], got
    # The brokers answer again: so does a new document.
    assert _tolvo.open("kafka://%s?topics=users" % cluster).values("/users/*::name") == ["Ann", "Cid", "Bea"]
