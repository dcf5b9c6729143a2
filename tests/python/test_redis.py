"""Redis key spaces as trees of key-name segments with typed contents, over a throwaway redis-server
(plain and TLS) that the tests start."""

import datetime
import random

import pytest

import _tolvo
import redis_server
import stopped_server

PASSWORD = "pw-R3dis"
TS = datetime.timezone.utc


@pytest.fixture(scope="module")
def server():
    s = redis_server.started(password=PASSWORD, tls=True)
    try:
        c = s.client()
        for key, value in [("a:b:c", "42"), ("a:b", '{"a": 1, "b": [true, null]}'), ("x", "[not json"),
                           ("a::b", "mid"), ("a:", "trail"), ("t:true", "true"), ("t:q", '"quoted"'),
                           ("t:ws", ' \u00a0{"k": 2}'), ("t:json", '  {"k": 2} \n'), ("t:bad", b"\xff\xfe"),
                           ("t:big", "[18446744073709551615, -0, -0.0, 1e3, 9223372036854775807]"), ("42", "answer"),
                           ("ttl:k", "v")]:
            c.call("SET", key, value)
        c.call("EXPIRE", "ttl:k", 1000)
        c.call("HSET", "a", "f", "1")
        c.call("HSET", "h", "f2", '{"k": [1, 2]}', "F1", "plain", "f10", "10")
        c.call("RPUSH", "l", "one", "two", "three")
        c.call("SADD", "s", "b", "a", "10", "9", "B")
        c.call("ZADD", "z", 1, "c", 2, "a", 3, "b")
        c.call("XADD", "st", "1500-0", "b", "2", "a", '{"n": 1}', "b", "1")
        c.call("XADD", "st", "1600-1", "f", "v")
        c.call("HSET", "user:42", "name", "Bob")
        c.call("HSET", "order:1", "owner", "42")
        c.call("HSET", "order:2", "owner", "7")
        c.call("SELECT", 3)
        c.call("SET", "only:three", "3")
        c.call("SELECT", 5)
        c.call("SET", b"bad\xffkey", "v")
        c.close()
        yield s
    finally:
        s.stop()


@pytest.fixture(scope="module")
def db(server):
    return _tolvo.open(server.url())


def refusal(target):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target)
    return str(raised.value)


TOP = ["/42", "/a", "/h", "/l", "/order", "/s", "/st", "/t", "/ttl", "/user", "/x", "/z"]


@pytest.mark.parametrize("query, expected", [
    ("/*", TOP),
    # A key that is also a prefix: its segments first (the empty one of a: and a::b), then its content.
    ("/a/*", ["/a/", "/a/b", "/a/f"]),
    ('/a/""/*', ["/a//b"]),
    ("/a/b/*", ["/a/b/c", "/a/b/a", "/a/b/b"]),
    ("/*<hash>", ["/a", "/h"]),
    ("/st/*<entry>", ["/st/1500-0", "/st/1600-1"]),
    ("/h/*", ["/h/F1", "/h/f10", "/h/f2"]),
    ("/l/*", ["/l", "/l", "/l"]),
    ("/z/*", ["/z/c", "/z/a", "/z/b"]),
    ("/st/1500-0/*", ["/st/1500-0/a", "/st/1500-0/b", "/st/1500-0/b"]),
    ("/t/bad/*", []),
    ("/t/ws/*", []),
    ("/t/json/*", ["/t/json/k"]),
])
def test_tree(db, query, expected):
    assert db.nodes(query) == expected


