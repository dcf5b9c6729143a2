"""Remote sources under trouble. A server stopped while a document is open fails the next query with a
clear error, the query after it asks again (the error again, never an empty answer), and once the
server is back the right answer comes. A server that accepts and never answers is given up within the
limit TOLVO_HTTP_TIMEOUT sets, its time in the message. Ctrl-C ends any wait within 0.2 s. A peer that
sends without end is refused in bounded memory.

The fakes run in forked children (every module call holds the interpreter lock); timed opens run in a
fresh interpreter, so that the limit read from the environment and the signal are that run's own."""

import json
import os
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import time

import pytest

import _tolvo
import git_kit
import mail_kit
import pg_server
import redis_server
import slapd_server

HERE = os.path.dirname(os.path.abspath(__file__))
KAFKA_MOCK = os.path.join(os.path.dirname(os.path.dirname(os.path.realpath(_tolvo.__file__))), "fakes", "kafka_mock")

# Opens the target (and runs the query), optionally sending itself SIGINT from a child after a pause;
# prints what happened, how long it took, how late the interrupt was seen, and the peak memory.
RUNNER = r"""
import json, os, signal, sys, time
import _tolvo
target, query, pause = sys.argv[1], sys.argv[2], float(sys.argv[3])
sent_r, sent_w = os.pipe()
if pause:
    parent = os.getpid()
    if os.fork() == 0:
        time.sleep(pause)
        os.write(sent_w, repr(time.monotonic()).encode())
        os.kill(parent, signal.SIGINT)
        os._exit(0)
start = time.monotonic()
try:
    document = _tolvo.open(target)
    if query:
        document.values(query)
    outcome = "answered"
except KeyboardInterrupt:
    outcome = "KeyboardInterrupt"
except Exception as e:
    outcome = type(e).__name__ + ": " + str(e)
end = time.monotonic()
late = end - float(os.read(sent_r, 64)) if pause else 0.0
# The peak of this program's own memory: ru_maxrss would keep the parent's across exec.
with open("/proc/self/status") as status:
    peak = next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))
print(json.dumps({"outcome": outcome, "seconds": end - start, "late": late, "peak_mib": peak / 1024}))
"""


def run_open(target, query="", pause=0.0, timeout="1", env=None):
    environment = dict(os.environ, TOLVO_HTTP_TIMEOUT=timeout, **(env or {}))
    # Cloud sources take a token or an emulator from these before they run a login program.
    for name in ("TOLVO_GCP_TOKEN", "AZURE_LOG_TOKEN", "DATASTORE_EMULATOR_HOST"):
        if name not in (env or {}):
            environment.pop(name, None)
    done = subprocess.run([sys.executable, "-c", RUNNER, target, query, str(pause)], env=environment,
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""
    return json.loads(done.stdout)


# ---- fakes ---------------------------------------------------------------------------------------

def _recv_some(conn):
    try:
        return conn.recv(65536)
    except OSError:
        return b""


def silent(conn):
    """Accepts and never answers."""
    while _recv_some(conn):
        pass


def endless(prefix, unit):
    def behave(conn):
        _recv_some(conn)
        conn.sendall(prefix)
        block = unit * max(1, 65536 // len(unit))
        while True:
            conn.sendall(block)
    return behave


def bolt(after_run):
    """A Bolt 4.4 server: the handshake, a HELLO answered, a RUN answered, then `after_run`."""
    def behave(conn):
        conn.recv(20)
        conn.sendall(b"\x00\x00\x04\x04")
        conn.recv(65536)  # HELLO
        conn.sendall(b"\x00\x03\xb1\x70\xa0\x00\x00")
        conn.recv(65536)  # RUN
        conn.sendall(b"\x00\x0d\xb1\x70\xa1\x86fields\x91\x81n\x00\x00")
        after_run(conn)
    return behave


def bolt_endless_records(conn):
    record = b"\x00\x04\xb1\x71\x91\x01\x00\x00"
    while True:
        conn.sendall(record * 8192)


def bolt_empty_pages(conn):
    # SUCCESS {has_more: true}, once for every PULL.
    page = b"\x00\x0d\xb1\x70\xa1\x88has_more\xc3\x00\x00"
    while _recv_some(conn):
        conn.sendall(page)


def bolt_endless_chunks(conn):
    conn.recv(20)
    conn.sendall(b"\x00\x00\x04\x04")
    conn.recv(65536)
    chunk = b"\xff\xff" + b"\x80" * 65535
    while True:
        conn.sendall(chunk)


def _ber_length(n):
    if n < 128:
        return bytes([n])
    body = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(body)]) + body


