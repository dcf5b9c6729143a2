"""Remote peers whose misbehaviour a message must account for: Redis SCAN pages that never end,
Neptune's two opening requests under one deadline, error bodies and server messages of megabytes
quoted cut, and client programs whose own children would outlive them.

The fakes run in forked children (every module call holds the interpreter lock); each open runs in a
fresh interpreter under a memory and a processor-time limit, so that a case that would take
gigabytes or never end fails its row instead of stalling the run."""

import json
import os
import re
import socket
import struct
import time

import pytest

import hostile_kit
import redis_server
from test_remote_limits import Fake, fake, program, run_open  # noqa: F401 (fake is a fixture)

OPEN = """
start = time.monotonic()
try:
    _tolvo.open(TARGET)
    outcome = "answered"
except Exception as e:
    outcome = type(e).__name__ + ": " + str(e)
print(json.dumps({"outcome": outcome, "seconds": time.monotonic() - start}))
"""


def opened(target, monkeypatch, timeout="1", env=None, room_mib=600, cpu_seconds=20):
    """How opening the target ended in a limited child, and how long it took."""
    monkeypatch.setenv("TOLVO_HTTP_TIMEOUT", timeout)
    for name, value in (env or {}).items():
        monkeypatch.setenv(name, value)
    lines = hostile_kit.run_limited(OPEN, room_mib, cpu_seconds, setup=f"import time\nTARGET = {target!r}\n")
    return json.loads(lines[-1])


# ---- Redis SCAN pages that never end --------------------------------------------------------------

PAD = b"x" * 1000


def scan_pages(keys_of):
    """Answers every SCAN with the keys `keys_of(n)` of page n and cursor n: never the last page."""
    def behave(conn):
        n = 0
        while conn.recv(65536):
            n += 1
            keys = keys_of(n)
            cursor = b"%d" % n
            conn.sendall(b"*2\r\n$%d\r\n%s\r\n*%d\r\n" % (len(cursor), cursor, len(keys)) +
                         b"".join(b"$%d\r\n%s\r\n" % (len(k), k) for k in keys))
    return behave


SCANS = [
    # 1,000 new keys of a kilobyte a page: the names received are bounded, long before memory is.
    pytest.param("", lambda n: [b"%d:%d:" % (n, i) + PAD for i in range(1000)],
                 r"SCAN: the key names received exceed 268435456 bytes after 26\d pages, and the listing goes on",
                 (0, 60), "10", id="new-keys-without-end"),
    # The same key again and again is no progress, as an empty page is not.
    pytest.param("", lambda n: [b"same"], "SCAN: 100 pages in a row brought no new key, only another cursor",
                 (0, 5), "1", id="the-same-key"),
    pytest.param("", lambda n: [b"a", b"b"] if n % 2 else [b"b", b"a"],
                 "SCAN: 100 pages in a row brought no new key, only another cursor", (0, 5), "1", id="the-same-keys"),
    # Under a pattern, pages without a match are the rule: the whole listing's deadline ends it.
    pytest.param("?scan=a*", lambda n: [], r"SCAN: no whole listing within 5 s \(\d+ pages\)", (4.9, 7), "1",
                 id="empty-pages-under-a-pattern"),
    pytest.param("?scan=a*", lambda n: [b"a"], r"SCAN: no whole listing within 5 s \(\d+ pages\)", (4.9, 7), "1",
                 id="one-key-again-under-a-pattern"),
]


# The byte cap's row takes a long idle limit, so that a slow machine (or the sanitizer build) reaches
# the cap before the whole listing's deadline.
@pytest.mark.parametrize("options, keys_of, message, seconds, timeout", SCANS)
def test_a_scan_that_never_ends_is_stopped_with_a_clear_error(fake, monkeypatch, options, keys_of, message,
                                                             seconds, timeout):
    server = fake(scan_pages(keys_of))
    got = opened(f"redis://127.0.0.1:{server.port}{options}", monkeypatch, timeout=timeout, cpu_seconds=120)
    assert re.fullmatch("ValueError: connecting to Redis: redis: " + message, got["outcome"]), got
    assert seconds[0] <= got["seconds"] < seconds[1], got


@pytest.fixture(scope="module")
def crowded_redis():
    """A real server with more keys than a hundred pages take, none of them under z:."""
    server = redis_server.Server().start()
    client = server.client()
    for start in range(0, 150_000, 10_000):
        pairs = [part for i in range(start, start + 10_000) for part in (f"k:{i}", "v")]
        client.call("MSET", *pairs)
    client.close()
    yield server
    server.stop()