@pytest.mark.parametrize("query, expected", [
    ("/a/b/c::", ["42"]),
    ("/a/b::", [None]),
    ("/a/b::a", [1]),
    ("/a/b::b", [None]),
    ("/a/b/b/*::", [True, None]),
    ('/a/""/b::', ["mid"]),
    ('/a/""::', ["trail"]),
    ("/x::", ["[not json"]),
    ("/t/true::", ["true"]),
    ("/t/q::", ['"quoted"']),
    # White space JSON does not allow keeps the text whole.
    ("/t/ws::", [' \u00a0{"k": 2}']),
    ("/t/json/k::", [2]),
    ("/t/bad::", [None]),
    # "-0" has no fraction: the Int 0; "-0.0" keeps its sign as a Float.
    ("/t/big/*::", [18446744073709551615.0, 0, -0.0, 1000.0, 9223372036854775807]),
    ("/a::f", ["1"]),
    ("/h::F1", ["plain"]),
    ("/h::f10", ["10"]),
    ("/h::f2", [None]),
    ("/h/f2/k/*::", [1, 2]),
    ("/l/*::", ["one", "two", "three"]),
    ("/s/*::", ["10", "9", "B", "a", "b"]),
    ("/z/*::", ["c", "a", "b"]),
    ("/z/*::::score", [1.0, 2.0, 3.0]),
    ("/st/*::::ts", [datetime.datetime(1970, 1, 1, 0, 0, 1, 500000, tzinfo=TS),
                     datetime.datetime(1970, 1, 1, 0, 0, 1, 600000, tzinfo=TS)]),
    ("/st/1500-0::b", ["2"]),
    ("/st/1500-0/b::", ["2", "1"]),
    ("/st/1500-0/a::n", [1]),
    ("/st/1500-0::a", [None]),
    ("/*::::type", ["string", "hash", "hash", "list", None, "set", "stream", None, None, None, "string", "zset"]),
    ("/order/*::::key", ["order:1", "order:2"]),
    ("/t::::key", [None]),
    ("/h::::ttl", [None]),
    # A reference reaches the key named by the label and the value, else the value alone.
    ("/order/1::owner-->user", ["/user/42"]),
    ("/order/1::owner-->nosuch", ["/42"]),
    ("/order/2::owner-->user", []),
])
def test_values(db, query, expected):
    got = db.values(query)
    assert got == expected
    assert [type(v) for v in got] == [type(v) for v in expected]


def test_minus_zero_and_time_to_live(db):
    assert [str(v) for v in db.values("/t/big/*::")[1:3]] == ["0", "-0.0"]
    [ttl] = db.values("/ttl/k::::ttl")
    assert datetime.timedelta(seconds=990) < ttl <= datetime.timedelta(seconds=1000)


@pytest.mark.parametrize("target, expected", [
    ("?scan=a:*", ["/a"]),
    ("?x=1&scan=t:*&scan=a*", ["/t"]),
    ("?scan=nothing*", []),
    ("?SCAN=a*", TOP),
])
def test_scan_pattern(server, target, expected):
    assert _tolvo.open(server.url() + target).nodes("/*") == expected


def test_database_number(server):
    assert _tolvo.open(server.url(3)).values("/only/three::") == ["3"]


@pytest.mark.parametrize("make, message", [
    (lambda s: s.url(5), "connecting to Redis: redis: SCAN: a text of the reply is not UTF-8 at byte 3"),
    (lambda s: f"redis://:wrong@127.0.0.1:{s.port}",
     "connecting to Redis: redis: authenticating: WRONGPASS invalid username-password pair or user is disabled."),
    (lambda s: s.url(login=False), "connecting to Redis: redis: SCAN: NOAUTH Authentication required."),
    (lambda s: f"redis://:{PASSWORD}@127.0.0.1:{s.port}/99",
     "connecting to Redis: redis: selecting database 99: ERR DB index is out of range"),
    (lambda s: "redis://u:s3cret@127.0.0.1:99999",
     "connecting to Redis: redis: not a Redis URL: redis://u:***@127.0.0.1:99999 (the port is a number from 1 to 65535)"),
    (lambda s: "redis://u:s3cret@127.0.0.1/x",
     "connecting to Redis: redis: not a Redis URL: redis://u:***@127.0.0.1/x (the path is the database number)"),
    (lambda s: "redis://u:s3cret@db.example.com/1",
     "connecting to Redis: redis: a password goes to a host off this machine only over TLS: "
     "write the target with rediss://"),
    (lambda s: f"redis://u:s3cret@127.0.0.1:{redis_server.free_port()}",
     "connecting to Redis: redis: could not connect to 127.0.0.1:{port}: Connection refused"),
])
def test_opening_failures(server, make, message):
    target = make(server)
    got = refusal(target)
    assert got == message.format(port=target.rsplit(":", 1)[1])
    assert "s3cret" not in got and "wrong" not in got


@pytest.fixture
def trusted(server, monkeypatch):
    monkeypatch.setenv("SSL_CERT_FILE", server.ca)
    return server


def test_tls_with_the_test_authority(trusted):
    assert _tolvo.open(trusted.url(3, scheme="rediss", host="localhost")).values("/only/three::") == ["3"]