def _ber(tag, body):
    return bytes([tag]) + _ber_length(len(body)) + body


def _ldap_message(message_id, operation):
    return _ber(0x30, _ber(0x02, bytes([message_id])) + operation)


def _ldap_bound(conn):
    """Reads a bind request and answers success; the id of the next request follows it."""
    request = conn.recv(65536)
    conn.sendall(_ldap_message(request[4], _ber(0x61, b"\x0a\x01\x00\x04\x00\x04\x00")))
    return conn.recv(65536)[4]


def ldap_endless_entries(conn):
    search = _ldap_bound(conn)
    entry = _ldap_message(search, _ber(0x64, _ber(0x04, b"cn=x,o=Example") + _ber(0x30, b"")))
    while True:
        conn.sendall(entry * 4096)


def ldap_huge_element(conn):
    search = _ldap_bound(conn)
    # A message that declares 2 GiB, then bytes without end.
    conn.sendall(b"\x30\x84\x80\x00\x00\x00\x02\x01" + bytes([search]))
    while True:
        conn.sendall(b"\x00" * 65536)


class Fake:
    """A loopback server in a forked child: each connection is handled by `behave` in a child of its own."""

    def __init__(self, behave, host="127.0.0.1"):
        self.listener = socket.socket()
        self.listener.bind((host, 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.pid = os.fork()
        if self.pid == 0:
            try:
                while True:
                    conn, _ = self.listener.accept()
                    if os.fork() == 0:
                        try:
                            behave(conn)
                        except OSError:
                            pass
                        os._exit(0)
                    conn.close()
            finally:
                os._exit(0)
        self.listener.close()

    def stop(self):
        os.kill(self.pid, 9)
        os.waitpid(self.pid, 0)


@pytest.fixture
def fake():
    made = []

    def start(behave):
        made.append(Fake(behave))
        return made[-1]
    yield start
    for f in made:
        f.stop()


def program(tmp_path, name, body):
    path = tmp_path / name
    path.write_text("#!/bin/sh\n" + body + "\n")
    path.chmod(path.stat().st_mode | stat.S_IEXEC)
    return str(path)


# ---- a server that never answers ------------------------------------------------------------------

# The target, the message's words, and the time the limit of 1 s allows: the idle limit, or for IMAP's
# curl, which waits for the greeting untimed, the whole exchange's five times it.
SILENT = [
    ("redis://127.0.0.1:{port}", "no answer from 127.0.0.1:{port} within 1 s", 1),
    ("postgresql://u@127.0.0.1:{port}/db", "no answer from the server within 1 s", 1),
    ("ldap://127.0.0.1:{port}/o=Example", "no answer from the server within 1 s", 1),
    # A TLS handshake has the connect limit.
    ("ldaps://127.0.0.1:{port}/o=Example", "ldap: TLS handshake: no answer from the server within 30 s", 30),
    ("neo4j://127.0.0.1:{port}", "no data moved for 1 s", 1),
    ("memgraph://127.0.0.1:{port}", "reading timed out after 1 s", 1),
    ("imap://127.0.0.1:{port}/INBOX", "curl: no answer within 5 s", 5),
]


@pytest.mark.parametrize("target, fragment, limit", SILENT)
def test_a_silent_server_is_given_up_within_the_limit(fake, target, fragment, limit):
    server = fake(silent)
    got = run_open(target.format(port=server.port))
    assert got["outcome"].startswith("ValueError: "), got
    assert fragment.format(port=server.port) in got["outcome"]
    assert limit - 0.1 <= got["seconds"] < limit + 2, got


def trickling(conn):
    """Answers an HTTP request with a head and then one byte of its body every half second."""
    _recv_some(conn)
    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000000\r\n\r\n")
    while True:
        conn.sendall(b" ")
        time.sleep(0.5)


def test_a_reply_that_trickles_ends_at_the_whole_request_deadline(fake):
    # Each byte comes well within the idle limit of 1 s; the whole reply has five times it.
    server = fake(trickling)
    got = run_open("neo4j://127.0.0.1:{port}".format(port=server.port))
    assert got["outcome"].startswith("ValueError: ") and "no whole reply within 5 s" in got["outcome"], got
    assert 4.9 <= got["seconds"] < 7, got


# Every client program of a remote service: the forges', the cluster's, and the cloud logins and
# log readers.
CLIENT_PROGRAMS = [
    ("github:", "TOLVO_GH", "gh: api /rate_limit: "),
    ("k8s:", "TOLVO_KUBECTL", "get --raw "),
    ("datastore://tolvo-test?account=", "TOLVO_GCLOUD", "datastore: gcloud auth print-access-token: "),
    ("gcl:p?limit=1", "TOLVO_GCLOUD", "gcloud: running "),
    ("azl:ws1?table=A&limit=1", "TOLVO_AZ", "azure monitor: az account get-access-token: "),
]


@pytest.mark.parametrize("target, variable, fragment", CLIENT_PROGRAMS)
def test_a_child_program_that_never_ends_is_ended_at_the_limit(tmp_path, target, variable, fragment):
    client = program(tmp_path, "client", "exec sleep 60")
    got = run_open(target, env={variable: client})
    assert got["outcome"].startswith("ValueError: ") and "no answer within 1 s" in got["outcome"], got
    assert fragment in got["outcome"], got
    assert got["seconds"] < 3


# ---- Ctrl-C ---------------------------------------------------------------------------------------

INTERRUPTED = [
    ("redis://127.0.0.1:{port}", {}),
    ("postgresql://u@127.0.0.1:{port}/db", {}),
    ("ldap://127.0.0.1:{port}/o=Example", {}),
    ("ldaps://127.0.0.1:{port}/o=Example", {}),
    ("neo4j://127.0.0.1:{port}", {}),
    ("memgraph://127.0.0.1:{port}", {}),
    ("imap://127.0.0.1:{port}/INBOX", {}),
    ("kafka://127.0.0.1:{port}", {}),
    ("github:", {"TOLVO_GH": "sleep"}),
    ("k8s:", {"TOLVO_KUBECTL": "sleep"}),
    ("datastore://tolvo-test?account=", {"TOLVO_GCLOUD": "sleep"}),
    ("gcl:p?limit=1", {"TOLVO_GCLOUD": "sleep"}),
    ("azl:ws1?table=A&limit=1", {"TOLVO_AZ": "sleep"}),
]


@pytest.mark.parametrize("target, programs", INTERRUPTED)
def test_ctrl_c_ends_every_wait_at_once(fake, tmp_path, target, programs):
    server = fake(silent)
    env = {name: program(tmp_path, name, "exec sleep 60") for name in programs}
    got = run_open(target.format(port=server.port), pause=0.6, timeout="30", env=env)
    assert got["outcome"] == "KeyboardInterrupt", got
    assert got["late"] < 0.2, got


# ---- peers that send without end ------------------------------------------------------------------

ENDLESS = [
    ("redis://127.0.0.1:{port}", endless(b"+", b"x"), "a line longer than 65536 bytes"),
    ("redis://127.0.0.1:{port}", endless(b"*9223372036854775807\r\n", b":1\r\n"),
     "an array of 9223372036854775807 elements"),
    ("redis://127.0.0.1:{port}", endless(b"*1000000\r\n*1000000\r\n", b"*0\r\n"), "a reply larger than"),
    # A SCAN whose key array never ends is refused by the length it announces.
    ("redis://127.0.0.1:{port}", endless(b"*2\r\n$1\r\n0\r\n*100000000\r\n", b"$3\r\nkey\r\n"),
     "an array of 100000000 elements, more than a reply of 536936448 bytes holds"),
    ("memgraph://127.0.0.1:{port}", bolt_endless_chunks, "a message larger than 268435456 bytes"),
    ("memgraph://127.0.0.1:{port}", bolt(bolt_endless_records), "the result holds more than 268435456 bytes"),
    ("memgraph://127.0.0.1:{port}", bolt(bolt_empty_pages), "100 pages in a row with no record and more to come"),
    ("ldap://127.0.0.1:{port}/o=Example", ldap_endless_entries, "the search returned more than 5000000 entries"),
    ("ldap://127.0.0.1:{port}/o=Example", ldap_huge_element, "a message larger than 268435456 bytes"),
]


@pytest.mark.parametrize("target, behave, fragment", ENDLESS)
def test_a_peer_that_sends_without_end_is_refused_in_bounded_memory(fake, target, behave, fragment):
    server = fake(behave)
    got = run_open(target.format(port=server.port), timeout="20")
    assert got["outcome"].startswith("ValueError: ") and fragment in got["outcome"], got
    assert got["peak_mib"] < 600, got


def imap_lines(conn):
    """Greets an IMAP client, then gives each command line it sends until it closes."""
    conn.sendall(b"* OK IMAP4rev1 ready\r\n")
    pending = b""
    while True:
        data = _recv_some(conn)
        if not data:
            return
        pending += data
        while b"\r\n" in pending:
            line, pending = pending.split(b"\r\n", 1)
            yield line


def imap_server(answers):
    """An IMAP server that answers each command by its first words: `answers` maps a command to the
    untagged lines before the tagged OK, or to a function that takes the connection over."""
    def behave(conn):
        for line in imap_lines(conn):
            tag, _, command = line.partition(b" ")
            words = command.upper()
            answer = next((a for name, a in answers.items() if words.startswith(name)), b"")
            if callable(answer):
                answer(conn)
                return
            conn.sendall(answer + tag + b" OK done\r\n")
    return behave


def endless_literal(head):
    """Sends `head` announcing a literal of a terabyte, then bytes without end."""
    def send(conn):
        conn.sendall(head + b" {1099511627776}\r\n")
        block = b"x" * 65536
        while True:
            conn.sendall(block)
    return send


def trickle(head):
    """Sends `head` announcing a literal of a terabyte, then a byte every half second."""
    def send(conn):
        conn.sendall(head + b" {99999999999}\r\n")
        while True:
            conn.sendall(b"x")
            time.sleep(0.5)
    return send


MAILBOX = {b"CAPABILITY": b"* CAPABILITY IMAP4rev1\r\n", b"LIST": b'* LIST () "/" INBOX\r\n',
           b"SELECT": b"* 1 EXISTS\r\n* OK [UIDVALIDITY 1] ok\r\n", b"UID SEARCH": b"* SEARCH 1\r\n"}

# The server, the query, the message's words, the idle limit, and the seconds the refusal may take.
IMAP_LITERALS = [
    # curl bounds an untagged response line itself; the open fails with its reason, at once.
    pytest.param({b"CAPABILITY": MAILBOX[b"CAPABILITY"], b"LIST": endless_literal(b'* LIST () "/"')}, "",
                 "connecting to IMAP: imap: curl exit 56: curl: (56) Too large response", "20", (0, 5), id="listing"),
    # A message body comes in parts that curl bounds: one without end is refused at once.
    pytest.param({**MAILBOX, b"UID FETCH": endless_literal(b"* 1 FETCH (UID 1 BODY[]")}, "/INBOX/1::",
                 "refused: imap: curl exit 56: curl: (56) Too large response", "20", (0, 5), id="body"),
    # One that trickles within the idle limit ends at the whole exchange's deadline, five times it.
    pytest.param({**MAILBOX, b"UID FETCH": trickle(b"* 1 FETCH (UID 1 BODY[]")}, "/INBOX/1::",
                 "refused: imap: curl: no answer within 5 s", "1", (4.9, 7), id="body-trickling"),
]


@pytest.mark.parametrize("answers, query, fragment, timeout, seconds", IMAP_LITERALS)
def test_an_imap_literal_without_end_is_refused_in_bounded_memory(fake, answers, query, fragment, timeout, seconds):
    server = fake(imap_server(answers))
    got = run_open("imap://127.0.0.1:{port}/INBOX".format(port=server.port), query, timeout=timeout)
    assert got["outcome"].startswith("ValueError: ") and fragment in got["outcome"], got
    assert seconds[0] <= got["seconds"] < seconds[1] and got["peak_mib"] < 600, got


def test_a_child_program_that_writes_without_end_is_stopped(tmp_path):
    gh = program(tmp_path, "gh", "exec yes")
    got = run_open("github:", env={"TOLVO_GH": gh}, timeout="60")
    assert got["outcome"].startswith("ValueError: ") and "output exceeds 268435456 bytes" in got["outcome"], got
    assert got["peak_mib"] < 600, got


# ---- a server that stops and starts again ---------------------------------------------------------

class Postgres:
    query, expected = "/orders/* @| count", [5]
    down = ("server closed the connection unexpectedly", "Connection refused")

    def __init__(self):
        self.server = pg_server.Server().start()
        self.server.create_database("shop", "CREATE TABLE orders (id int PRIMARY KEY, total int);"
                                            "INSERT INTO orders SELECT n, n * 10 FROM generate_series(1, 5) n;")
        self.target = self.server.url("shop")

    def halt(self):
        self.server.halt()

    def resume(self):
        self.server.resume()

    def close(self):
        self.server.stop()


class Redis:
    query, expected = "/greeting::", ["hello"]
    down = ("closed the connection", "could not connect to 127.0.0.1")

    def __init__(self):
        self.server = redis_server.started()
        self.seed()
        self.target = self.server.url()

    def seed(self):
        c = self.server.client()
        c.call("SET", "greeting", "hello")
        c.close()

    def halt(self):
        self.server.kill()

    def resume(self):
        # The data lives in the server's memory: it is written again.
        self.server.start()
        self.seed()

    def close(self):
        self.server.stop()


class Ldap:
    query, expected = '/"ou=People"/*::sn', ["Lee"]
    down = ("Can't contact LDAP server", "Can't contact LDAP server")

    def __init__(self):
        ldif = ("dn: o=Example\nobjectClass: organization\no: Example\n\n"
                "dn: ou=People,o=Example\nobjectClass: organizationalUnit\nou: People\n\n"
                "dn: cn=Ann Lee,ou=People,o=Example\nobjectClass: inetOrgPerson\ncn: Ann Lee\nsn: Lee\n")
        self.server = slapd_server.Server("o=Example", ldif, "access to * by * read\n").start()
        self.target = self.server.url()

    def halt(self):
        self.server.halt()

    def resume(self):
        self.server.resume()

    def close(self):
        self.server.stop()


class Imap:
    query, expected = "/INBOX/*::subject", ["Hello w\u00f6rld", "Re: Hello", "Re: Re: Hello"]
    down = ("Failed to connect", "Failed to connect")

    def __init__(self):
        self.server = mail_kit.Dovecot()
        self.target = "imap://127.0.0.1:%d/INBOX" % self.server.port
        self.login = {"TOLVO_IMAP_USER": self.server.USER, "TOLVO_IMAP_PASS": self.server.PASSWORD}
        os.environ.update(self.login)

    def halt(self):
        self.server.halt()

    def resume(self):
        self.server.start()

    def close(self):
        for name in self.login:
            del os.environ[name]
        self.server.stop()


class Git:
    """A repository that goes away (its folder moved) and comes back."""
    query = "/commits/*::subject"
    expected = ["Two", "One"]
    down = ("not a git repository", "not a git repository")

    def __init__(self):
        self.home = tempfile.mkdtemp(prefix="tolvo-git-home-")
        self.repo = git_kit.Repo(tempfile.mkdtemp(prefix="tolvo-git-"), self.home)
        self.repo.commit("One", "2024-06-01T00:00:00+00:00", files={"a.txt": "a\n"})
        self.repo.commit("Two", "2024-06-02T00:00:00+00:00", files={"b.txt": "b\n"})
        self.target = "git:" + self.repo.path
        self.git_dir = os.path.join(self.repo.path, ".git")

    def halt(self):
        os.rename(self.git_dir, self.git_dir + "-away")

    def resume(self):
        os.rename(self.git_dir + "-away", self.git_dir)

    def close(self):
        shutil.rmtree(self.repo.path, ignore_errors=True)
        shutil.rmtree(self.home, ignore_errors=True)


class Kafka:
    """librdkafka's mock cluster, whose every broker is set down and up again."""
    query, expected = "/users/*::name", ["Ann", "Bea"]
    down = ("All broker connections are down", "All broker connections are down")

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="tolvo-kafka-")
        spec = os.path.join(self.folder, "spec.json")
        with open(spec, "w") as out:
            json.dump({"topics": [{"name": "users", "partitions": 2, "records": [
                {"partition": 0, "key": "7", "value": '{"name": "Ann"}', "timestamp": 1000},
                {"partition": 1, "key": "8", "value": '{"name": "Bea"}', "timestamp": 2000}]}]}, out)
        env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
        self.process = subprocess.Popen([KAFKA_MOCK, spec], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                        env=env)
        self.target = "kafka://" + self.process.stdout.readline().strip()
        assert self.process.stdout.readline().strip() == "ready"

    def tell(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        assert self.process.stdout.readline().strip() == "ok"

    def halt(self):
        self.tell("down -1")

    def resume(self):
        self.tell("up -1")

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)
        shutil.rmtree(self.folder, ignore_errors=True)


@pytest.mark.parametrize("source", [Postgres, Redis, Ldap, Imap, Git, Kafka], ids=lambda s: s.__name__)
def test_a_server_that_stops_fails_each_query_and_answers_once_back(source, monkeypatch):
    # A short idle limit: a wait that the stop leaves open ends soon, and says so.
    monkeypatch.setenv("TOLVO_HTTP_TIMEOUT", "2")
    made = source()
    try:
        document = _tolvo.open(made.target)
        started = time.monotonic()
        made.halt()
        # The first query finds the connection dead, the second finds no server: each is told.
        for words in made.down:
            with pytest.raises(ValueError) as raised:
                document.values(made.query)
            assert words in str(raised.value)
        made.resume()
        assert document.values(made.query) == made.expected
        assert time.monotonic() - started < 60
    finally:
        made.close()


# ---- IMAP headers read a few to a command -------------------------------------------------------

PASSWORD = 'p"w\\rd-s3cret'


def uids_of(text):
    """The UIDs of a UID set such as 1:3,7."""
    out = []
    for part in text.split(b","):
        first, _, last = part.partition(b":")
        out += range(int(first), int(last or first) + 1)
    return out


def imap_mailbox(count, log, omit=(), header_command=None, echo=False):
    """An IMAP server of one folder holding `count` messages, UIDs 1 up, the header of UID n reading
    "Subject: sN". It writes each command line it gets to the file `log`. A header command (UID FETCH
    with BODY.PEEK) for several messages leaves out the UIDs in `omit`; `header_command`, when given,
    takes the connection over at such a command. A fetch that would mark a message seen is refused.
    With `echo`, each command line first comes back in an untagged line."""
    def header(uid):
        return b"Subject: s%d\r\n\r\n" % uid

    def behave(conn):
        for line in imap_lines(conn):
            with open(log, "ab") as out:
                out.write(line + b"\n")
            tag, _, command = line.partition(b" ")
            words = command.upper().split()
            answer = b"* OK you said: " + line + b"\r\n" if echo else b""
            if words[:1] == [b"CAPABILITY"]:
                answer += b"* CAPABILITY IMAP4rev1\r\n"
            elif words[:1] == [b"LIST"]:
                answer += b'* LIST () "/" INBOX\r\n'
            elif words[:1] == [b"SELECT"]:
                answer += b"* %d EXISTS\r\n* OK [UIDVALIDITY 1] ok\r\n" % count
            elif words[:2] == [b"UID", b"SEARCH"]:
                answer += b"* SEARCH " + b" ".join(b"%d" % n for n in range(1, count + 1)) + b"\r\n"
            elif words[:2] == [b"UID", b"FETCH"] and b"PEEK" in words[3]:
                if header_command:
                    return header_command(conn, tag)
                uids = uids_of(words[2])
                for uid in uids:
                    if uid not in omit or len(uids) == 1:
                        answer += b"* %d FETCH (UID %d BODY[HEADER]<0> {%d}\r\n%s)\r\n" % (
                            uid, uid, len(header(uid)), header(uid))
            elif words[:2] == [b"UID", b"FETCH"]:
                conn.sendall(answer + tag + b" NO this would mark a message seen\r\n")
                continue
            conn.sendall(answer + tag + b" OK done\r\n")
    return behave


def header_commands(log):
    """The UID sets of the header commands for several messages in the server's log, and the UIDs
    asked again alone; no other fetch is made."""
    lines = log.read_bytes().splitlines()
    fetches = [line.split()[3] for line in lines if b" UID FETCH " in line.upper()]
    assert all(b"BODY.PEEK[HEADER]" in line for line in lines if b" UID FETCH " in line.upper())
    return [f for f in fetches if not f.isdigit()], sorted(int(f) for f in fetches if f.isdigit())


@pytest.mark.parametrize("count, omit, batches", [
    (5, {3}, [b"1:5"]),
    (10, {2, 9}, [b"1:7", b"8:10"]),
    (5, {1, 2, 3, 4, 5}, [b"1:5"]),
    (9, set(), [b"1:7", b"8:9"]),
])
def test_messages_a_header_command_left_out_are_asked_alone(fake, tmp_path, monkeypatch, count, omit, batches):
    log = tmp_path / "commands"
    server = fake(imap_mailbox(count, log, omit=omit))
    monkeypatch.setenv("TOLVO_IMAP_USER", "tester")
    monkeypatch.setenv("TOLVO_IMAP_PASS", PASSWORD)
    document = _tolvo.open(f"imap://127.0.0.1:{server.port}/INBOX")
    # A bracket on metadata keeps the whole header's road, which these commands are of.
    assert document.values("/INBOX/*[::::uid > 0]::subject") == [f"s{n}" for n in range(1, count + 1)]
    assert header_commands(log) == (batches, sorted(omit))


def answer_no(conn, tag):
    conn.sendall(b"* OK the password was " + PASSWORD.encode() + b"\r\n" + tag + b" NO refused\r\n")
    _recv_some(conn)


def close_at_once(conn, tag):
    conn.sendall(b"* OK the password was " + PASSWORD.encode() + b"\r\n")


def stall(conn, tag):
    conn.sendall(b"* 1 FETCH (UID 1 BODY[HEADER]<0> {40}\r\nSubject: " + PASSWORD.encode() + b"\r\n")
    while _recv_some(conn):
        pass


# How the header command fails; the words of the message.
FAILED_BATCHES = [
    (answer_no, "refused: imap: curl exit 21: curl: (21) "),
    (close_at_once, "refused: imap: curl exit "),
    (stall, "refused: imap: curl: no answer within 5 s"),
]


@pytest.mark.parametrize("header_command, fragment", FAILED_BATCHES)
def test_what_the_server_sent_never_reaches_a_message(fake, tmp_path, header_command, fragment):
    # The server echoes every command, the login with the password among them, and says the
    # password again in its answers: none of what curl received or sent is in the message.
    log = tmp_path / "commands"
    server = fake(imap_mailbox(2, log, header_command=header_command, echo=True))
    got = run_open(f"imap://127.0.0.1:{server.port}/INBOX", "/INBOX/*::subject",
                   env={"TOLVO_IMAP_USER": "tester", "TOLVO_IMAP_PASS": PASSWORD})
    assert got["outcome"].startswith("ValueError: " + fragment), got
    assert "s3cret" not in got["outcome"] and "LOGIN" not in got["outcome"], got
    assert b"s3cret" in log.read_bytes() and b"BODY.PEEK[HEADER" in log.read_bytes()