@pytest.mark.parametrize("options, count", [("", 150_000), ("?scan=z:*", 0), ("?scan=k:1499*", 111)])
def test_a_real_server_is_listed_whole_through_many_pages(crowded_redis, monkeypatch, options, count):
    # More than 100 pages in a row without a match under a pattern are an honest listing.
    import _tolvo
    monkeypatch.delenv("TOLVO_HTTP_TIMEOUT", raising=False)
    document = _tolvo.open(f"redis://127.0.0.1:{crowded_redis.port}{options}")
    assert document.values("/*/* @| count") == [count]


# ---- Neptune: one deadline for the whole opening --------------------------------------------------

def http_requests(conn):
    """Each request on the connection: its method, once its head and body are in."""
    data = b""
    while True:
        while b"\r\n\r\n" not in data:
            more = conn.recv(65536)
            if not more:
                return
            data += more
        head, _, data = data.partition(b"\r\n\r\n")
        length = re.search(rb"(?i)content-length:\s*(\d+)", head)
        size = int(length.group(1)) if length else 0
        while len(data) < size:
            data += conn.recv(65536)
        data = data[size:]
        yield head.split(b" ", 1)[0]


def neptune(on_get, on_post):
    def behave(conn):
        for method in http_requests(conn):
            (on_get if method == b"GET" else on_post)(conn)
    return behave


def never(conn):
    while conn.recv(65536):
        pass


def trickle(conn):
    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000000\r\n\r\n")
    while True:
        conn.sendall(b" ")
        time.sleep(0.5)


def slow_failure(conn):
    time.sleep(0.6)
    body = b'{"message": "statistics are off"}'
    conn.sendall(b"HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\n"
                 b"Content-Length: %d\r\n\r\n%s" % (len(body), body))


SUMMARY = r"http://127\.0\.0\.1:\d+/propertygraph/statistics/summary"
CYPHER = r"http://127\.0\.0\.1:\d+/openCypher"

NEPTUNE = [
    # A summary that timed out is not asked around: the label query would wait as long again.
    pytest.param(never, never, SUMMARY + r": no data moved for 1 s \(TOLVO_HTTP_TIMEOUT\) \([12]\.\d s in all\)",
                 (0.9, 1.8), id="silent"),
    pytest.param(trickle, trickle, SUMMARY + r": no whole reply within 5 s \(5\.\d s in all\)", (4.9, 6.5),
                 id="trickling"),
    # A summary that failed otherwise is asked around, within what is left of the deadline, and the
    # message says how long the two waited in all.
    pytest.param(slow_failure, never, CYPHER + r": no data moved for 1 s \(TOLVO_HTTP_TIMEOUT\) \((1\.[6-9]|2\.\d) s in all\)",
                 (1.5, 2.9), id="failed-summary-then-silence"),
    pytest.param(slow_failure, trickle, CYPHER + r": no whole reply within 5 s \(5\.\d s in all\)", (4.9, 6.5),
                 id="failed-summary-then-trickle"),
]


@pytest.mark.parametrize("on_get, on_post, message, seconds", NEPTUNE)
def test_neptune_opens_under_one_deadline(fake, monkeypatch, on_get, on_post, message, seconds):
    server = fake(neptune(on_get, on_post))
    env = {"AWS_ACCESS_KEY_ID": "AKIDNEPTUNE", "AWS_SECRET_ACCESS_KEY": "neptune/secret"}
    got = opened(f"neptune://?region=eu-west-1&endpoint=http://127.0.0.1:{server.port}/", monkeypatch, env=env)
    assert re.fullmatch("ValueError: connecting to Neptune: neptune: " + message, got["outcome"]), got
    assert seconds[0] <= got["seconds"] < seconds[1], got


# ---- error bodies and server messages of megabytes ------------------------------------------------

HUGE = 5_000_000


def huge_error_body(conn):
    body = json.dumps({"__type": "com.amazon#Boom", "message": "m" * HUGE}).encode()
    for _ in http_requests(conn):
        conn.sendall(b"HTTP/1.1 500 Internal Server Error\r\nContent-Type: application/json\r\n"
                     b"Content-Length: %d\r\n\r\n" % len(body) + body)