@pytest.mark.parametrize("host, message", [
    ("127.0.0.1", "the server's certificate is not trusted: IP address mismatch"),
    ("localhost", None),
])
def test_tls_checks_the_name(trusted, host, message):
    target = trusted.url(scheme="rediss", host=host)
    if message is None:
        assert _tolvo.open(target).nodes("/*") == TOP
    else:
        assert refusal(target) == f"connecting to Redis: redis: TLS with {host}:{trusted.tls_port}: {message}"


def test_tls_refuses_an_unknown_authority(server, monkeypatch):
    monkeypatch.delenv("SSL_CERT_FILE", raising=False)
    assert refusal(server.url(scheme="rediss", host="localhost")) == (
        f"connecting to Redis: redis: TLS with localhost:{server.tls_port}: the server's certificate is not "
        "trusted: self-signed certificate in certificate chain")


@pytest.fixture
def mutable():
    s = redis_server.started()
    try:
        yield s
    finally:
        s.stop()


def test_a_key_changed_after_listing(mutable):
    c = mutable.client()
    for key in ("gone:typed", "gone:untyped", "moved"):
        c.call("SET", key, "v")
    db = _tolvo.open(mutable.url())
    assert db.values("/gone/typed::::type") == ["string"]
    assert db.values("/moved::::type") == ["string"]
    c.call("DEL", "gone:typed", "gone:untyped")
    c.call("DEL", "moved")
    c.call("RPUSH", "moved", "x")
    c.close()
    # Typed before it went: nothing, not an empty text; typed after: "none".
    assert db.values("/gone/typed::") == [None]
    assert db.nodes("/gone/typed/*") == []
    assert db.values("/gone/untyped::::type") == ["none"]
    # The type is kept: the content read meets the server's wrong-type error, which is recorded.
    with pytest.raises(ValueError) as raised:
        db.values("/moved::")
    assert str(raised.value) == ("refused: redis: GET moved: WRONGTYPE Operation against a key holding the "
                                 "wrong kind of value")


def test_a_killed_server_is_recorded_and_the_next_run_reconnects(mutable):
    c = mutable.client()
    c.call("SET", "k:one", "1")
    c.call("HSET", "k:two", "f", "2")
    c.call("SET", "k:three", "3")
    c.call("XADD", "k:st", "1-0", "f", "v")
    c.close()
    db = _tolvo.open(mutable.url())
    assert db.values("/k/one::") == ["1"]
    assert db.values("/k/st::::type") + db.values("/k/two::::type") == ["stream", "hash"]
    mutable.kill()
    for query, command in [("/k/two::f", "HGETALL k:two"), ("/k/st/*", "XRANGE k:st"), ("/k/three::", "TYPE k:three")]:
        with pytest.raises(ValueError) as raised:
            db.values(query)
        assert str(raised.value).startswith(f"refused: redis: {command}: ")
    with pytest.raises(ValueError) as raised:
        db.values("/k/two::f")
    assert str(raised.value) == f"refused: redis: HGETALL k:two: could not connect to 127.0.0.1:{mutable.port}: " \
                                "Connection refused"
    mutable.start()
    c = mutable.client()
    c.call("HSET", "k:two", "f", "2")
    c.call("SET", "k:three", "3")
    c.call("XADD", "k:st", "1-0", "f", "v")
    c.close()
    # Nothing failed was kept: the keys are typed and read again on the new connection.
    assert db.values("/k/two::f") == ["2"]
    assert db.nodes("/k/st/*") == ["/k/st/1-0"]
    assert db.values("/k/three::") == ["3"]
    assert db.values("/k/one::") == [None]


# A peer that answers every command (one at a time) with the reply its argument names: "endless" an
# empty page and a new cursor each time, "once" a page of one key and then closes, else the text given.
PEER = r"""
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen()
print(s.getsockname()[1], flush=True)
c, _ = s.accept()
n = 0
while c.recv(65536):
    n += 1
    if sys.argv[1] == "once":
        c.sendall(b"*2\r\n$1\r\n7\r\n*1\r\n$1\r\nk\r\n")
        # The next page's request has come by now and is left unread: the close is a reset.
        time.sleep(0.3)
        c.close()
        break
    c.sendall(b"*2\r\n$%d\r\n%d\r\n*0\r\n" % (len(str(n)), n) if sys.argv[1] == "endless"
              else sys.argv[1].encode() + b"\r\n")
"""


