"""PostgreSQL servers that misbehave, and passwords that must not leave in the clear. Fake servers speak
the protocol in forked children (every module call holds the interpreter lock); opens run in a fresh
interpreter, so that the limit read from the environment is that run's own."""

import socket
import struct
import time

import pytest

from test_remote_limits import Fake, fake, run_open  # noqa: F401  (fake is a fixture)


def _message(kind, body):
    return kind + struct.pack("!I", len(body) + 4) + body


def _read_exactly(conn, n):
    data = b""
    while len(data) < n:
        more = conn.recv(n - len(data))
        if not more:
            raise OSError("closed")
        data += more
    return data


def _startup(conn):
    """Reads the startup (answering a TLS request with no) and lets the client in without a password."""
    while True:
        length = struct.unpack("!I", _read_exactly(conn, 4))[0]
        body = _read_exactly(conn, length - 4)
        if struct.unpack("!I", body[:4])[0] == 80877103:
            conn.sendall(b"N")
            continue
        break
    conn.sendall(_message(b"R", struct.pack("!I", 0)) + _message(b"Z", b"I"))


def _first_statement(conn):
    """Waits for the client's first statement, simple or extended."""
    pending = b""
    while True:
        while len(pending) >= 5:
            kind, length = pending[:1], struct.unpack("!I", pending[1:5])[0]
            if len(pending) < 1 + length:
                break
            pending = pending[1 + length:]
            if kind in (b"Q", b"S"):
                return kind
        more = conn.recv(65536)
        if not more:
            raise OSError("closed")
        pending += more


ROW_HEAD = _message(b"T", struct.pack("!H", 1) + b"x\0" + struct.pack("!IHIhih", 0, 0, 25, -1, -1, 0))


def _answer_head(conn, kind):
    conn.sendall((_message(b"1", b"") + _message(b"2", b"") if kind == b"S" else b"") + ROW_HEAD)


def endless_rows(conn):
    _startup(conn)
    _answer_head(conn, _first_statement(conn))
    value = b"r" * 8192
    row = _message(b"D", struct.pack("!HI", 1, len(value)) + value)
    while True:
        conn.sendall(row * 64)


def _notice(text):
    return _message(b"N", b"SNOTICE\0C00000\0M" + text + b"\0\0")


def endless_notices(conn):
    _startup(conn)
    _first_statement(conn)
    notice = _notice(b"again")
    while True:
        conn.sendall(notice * 512)


def steady_notices(conn):
    """One notice every 10 ms: each comes well within the idle limit, and they never end."""
    _startup(conn)
    _first_statement(conn)
    while True:
        conn.sendall(_notice(b"still here"))
        time.sleep(0.01)


def huge_error(conn):
    _startup(conn)
    _first_statement(conn)
    conn.sendall(_message(b"E", b"SERROR\0C42000\0M" + b"e" * 5_000_000 + b"\0\0") + _message(b"Z", b"I"))
    _first_statement(conn)


# The target, the fake, the message's words, the idle limit and the seconds the refusal may take.
ENDLESS = [
    pytest.param("postgresql://u@127.0.0.1:{port}/db", endless_rows, "the server's reply exceeds 268435456 bytes",
                 "20", 20, id="rows"),
    pytest.param("age://u@127.0.0.1:{port}/db/g", endless_rows, "the server's reply exceeds 268435456 bytes",
                 "20", 20, id="age-rows"),
    pytest.param("web:postgresql://u@127.0.0.1:{port}/db", endless_rows, "the server's reply exceeds 268435456 bytes",
                 "20", 20, id="web-store-rows"),
    pytest.param("postgresql://u@127.0.0.1:{port}/db", endless_notices,
                 "the server sent more than 10000 notices for one statement", "20", 20, id="notices"),
    pytest.param("age://u@127.0.0.1:{port}/db/g", endless_notices,
                 "the server sent more than 10000 notices for one statement", "20", 20, id="age-notices"),
    pytest.param("postgresql://u@127.0.0.1:{port}/db", steady_notices, "no whole reply from the server within 5 s",
                 "1", 7, id="steady-notices"),
]