def bolt_huge_failure(conn):
    conn.recv(20)
    conn.sendall(b"\x00\x00\x04\x04")
    conn.recv(65536)  # HELLO
    text = b"m" * HUGE
    code = b"Memgraph.ClientError.Boom"
    message = (b"\xb1\x7f\xa2\x84code\xd0" + bytes([len(code)]) + code +
               b"\x87message\xd2" + struct.pack(">I", len(text)) + text)
    chunks = b"".join(struct.pack(">H", len(message[i:i + 65535])) + message[i:i + 65535]
                      for i in range(0, len(message), 65535))
    conn.sendall(chunks + b"\x00\x00")
    never(conn)


# The target, the environment it needs, the words before the quoted text, and what the quoted text
# puts before the service's message.
BODIES = [
    pytest.param("ddl:?since=1h&endpoint=http://127.0.0.1:{port}/", {"DD_API_KEY": "k", "DD_APP_KEY": "a"},
                 "status code 500: ", "", id="datadog"),
    pytest.param("cfl:Z1?since=1h&endpoint=http://127.0.0.1:{port}/", {"CLOUDFLARE_API_TOKEN": "t"},
                 "status code 500: ", "", id="cloudflare"),
    pytest.param("azl:ws1?table=AppTraces&limit=1&endpoint=http://127.0.0.1:{port}/", {"AZURE_LOG_TOKEN": "t"},
                 "status code 500: ", "", id="azure-logs"),
    pytest.param("cwl:app?limit=1&endpoint=http://127.0.0.1:{port}/",
                 {"AWS_ACCESS_KEY_ID": "AKID", "AWS_SECRET_ACCESS_KEY": "s", "AWS_REGION": "eu-west-1"},
                 "status code 500: ", "Boom: ", id="cloudwatch"),
    pytest.param("neptune://?region=eu-west-1&endpoint=http://127.0.0.1:{port}/",
                 {"AWS_ACCESS_KEY_ID": "AKID", "AWS_SECRET_ACCESS_KEY": "s"}, "500: ", "", id="neptune"),
]


@pytest.mark.parametrize("target, env, before, account", BODIES)
def test_an_error_body_of_megabytes_is_quoted_cut(fake, monkeypatch, target, env, before, account):
    server = fake(huge_error_body)
    got = opened(target.format(port=server.port), monkeypatch, timeout="20", env=env)
    outcome = got["outcome"]
    assert outcome.startswith("ValueError: ") and len(outcome) < 1000, outcome[:2000]
    quoted = account + "m" * (300 - len(account))
    left = len(account) + HUGE - 300
    assert before + quoted + f"\u2026 ({left} bytes left out)" in outcome, outcome


def test_a_memgraph_failure_of_megabytes_is_quoted_cut(fake, monkeypatch):
    server = fake(bolt_huge_failure)
    got = opened(f"memgraph://127.0.0.1:{server.port}", monkeypatch, timeout="20")
    outcome = got["outcome"]
    assert outcome.startswith("ValueError: ") and len(outcome) < 1000, outcome[:2000]
    assert "Neo4j error `Memgraph.ClientError.Boom`: " + "m" * 300 + "\u2026 (4999700 bytes left out)" in outcome


# ---- client programs that start children of their own ---------------------------------------------

# Each client writes the id of the child it starts, then waits for it.
FORKING = "sleep 60 &\necho $! > \"$PIDFILE\"\nwait\n"

CLIENTS = [
    ("github:", "TOLVO_GH"),
    ("gitlab:", "TOLVO_GLAB"),
    ("k8s:", "TOLVO_KUBECTL"),
    ("gcl:p?limit=1", "TOLVO_GCLOUD"),
    ("azl:ws1?table=A&limit=1", "TOLVO_AZ"),
]


def ended(pid):
    """Whether the process is gone, or has ended and waits only to be reaped."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except FileNotFoundError:
        return True


@pytest.mark.parametrize("pause", [0.0, 0.6], ids=["at-the-limit", "on-ctrl-c"])
@pytest.mark.parametrize("target, variable", CLIENTS)
def test_a_client_program_is_ended_with_its_whole_process_group(tmp_path, target, variable, pause):
    pidfile = tmp_path / "child.pid"
    client = program(tmp_path, "client", FORKING)
    got = run_open(target, pause=pause, timeout="1" if not pause else "30",
                   env={variable: client, "PIDFILE": str(pidfile)})
    expected = "KeyboardInterrupt" if pause else "ValueError: "
    assert got["outcome"].startswith(expected), got
    assert pause or "no answer within 1 s" in got["outcome"], got
    child = int(pidfile.read_text())
    try:
        assert ended(child), f"the client's child {child} outlived the call"
    finally:
        if not ended(child):
            os.kill(child, 9)