@pytest.mark.parametrize("login, reply, message", [
    ("", "endless", "connecting to Redis: redis: SCAN: 100 pages in a row brought no new key, only another cursor"),
    # A server that quotes the arguments of a command it does not know never shows the password.
    (":*@", "-ERR unknown command 'AUTH', with args beginning with: '*' '**'",
     "connecting to Redis: redis: authenticating: ERR unknown command 'AUTH', with args beginning with: "
     "'***' '******'"),
    ("u:hunter2@", "-ERR unknown command 'AUTH', with args beginning with: 'u' 'hunter2'",
     "connecting to Redis: redis: authenticating: ERR unknown command 'AUTH', with args beginning with: 'u' '***'"),
    ("", "+OK\r\n+OK", f"connecting to Redis: redis: SCAN: 127.0.0.1:{{port}} sent more than its reply"),
    # The last page (cursor 0) and more bytes behind it, where no further page was asked for.
    ("", "*2\r\n$1\r\n0\r\n*1\r\n$1\r\nk\r\n+OK",
     "connecting to Redis: redis: SCAN: 127.0.0.1:{port} sent more than its reply"),
    # The next page was asked for while the first was read; its answer never comes.
    ("", "once", "connecting to Redis: redis: SCAN: 127.0.0.1:{port} closed the connection"),
])
def test_scripted_peers(login, reply, message):
    import subprocess
    import sys
    peer = subprocess.Popen([sys.executable, "-c", PEER, reply], stdout=subprocess.PIPE, text=True)
    try:
        port = int(peer.stdout.readline())
        assert refusal(f"redis://{login}127.0.0.1:{port}") == message.format(port=port)
    finally:
        peer.kill()
        peer.wait()


# A key name may come as a status string among the page's bulk strings: it is a name as any other.
@pytest.mark.parametrize("names", [b"$1\r\na\r\n$4\r\nname", b"$1\r\na\r\n+name", b"+name\r\n$1\r\na"])
def test_a_page_naming_a_key_by_a_status_string(names):
    import subprocess
    import sys
    peer = subprocess.Popen([sys.executable, "-c", PEER, (b"*2\r\n$1\r\n0\r\n*2\r\n" + names).decode()],
                            stdout=subprocess.PIPE, text=True)
    try:
        port = int(peer.stdout.readline())
        assert sorted(_tolvo.open(f"redis://127.0.0.1:{port}").nodes("/*")) == ["/a", "/name"]
    finally:
        peer.kill()
        peer.wait()


@pytest.mark.parametrize("family, host, shown", [
    ("AF_INET", "127.0.0.1", "127.0.0.1"),
    # The brackets are the URL's: the address connected to is without them, the message names it with them.
    ("AF_INET6", "::1", "[::1]"),
])
def test_a_stalled_server_times_out(monkeypatch, family, host, shown):
    # A socket that listens and never answers: the kernel takes the connection, nobody reads it.
    import socket
    with socket.socket(getattr(socket, family)) as listener:
        listener.bind((host, 0))
        listener.listen()
        port = listener.getsockname()[1]
        monkeypatch.setenv("TOLVO_HTTP_TIMEOUT", "1")
        assert refusal(f"redis://{shown}:{port}") == (
            f"connecting to Redis: redis: SCAN: no answer from {shown}:{port} within 1 s")


# The server stopped (SIGSTOP) before a query that reads the values of 2,000 keys under 200
# parents, or while it reads them: the query fails within about one idle limit, not one for each
# key left, naming the limit, or it had answered whole before the server stopped. Resumed, the server answers the next query whole.
@pytest.mark.parametrize("stop_after", [None, 0.05, 0.2])
def test_a_server_that_stops_answering_fails_the_query_within_about_one_idle_limit(monkeypatch, mutable,
                                                                                    stop_after):
    c = mutable.client()
    for i in range(2000):
        c.call("HSET", f"u{i % 200}:k{i}", "f", str(i))
    c.close()
    monkeypatch.setenv("TOLVO_HTTP_TIMEOUT", "1")
    whole = sorted(_tolvo.open(mutable.url()).values("//*::f"), key=str)
    assert [v for v in whole if v is not None] == sorted((str(i) for i in range(2000)), key=str)
    doc = _tolvo.open(mutable.url())
    assert len(doc.nodes("/*")) == 200
    answer, message, took = stopped_server.query_as_the_server_stops(
        mutable.process.pid, stop_after, lambda: doc.values("//*::f"))
    if answer is None:
        assert message.startswith("refused: redis: ") and message.endswith(
            f": no answer from 127.0.0.1:{mutable.port} within 1 s"), message
        assert took < 4
    else:
        assert sorted(answer, key=str) == whole
    assert stop_after is not None or answer is None
    assert sorted(doc.values("//*::f"), key=str) == whole