@pytest.mark.parametrize("target, behave, fragment, timeout, seconds", ENDLESS)
def test_a_server_that_sends_without_end_is_refused_in_bounded_memory_and_time(fake, target, behave, fragment,
                                                                               timeout, seconds):
    server = fake(behave)
    got = run_open(target.format(port=server.port), timeout=timeout)
    assert got["outcome"].startswith("ValueError: ") and fragment in got["outcome"], got
    assert got["seconds"] < seconds and got["peak_mib"] < 600, got


def test_a_server_message_of_megabytes_is_quoted_cut_short(fake):
    server = fake(huge_error)
    got = run_open("postgresql://u@127.0.0.1:{port}/db".format(port=server.port))
    assert got["outcome"].startswith("ValueError: ") and "eeee" in got["outcome"], got
    assert len(got["outcome"]) < 1000, len(got["outcome"])


# ---- passwords from libpq's own files ------------------------------------------------------------

def _this_machine_address():
    """An address of this machine that is not loopback, as a remote host would be reached."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        try:
            s.connect(("192.0.2.1", 9))
            address = s.getsockname()[0]
        except OSError:
            address = ""
    if not address or address.startswith("127."):
        pytest.fail("this machine has no address but loopback to stand for a remote host")
    return address


def catch_passwords(log):
    """A server that asks for the password in clear text and writes down whatever password it was sent."""
    def behave(conn):
        while True:
            length = struct.unpack("!I", _read_exactly(conn, 4))[0]
            body = _read_exactly(conn, length - 4)
            if struct.unpack("!I", body[:4])[0] != 80877103:
                break
            conn.sendall(b"N")
        conn.sendall(_message(b"R", struct.pack("!I", 3)))
        kind = _read_exactly(conn, 1)
        length = struct.unpack("!I", _read_exactly(conn, 4))[0]
        password = _read_exactly(conn, length - 4)
        if kind == b"p":
            with open(log, "ab") as f:
                f.write(password.rstrip(b"\0") + b"\n")
        conn.sendall(_message(b"E", b"SFATAL\0C28P01\0Mno\0\0"))
    return behave


@pytest.fixture
def catcher(tmp_path):
    """The catcher on a non-loopback address of this machine, as a remote host would be reached."""
    log = tmp_path / "passwords"
    made = Fake(catch_passwords(str(log)), host=_this_machine_address())
    yield made, log
    made.stop()


REFUSED = "a password goes to a host off this machine only over TLS that checks the host's name"

# The target, the files beside it, and whether the open is refused before it connects.
PASSWORD_FILES = [
    pytest.param("postgresql://u@{host}:{port}/db?sslmode=disable", {"pgpass": "*:*:*:*:Pgpass-Secret\n"}, True,
                 id="password-file"),
    pytest.param("postgresql://u@{host}:{port}/db?sslmode=require&passfile={home}/pw", {"pw": "*:*:*:*:Pgpass-Secret\n"},
                 True, id="passfile"),
    pytest.param("postgresql:///db?service=remote",
                 {"services": "[remote]\nhost={host}\nport={port}\nuser=u\nsslmode=disable\npassword=Pgpass-Secret\n"},
                 True, id="service-with-password"),
    # The service names the host, and the adapter chooses the TLS mode itself: verified TLS.
    pytest.param("postgresql:///db?service=remote",
                 {"services": "[remote]\nhost={host}\nport={port}\nuser=u\n", "pgpass": "*:*:*:*:Pgpass-Secret\n"},
                 False, id="service-without-sslmode"),
]


@pytest.mark.parametrize("target, files, refused", PASSWORD_FILES)
def test_a_password_from_libpq_files_never_leaves_in_the_clear(catcher, tmp_path, target, files, refused):
    server, log = catcher
    home = tmp_path / "home"
    home.mkdir()
    host = _this_machine_address()
    for name, text in files.items():
        path = home / name
        path.write_text(text.format(host=host, port=server.port))
        path.chmod(0o600)
    # The password file libpq reads when the target names none (~/.pgpass is the user's own).
    env = {"HOME": str(home), "PGSERVICEFILE": str(home / "services"), "PGPASSFILE": str(home / "pgpass"),
           "PGPASSWORD": "", "PGSYSCONFDIR": str(home)}
    got = run_open(target.format(host=host, port=server.port, home=home), timeout="5", env=env)
    assert got["outcome"].startswith("ValueError: "), got
    assert (REFUSED in got["outcome"]) == refused, got
    assert not log.exists(), log.read_text()