# ---- keys read in batches ---------------------------------------------------------------------------

# More keys under one parent than the first batches take together, so that reads cross from one
# batch into the next many times; the names sort as the numbers do.
MANY = 1500


def fill_many(server, kinds):
    """Keys b:0000 to b:1499, key i of kinds[i % len(kinds)]; the values each should read as."""
    c = server.client()
    expected = []
    for i in range(MANY):
        key, kind = f"b:{i:04d}", kinds[i % len(kinds)]
        if kind == "string":
            c.call("SET", key, f"v{i}")
            expected.append(f"v{i}")
        elif kind == "json":
            c.call("SET", key, f'{{"n": {i}}}')
            expected.append(None)
        elif kind == "hash":
            c.call("HSET", key, "f", str(i))
            expected.append(None)
        else:
            c.call("RPUSH", key, str(i), "x")
            expected.append(None)
    c.close()
    return expected


def test_every_value_of_many_keys_reads_in_order(mutable):
    expected = fill_many(mutable, ["string"])
    db = _tolvo.open(mutable.url())
    assert db.values("/b/*::") == expected
    # Another run reads them again: a value changed in between is read as it is now.
    c = mutable.client()
    c.call("SET", "b:0700", "changed")
    c.close()
    expected[700] = "changed"
    assert db.values("/b/*::") == expected


def test_mixed_types_in_one_batch(mutable):
    fill_many(mutable, ["string", "hash", "list", "json"])
    db = _tolvo.open(mutable.url())
    kinds = {0: "string", 1: "hash", 2: "list", 3: "string"}
    assert db.values("/b/*::::type") == [kinds[i % 4] for i in range(MANY)]
    assert db.values("/b/*::f") == [str(i) if i % 4 == 1 else None for i in range(MANY)]
    assert db.values("/b/*::n") == [i if i % 4 == 3 else None for i in range(MANY)]
    # A plain text has no members; a hash its field, a list its items, a JSON text its member.
    assert db.values("/b/*/*::") == [v for i in range(MANY) for v in
                                     ([] if i % 4 == 0 else [str(i)] if i % 4 == 1 else
                                      [str(i), "x"] if i % 4 == 2 else [i])]


def test_keys_gone_or_changed_between_listing_and_reading(mutable):
    expected = fill_many(mutable, ["string"])
    db = _tolvo.open(mutable.url())
    # The first half is typed in one run; the content is read in the next.
    assert db.values("/b/*::::type")[:750] == ["string"] * 750
    c = mutable.client()
    for i in (0, 1, 2, 511, 512, 1023, 1400, 1499):
        c.call("DEL", f"b:{i:04d}")
        expected[i] = None
    c.close()
    assert db.values("/b/*::") == expected
    assert [t for t in db.values("/b/*::::type")] == ["string"] * MANY
    # A key typed as a text that became a list: the first such key in order is the one named.
    c = mutable.client()
    for i in (900, 300):
        c.call("DEL", f"b:{i:04d}")
        c.call("RPUSH", f"b:{i:04d}", "x")
    c.close()
    for _ in range(2):
        with pytest.raises(ValueError) as raised:
            db.values("/b/*::")
        assert str(raised.value) == ("refused: redis: GET b:0300: WRONGTYPE Operation against a key holding the "
                                     "wrong kind of value")


def test_a_server_killed_before_a_batch_fails_the_first_read(mutable):
    fill_many(mutable, ["string"])
    db = _tolvo.open(mutable.url())
    assert db.values("/b/*::::type") == ["string"] * MANY
    mutable.kill()
    with pytest.raises(ValueError) as raised:
        db.values("/b/*::")
    assert str(raised.value) == f"refused: redis: GET b:0000: 127.0.0.1:{mutable.port} closed the connection"
    with pytest.raises(ValueError) as raised:
        db.values("/b/*::")
    assert str(raised.value) == (f"refused: redis: GET b:0000: could not connect to 127.0.0.1:{mutable.port}: "
                                 "Connection refused")
    mutable.start()
    expected = fill_many(mutable, ["string"])
    assert db.values("/b/*::") == expected


@pytest.mark.parametrize("keys", [
    # Sorted by bytes "a0" would fall between "a" and "a:1"; by segments it follows them.
    ["a", "a0", "a:1", "a:0", "a!", "a::x", "a:"],
    ["x:y:z", "x:y", "x", "x:y0", "x:y:z:w", "w", "x0:y"],
    # The bytes next to ':' on either side, and the lowest one.
    ["b9", "b;", "b:9", "b:;", "b", "b-", "b:-:x", "b:\x01", "b\x01"],
])
def test_the_tree_of_keys_that_share_leading_bytes(mutable, keys):
    c = mutable.client()
    for key in keys:
        c.call("SET", key, key)
    c.close()
    db = _tolvo.open(mutable.url())
    # The segments as a tree of names, each parent's in byte order, walked before its children.
    tree = {}
    for key in keys:
        at = tree
        for segment in key.split(":"):
            at = at.setdefault(segment, {})

    def walk(at, prefix):
        for name in sorted(at, key=str.encode):
            yield prefix + "/" + name
            yield from walk(at[name], prefix + "/" + name)
    assert db.nodes("//*") == list(walk(tree, ""))
    # Every key is reached through its segments and holds its own name.
    assert sorted(k for k in db.values("//*::::key") if k is not None) == sorted(keys)
    for key in keys:
        path = "/" + "/".join(f'"{segment}"' for segment in key.split(":"))
        assert db.values(path + "::") == [key]
        assert db.values(path + "::::key") == [key]


# ---- the order of the key listing against a plain model ---------------------------------------

def segment_tree(keys):
    """The keys' segments as nested dicts, each key split on every ':'."""
    tree = {}
    for key in keys:
        at = tree
        for segment in key.split(b":"):
            at = at.setdefault(segment, {})
    return tree


def model_nodes(at, prefix=b""):
    """Every segment's path, each parent's segments in byte order and each before its children."""
    for name in sorted(at):
        yield prefix + b"/" + name
        yield from model_nodes(at[name], prefix + b"/" + name)


def odd_keys(seed, count, alphabet, longest):
    rng = random.Random(seed)
    return {"".join(rng.choice(alphabet) for _ in range(rng.randrange(longest + 1))) for _ in range(count)}


# Key sets whose names share leading bytes, hold ':' at odd places (first, last, doubled), empty
# segments, bytes on either side of ':' and far above it (UTF-8 of two, three and four bytes), and
# names that are prefixes of each other; the large ones cross the sort's small-range cut many times.
ORDER_SETS = {
    "edges": [":", "::", "a", "a:", ":a", "a::", "a::b", "a:b:", "a:b", "a:b:c", "a0", "a9", "a;", "a:;", "a:9",
              "a\x01", "a:\x01", "a\x7f", "a:\x7f", "a é", "aé:x", "a\u20ac:b", "a\U0001f600", "b", "b:a:b:a",
              # Long names alike in their first 15, 16 or 17 bytes and beyond.
              "0123456789abcde", "0123456789abcde:", "0123456789abcdef", "0123456789abcdef:", "0123456789abcdef0",
              "0123456789abcdef:0", "0123456789abcdef;", "0123456789abcdef::", "0123456789abcdefg:h",
              "p:prefix:shared:abc", "p:prefix:shared:abc:x", "p:prefix:shared:abc0", "p:prefix:shared:ab:c",
              "p:prefix:shared:abc:", "p:prefix:shared:ab", "p:prefix:shared:abc9:x", "p:prefix:shared:abc;"],
    "random-small": sorted(odd_keys(1, 400, ["a", "b", ":", "9", ";", "\x01", "é"], 6)),
    "random-many": sorted(odd_keys(2, 6000, ["a", "ab", ":", "::", "0", "9", ";", "~", "\x7f", "ü", "\u20ac", "z"], 9)),
    "blocks": [f"k:{b}:{n}" for b in range(30) for n in range(200)] + [f"k:{b}" for b in range(0, 30, 7)]
              + [f"k{b}:x" for b in range(5)],
    # More keys than several pages of the listing hold, so that the runs sorted page by page are merged.
    "pages": sorted(odd_keys(3, 70000, ["a", "ab", ":", "0", "9", ";", "\x7f", "é", "z", "k:"], 14)),
}


@pytest.fixture(scope="module")
def ordered():
    s = redis_server.started()
    try:
        for number, keys in enumerate(ORDER_SETS.values(), start=1):
            c = s.client(number)
            for at in range(0, len(keys), 500):
                c.call("MSET", *[part for key in keys[at:at + 500] for part in (key, key)])
            c.close()
        yield s
    finally:
        s.stop()


def quoted(segment):
    return '"' + segment.replace("\\", "\\\\").replace('"', '\\"') + '"'


@pytest.mark.parametrize("name", list(ORDER_SETS))
def test_the_listing_keeps_the_order_of_segments(ordered, name):
    keys = ORDER_SETS[name]
    number = list(ORDER_SETS).index(name) + 1
    db = _tolvo.open(ordered.url(number))
    encoded = [key.encode() for key in keys]
    tree = segment_tree(encoded)
    everything = [p.decode() for p in model_nodes(tree)]
    assert db.nodes("//*") == everything
    assert db.values("//* @| count") == [len(everything)]
    assert db.nodes("/*") == ["/" + n.decode() for n in sorted(tree)]
    # The second level across all parents, parent by parent.
    assert db.nodes("/*/*") == [f"/{a.decode()}/{b.decode()}" for a in sorted(tree) for b in sorted(tree[a])]
    # The keys' own names in the order of their segments; a segment that is no key has none.
    by_path = {}
    for key in encoded:
        by_path[b"/" + key.replace(b":", b"/")] = key.decode()
    assert db.values("//*::::key") == [by_path.get(p.encode()) for p in everything]
    # One segment's children, for the most crowded parents and for one without children.
    crowded = sorted(tree, key=lambda n: (-len(tree[n]), n))[:3]
    for parent in crowded + [b"no such"]:
        at = tree.get(parent, {})
        path = "/" + quoted(parent.decode())
        assert db.nodes(path + "/*") == [f"/{parent.decode()}/{c.decode()}" for c in sorted(at)]
        assert db.nodes(path + "//*") == [p.decode() for p in model_nodes(at, b"/" + parent)]
    # A listing that only takes some of the keys keeps their order too.
    first = "a" if any(k.startswith(b"a") for k in encoded) else "k"
    subset = [k for k in encoded if k.startswith(first.encode())]
    assert subset
    sub = _tolvo.open(ordered.url(number) + "?scan=" + first + "*")
    assert sub.nodes("//*") == [p.decode() for p in model_nodes(segment_tree(subset))]


# ---- a listing while the server is written to --------------------------------------------------

WRITER = """
import socket, sys
sock = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
def encode(*args):
    out = b"*%d\\r\\n" % len(args)
    for a in args:
        a = str(a).encode()
        out += b"$%d\\r\\n%s\\r\\n" % (len(a), a)
    return out
def call(*commands):
    sock.sendall(b"".join(commands))
    got = b""
    while got.count(b"\\r\\n") < len(commands):
        got += sock.recv(65536)
# The server checks often whether its table is to shrink.
call(encode("CONFIG", "SET", "hz", "500"))
print("writing", flush=True)
while True:
    # Many keys come and all go: the table grows and shrinks again and again, and a listing that
    # crosses a shrinking may be given some keys twice.
    for at in range(0, 60000, 1000):
        call(encode("MSET", *[part for n in range(at, at + 1000) for part in (f"w:{n}", n)]))
    for at in range(0, 60000, 1000):
        call(encode("DEL", *[f"w:{n}" for n in range(at, at + 1000)]))
"""


def test_a_listing_while_keys_are_written_holds_every_key_there_throughout_once(mutable):
    import subprocess
    import sys
    c = mutable.client()
    stable = [f"s:{n % 50}:{n}" for n in range(40000)]
    for at in range(0, len(stable), 1000):
        c.call("MSET", *[part for key in stable[at:at + 1000] for part in (key, 1)])
    c.close()
    writer = subprocess.Popen([sys.executable, "-c", WRITER, str(mutable.port)], stdout=subprocess.PIPE, text=True)
    try:
        assert writer.stdout.readline() == "writing\n"
        for _ in range(5):
            db = _tolvo.open(mutable.url())
            nodes = db.nodes("//*")
            # Every segment once, though SCAN may return a key twice while the table is rehashed.
            assert len(nodes) == len(set(nodes))
            assert sorted(db.values("/s/*/*::::key")) == sorted(stable)
            assert db.nodes("/s/*") == [f"/s/{b}" for b in sorted(map(str, range(50)), key=str.encode)]
    finally:
        writer.kill()
        writer.wait()
