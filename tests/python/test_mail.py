"""Maildir directories, mbox files and IMAP mailboxes: the same messages read
three ways, their threads, and the failures each way can have."""
import datetime
import imaplib
import json
import os
import pathlib
import re
import subprocess
import sys

import pytest

import _tolvo
import mail_kit

FAKE_CURL = pathlib.Path(__file__).resolve().parents[1] / "fakes" / "curl"
BUILD = pathlib.Path(_tolvo.__file__).resolve().parent


def utc_offset(minutes):
    return datetime.timezone(datetime.timedelta(minutes=minutes))


@pytest.fixture(scope="module")
def maildir(tmp_path_factory):
    return mail_kit.write_maildir(tmp_path_factory.mktemp("mail") / "Maildir")


@pytest.fixture(scope="module")
def mbox(tmp_path_factory):
    return mail_kit.write_mbox(tmp_path_factory.mktemp("mail") / "box.mbox")


@pytest.fixture(scope="module")
def dovecot():
    server = mail_kit.Dovecot()
    yield server
    server.stop()


@pytest.fixture
def imap_login(dovecot, monkeypatch):
    monkeypatch.setenv("TOLVO_IMAP_USER", dovecot.USER)
    monkeypatch.setenv("TOLVO_IMAP_PASS", dovecot.PASSWORD)
    monkeypatch.setenv("CURL_CA_BUNDLE", str(dovecot.ca))
    return dovecot


@pytest.fixture(params=["maildir", "mbox", "imap", "imaps"])
def messages(request, maildir, mbox):
    """A document of the fixture messages and the step that lists them."""
    if request.param == "maildir":
        return _tolvo.open(f"mail:{maildir}"), "/*"
    if request.param == "mbox":
        return _tolvo.open(f"mail:{mbox}"), "/*"
    server = request.getfixturevalue("imap_login")
    if request.param == "imap":
        return _tolvo.open(f"imap://127.0.0.1:{server.port}/INBOX"), "/INBOX/*"
    return _tolvo.open(f"imaps://localhost:{server.tls_port}/INBOX"), "/INBOX/*"


ROOT = '[::subject = "Hello wörld"]'
REPLY = '[::subject = "Re: Hello"]'
REPLY2 = '[::subject = "Re: Re: Hello"]'


# Every way of reading the mail gives these answers, in any order.
@pytest.mark.parametrize("query, expected", [
    # Encoded words in two charsets; the blank between two words goes.
    ("{m}::subject", ["Hello wörld", "Re: Hello", "Re: Re: Hello"]),
    ("{m}::Subject", [None, None, None]),
    ('{m}[::from = "Ann Example <ann@example.org>"] @| count', [2]),
    ("{m}" + ROOT + "::received", ["from one"]),
    ("{m}" + REPLY2 + "::references", ["<root@example.org> <reply1@example.org>"]),
    ("{m}" + ROOT + "::", ["First line.\n>From the archive, escaped by the mbox writer.\n"]),
    # A Latin-1 body by the charset its header declares; a "From " line is no separator.
    ("{m}" + REPLY + "::", ["Café au lait.\n\nFrom the kitchen, a line that is no separator.\n"]),
    ("{m}" + REPLY + "::::encoding", ["windows-1252"]),
    ("{m}" + ROOT + "::::encoding", ["UTF-8"]),
    ("{m}" + REPLY2 + "::", ["--b1\nContent-Type: text/plain; charset=utf-8\n\nPlain part ✓\n--b1\n"
                             "Content-Type: text/html; charset=utf-8\n\n<p>HTML part</p>\n--b1--\n"]),
    ("{m}" + ROOT + "::::epoch", [1212483930]),
    ("{m}" + ROOT + "::::date", [datetime.datetime(2008, 6, 3, 11, 5, 30, tzinfo=utc_offset(120))]),
    ("{m}" + REPLY + "::::date", [datetime.datetime(2008, 6, 4, 8, 0, tzinfo=utc_offset(0))]),
    ("{m}" + REPLY2 + "::::date", [datetime.datetime(1970, 1, 1, 10, 0, tzinfo=utc_offset(-90))]),
    ("{m}" + REPLY2 + "::::epoch", [41400]),
    ("{m}" + REPLY + "::::replaced", [0]),
])
def test_messages_read_alike(messages, query, expected):
    document, step = messages
    got = document.values(query.format(m=step))
    assert sorted(got, key=repr) == sorted(expected, key=repr)


@pytest.fixture(params=["maildir", "mbox"])
def mailbox(request, maildir, mbox):
    if request.param == "maildir":
        keys = [name.split(":")[0] for _, name, _ in mail_kit.MESSAGES]
        return _tolvo.open(f"mail:{maildir}"), ["/" + k for k in keys], request.param
    return _tolvo.open(f"mail:{mbox}"), ["/1", "/2", "/3"], request.param


# Replies refer to the message their in-reply-to names, both ways; {0} {1} {2}
# stand for the first, second and third message.
@pytest.mark.parametrize("query, expected", [
    ("/*", ["{0}", "{1}", "{2}"]),
    ("/*" + REPLY + "->*", ["{0}"]),
    ("/*" + REPLY + "::in-reply-to-->", ["{0}"]),
    # Of two ids, the one the mailbox holds.
    ("/*" + REPLY2 + "->in-reply-to", ["{1}"]),
    ("/*" + REPLY2 + "::references-->", ["{0}"]),
    ("/*" + ROOT + "<-*", ["{1}"]),
    ("/*" + ROOT + "<--", ["{1}"]),
    ("/*" + REPLY + "<-in-reply-to", ["{2}"]),
    ("/*" + ROOT + "->*", []),
])
def test_threads(mailbox, query, expected):
    document, locators, _ = mailbox
    assert document.nodes(query) == [e.format(*locators) for e in expected]


@pytest.mark.parametrize("query, maildir_answer, mbox_answer", [
    ("/*::::new", [False, False, True], [False, False, False]),
    ("^::::n-messages", [3], [3]),
    ("/*::::n-headers", [7, 7, 8], [7, 7, 8]),
    ("/*::::n-messages", [None, None, None], [None, None, None]),
    ("^::subject", [None], [None]),
])
def test_mailbox_metadata(mailbox, query, maildir_answer, mbox_answer):
    document, _, kind = mailbox
    assert document.values(query) == (maildir_answer if kind == "maildir" else mbox_answer)


def test_mbox_lines(tmp_path):
    # ">From " and ">>From " stay as written, and a body line "From " that
    # follows no blank line, or carries no time of day, splits nothing.
    path = tmp_path / "raw.mbox"
    path.write_bytes(b"From a Mon Jan  1 00:00:00 2024\nSubject: one\n\n>From x\n>>From y\nFrom z\n\n"
                     b"From the start\n\n"
                     b"From b Mon Jan  1 00:00:01 2024\nSubject: two\n\nend\n")
    document = _tolvo.open(f"mail:{path}")
    assert document.values("/*::subject") == ["one", "two"]
    assert document.values("/1::") == [">From x\n>>From y\nFrom z\n\nFrom the start\n"]
    assert document.values("/2::") == ["end"]


def test_python_mailbox_files_keep_their_text(tmp_path):
    # Python's mailbox writes a body line "From " as ">From "; the text reads as it wrote it.
    import mailbox
    import email.message
    path = tmp_path / "py.mbox"
    box = mailbox.mbox(str(path))
    for subject, body in (("one", "From here on\n>From there\nend\n"), ("two", "plain\n")):
        message = email.message.Message()
        message["Subject"] = subject
        message.set_payload(body)
        box.add(message)
    box.close()
    document = _tolvo.open(f"mail:{path}")
    assert document.values("/*::subject") == ["one", "two"]
    assert document.values("/*::") == [">From here on\n>From there\nend\n", "plain\n"]


def test_header_ends_at_the_first_blank_line(tmp_path):
    path = tmp_path / "crlf.mbox"
    path.write_bytes(b"From a Mon Jan  1 00:00:00 2024\nSubject: x\r\n\r\nbody\n\nmore\n")
    assert _tolvo.open(f"mail:{path}").values("/1::") == ["body\n\nmore"]


@pytest.mark.parametrize("word, text", [
    ("=?x-nothing?Q?abc?= tail", "=?x-nothing?Q?abc?= tail"),
    ("=?utf-8?Q?=ZZ?=", "=?utf-8?Q?=ZZ?="),
    ("=?utf-8?Q?ab=?=", "ab="),
    ("=?utf-8*en?b?w6k=?= and =?UTF-8?q?x?=", "é and x"),
    ("plain =?utf-8?Z?x?=", "plain =?utf-8?Z?x?="),
])
def test_encoded_words(tmp_path, word, text):
    path = tmp_path / "w.mbox"
    path.write_bytes(b"From a Mon Jan  1 00:00:00 2024\nSubject: " + word.encode() + b"\n\n")
    assert _tolvo.open(f"mail:{path}").values("/1::subject") == [text]


@pytest.mark.parametrize("date, epoch", [
    ("Thu, 1 Jan 1970 10:00 -0130", 41400),
    ("1 Jan 1970 10:00:00", 36000),
    ("31 Feb 1970 00:00", 5270400),  # 3 March
    ("1 jan 1970 10:00", None),
    ("1 Jan 1970", None),
    ("Tue, 3 Jun 2008 11:05:30 +05:30", None),
    ("1 Jan 1970 9999999999999999:00", None),
])
def test_dates(tmp_path, date, epoch):
    path = tmp_path / "d.mbox"
    path.write_bytes(b"From a Mon Jan  1 00:00:00 2024\nDate: " + date.encode() + b"\n\n")
    assert _tolvo.open(f"mail:{path}").values("/1::::epoch") == [epoch]


def test_a_target_label_decodes_undeclared_bytes(tmp_path):
    path = tmp_path / "l1.mbox"
    path.write_bytes(b"From a Mon Jan  1 00:00:00 2024\nSubject: x\n\n\xe9t\xe9\n")
    with pytest.raises(ValueError, match=r"^opening mailbox: maildir: .*l1\.mbox:1: not valid UTF-8 at byte 12 "):
        _tolvo.open(f"mail:{path}")
    assert _tolvo.open(f"mail:{path}?encoding=latin1").values("/1::") == ["été"]


@pytest.mark.parametrize("make, message", [
    (lambda d: (d / "notes.txt").write_text("hello") and d / "notes.txt",
     "opening mailbox: maildir: {path} is neither a Maildir (cur/ + new/) nor an mbox file"),
    (lambda d: (d / "empty").mkdir() or d / "empty",
     "opening mailbox: maildir: {path} is neither a Maildir (cur/ + new/) nor an mbox file"),
    (lambda d: d / "missing.mbox",
     "opening mailbox: maildir: reading the mbox file {path}: No such file or directory (os error 2)"),
    (lambda d: (d / "bad.mbox").write_bytes(b"From a\nContent-Type: text/plain; charset=nope\n\nx\n") and d / "bad.mbox",
     'opening mailbox: maildir: {path}:1: unknown encoding label "nope" (labels are'),
])
def test_mailbox_failures(tmp_path, make, message):
    path = make(tmp_path)
    with pytest.raises(ValueError) as raised:
        _tolvo.open(f"mail:{path}")
    assert str(raised.value).startswith(message.format(path=path))


@pytest.mark.parametrize("layout", ["maildir", "mbox"])
def test_a_message_over_the_size_cap_fails_the_mailbox(tmp_path, monkeypatch, layout):
    big = b"Subject: big\n\n" + b"x" * 200 + b"\n"
    if layout == "maildir":
        (tmp_path / "box" / "cur").mkdir(parents=True)
        (tmp_path / "box" / "cur" / "a").write_bytes(b"Subject: small\n\nok\n")
        (tmp_path / "box" / "cur" / "b").write_bytes(big)
        target, named = tmp_path / "box", "%s: " % (tmp_path / "box" / "cur" / "b")
    else:
        (tmp_path / "box.mbox").write_bytes(b"From a Mon Jan  1 00:00:00 2024\n" + big)
        target = tmp_path / "box.mbox"
        named = "reading the mbox file %s: " % target
    monkeypatch.setenv("TOLVO_MAX_SOURCE_BYTES", "100")
    with pytest.raises(ValueError) as raised:
        _tolvo.open(f"mail:{target}")
    assert str(raised.value) == ("opening mailbox: maildir: %slarger than the size cap of 100 bytes "
                                 "(TOLVO_MAX_SOURCE_BYTES sets it)" % named)


def test_maildir_edges(tmp_path):
    (tmp_path / "only-new" / "new").mkdir(parents=True)
    (tmp_path / "only-new" / "new" / "a").write_bytes(b"Subject: a\n\n")
    (tmp_path / "only-new" / "new" / "sub").mkdir()
    assert _tolvo.open(f"mail:{tmp_path / 'only-new'}").nodes("/*") == ["/a"]
    (tmp_path / "empty" / "cur").mkdir(parents=True)
    assert _tolvo.open(f"mail:{tmp_path / 'empty'}").values("^::::n-messages") == [0]


def test_imap_tree(imap_login):
    document = _tolvo.open(f"imap://127.0.0.1:{imap_login.port}")
    assert document.nodes("/*") == ["/Sent Items", "/INBOX"]
    assert document.values("/*::::n-messages") == [1, 3]
    uids = document.values("/INBOX/*::::uid")
    assert sorted(uids) == [1, 2, 3]
    assert document.nodes("/INBOX/*") == [f"/INBOX/{uid}" for uid in uids]
    assert document.values("/INBOX/*::::n-messages") == [None, None, None]


def test_an_undeclared_body_keeps_its_text(imap_login):
    # Decoded with U+FFFD where it is not UTF-8, and the count says so.
    document = _tolvo.open(f"imap://127.0.0.1:{imap_login.port}/Sent Items")
    assert document.values("/*/*::") == ["caf\ufffd\n"]
    assert document.values("/*/*::::replaced") == [1]
    assert document.values("/*/*::::encoding") == ["UTF-8"]


@pytest.mark.parametrize("target, message", [
    ("imap://127.0.0.1:{port}/inbox", "connecting to IMAP: imap: no such folder: inbox"),
    ("imap://127.0.0.1:{port}/Nope", "connecting to IMAP: imap: no such folder: Nope"),
    ("imap://tester:wrong@127.0.0.1:{port}/INBOX", "connecting to IMAP: imap: curl exit 67: curl: (67) Login denied"),
    ("imap://", "connecting to IMAP: imap target: imap:// (expected imap[s]://HOST[:PORT][/FOLDER])"),
    ("imap:///INBOX", "connecting to IMAP: imap target: imap:///INBOX (expected imap[s]://HOST[:PORT][/FOLDER])"),
    ("imap://u:pw@/INBOX", "connecting to IMAP: imap target: imap://u:***@/INBOX (expected imap[s]://HOST[:PORT][/FOLDER])"),
])
def test_imap_failures(imap_login, target, message):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target.format(port=imap_login.port))
    assert str(raised.value) == message


def test_imaps_checks_the_server(imap_login, monkeypatch):
    monkeypatch.delenv("CURL_CA_BUNDLE")
    monkeypatch.setenv("CURL_CA_BUNDLE", str(imap_login.dir / "server.csr"))
    with pytest.raises(ValueError, match=r"^connecting to IMAP: imap: curl exit (60|77): "):
        _tolvo.open(f"imaps://localhost:{imap_login.tls_port}/INBOX")


def test_the_password_is_in_no_argv(imap_login, tmp_path):
    trace = tmp_path / "trace"
    script = ("import _tolvo, sys; d = _tolvo.open(sys.argv[1]); "
              "print(d.values('/INBOX/*::subject'), d.values('/INBOX/*::'))")
    for target in (f"imap://127.0.0.1:{imap_login.port}/INBOX",
                   f"imap://tester:p%22w%5Crd-s3cret@127.0.0.1:{imap_login.port}/INBOX"):
        env = dict(os.environ, PYTHONPATH=str(BUILD))
        if "@" in target:
            del env["TOLVO_IMAP_USER"], env["TOLVO_IMAP_PASS"]
        run = subprocess.run(["strace", "-f", "-qq", "-e", "trace=execve", "-s", "65536", "-o", str(trace),
                              sys.executable, "-c", script, target], env=env, capture_output=True, text=True)
        assert run.returncode == 0, run.stderr
        assert "Re: Hello" in run.stdout
        execs = trace.read_text()
        # The listing with the folder's search, the folder's headers in one run and its bodies in one.
        assert execs.count('execve("/usr/bin/curl"') >= 3
        assert "s3cret" not in execs.replace(target, "")  # the target is the Python program's own argument


@pytest.fixture
def fake_curl(tmp_path, monkeypatch):
    monkeypatch.setenv("PATH", f"{FAKE_CURL}:{os.environ['PATH']}")
    monkeypatch.setenv("FAKE_CURL_DIR", str(tmp_path))
    for name in ("TOLVO_IMAP_USER", "TOLVO_IMAP_PASS"):
        monkeypatch.delenv(name, raising=False)

    def calls():
        return [json.loads(line) for line in (tmp_path / "log").read_text().splitlines()]
    return tmp_path, calls


@pytest.mark.parametrize("target, env, args, stdin", [
    # The target's login goes to curl's standard input, escaped; none of it stays in the URL.
    ('imap://me:p%22w%5C@mail.example', {}, ["-K", "-", "--ssl-reqd"], 'user = "me:p\\"w\\\\"\n'),
    ("imaps://mail.example", {"TOLVO_IMAP_USER": "me", "TOLVO_IMAP_PASS": "pw"}, ["-K", "-"], 'user = "me:pw"\n'),
    # A user alone leaves the password to the netrc file.
    ("imap://mail.example", {"TOLVO_IMAP_USER": "me"}, ["-n", "--ssl-reqd"], ""),
    ("imap://127.0.0.1:1", {"TOLVO_IMAP_USER": "me", "TOLVO_IMAP_PASS": "pw"}, ["-K", "-"], 'user = "me:pw"\n'),
])
def test_curl_command_lines(fake_curl, monkeypatch, target, env, args, stdin):
    for name, value in env.items():
        monkeypatch.setenv(name, value)
    # curl keeps the limits of the web agent: 30 s to connect, the idle limit, five times it in all.
    monkeypatch.setenv("TOLVO_HTTP_TIMEOUT", "7")
    _, calls = fake_curl
    document = _tolvo.open(target)
    assert document.nodes("/*") == ['/a"b', "/INBOX"]
    [listing] = calls()
    host = target.split("@")[-1].split("://")[-1].split("/")[0]
    assert listing["argv"] == ["-s", "-S", "--connect-timeout", "30", "--speed-limit", "1", "--speed-time", "7",
                               "--max-time", "35", "--url", target.split("://")[0] + "://" + host + "/", *args,
                               "-X", 'LIST "" "*"']
    assert listing["stdin"] == stdin


def test_a_failed_search_is_recorded_and_asked_again(fake_curl):
    folder, calls = fake_curl
    document = _tolvo.open("imap://127.0.0.1:1")
    (folder / "fail-once").touch()
    with pytest.raises(ValueError, match=r"^refused: imap: curl exit 7: curl: \(7\) Failed to connect$"):
        document.nodes("/INBOX/*")
    assert document.nodes("/INBOX/*") == ["/INBOX/5", "/INBOX/7"]
    assert document.values("/INBOX/5::subject") == ["fetched"]
    commands = [c["argv"][c["argv"].index("-X") + 1] for c in calls()]
    assert commands[-1] == "UID FETCH 5,7 (BODY.PEEK[HEADER]<0.8192>)"
    document.values("/INBOX/*::subject")
    assert len(calls()) == len(commands)


@pytest.mark.parametrize("fails", [False, True])
def test_the_folder_a_target_names_is_searched_in_the_listing_s_run(fake_curl, fails):
    folder, calls = fake_curl
    if fails:
        (folder / "fail-once").touch()
    document = _tolvo.open("imap://127.0.0.1:1/INBOX")
    [run] = calls()
    assert run["argv"][run["argv"].index("-X") + 1] == 'LIST "" "*"'
    assert '-X "UID SEARCH ALL"' in ("\n" + run["stdin"]).split("\nnext\n")[1]
    # A search that failed there is asked again when the messages are read, and answers then.
    assert document.nodes("/INBOX/*") == ["/INBOX/5", "/INBOX/7"]
    assert [c["argv"][c["argv"].index("-X") + 1] for c in calls()[1:]] == (["UID SEARCH ALL"] if fails else [])


# Headers come a few to a command, read from the lines curl received; these messages sit among
# plain ones so that they fall in different commands of one run. (subject, header bytes).
ODD_MESSAGES = [
    # Lines that read like a command's completion or an untagged response are header text.
    ("tagged", b"Subject: tagged\nA004 OK Fetch completed: yes\n* 9 FETCH: (UID 9 BODY[HEADER] {5}\n"
               b"A006 NO failed\nX-After: tagged\n"),
    ("starred", b"Subject: starred\n" + b"* 1 FETCH (UID 1)\n" * 300 + b"X-After: starred\n"),
    ("caf\ufffd \u2713", b"Subject: caf\xe9 \xe2\x9c\x93\nX-After: undeclared\n"),
    ("caf\u00e9", b"Content-Type: text/plain; charset=iso-8859-1\nSubject: caf\xe9\nX-After: declared\n"),
    # Longer than the part of a header a command takes.
    ("long", b"Subject: long\n" + b"".join(b"X-Pad-%03d: %s\n" % (n, b"p" * 60) for n in range(300)) +
     b"X-After: long\n"),
]


def mail_folder(server, name, messages, flags=None):
    """Adds a folder to the server's user holding the messages (header bytes, or (header, body)),
    in order, each with the Maildir flags of `flags` (none by default)."""
    folder = server.dir / "mail" / server.USER / ("." + name)
    for sub in ("cur", "new", "tmp"):
        (folder / sub).mkdir(parents=True)
    for n, message in enumerate(messages):
        header, body = message if isinstance(message, tuple) else (message, b"body %d\n" % n)
        (folder / "cur" / f"17000{n:05d}.o.host:2,{flags[n] if flags else ''}").write_bytes(header + b"\n" + body)
    owner = (server.dir / "mail").stat()
    for path in [folder, *folder.rglob("*")]:
        os.chown(path, owner.st_uid, owner.st_gid)


def plain(n):
    return b"Subject: plain %d\nX-After: %d\n" % (n, n)


# Messages of every kind of flags, whose bodies curl cannot take in one part: (subject, Maildir
# flags, body).
FLAGGED = [
    ("unseen", "", b"short\n"),
    ("seen", "S", b"read before\n"),
    ("flagged", "F", b"".join(b"line %06d of a long message\n" % n for n in range(20000))),
    ("answered", "RS", b"* a list\n" * 5000),
    ("draft", "D", b"* 1 FETCH (UID 1 BODY[] {3}\nA005 OK done\n" * 600),
] + [(f"more {n}", "S" if n % 3 else "", b"more %d\n" % n) for n in range(12)]


def huge(n):
    """A header of 8 KiB of short lines, as much as a command takes of a header at first."""
    return b"Subject: huge %d\n" % n + b"".join(b"X-%04d: y\n" % k for k in range(900)) + b"X-After: %d\n" % n


# Headers whose fields a query reads alone must read as they do within the whole header.
SHAPES = [
    b"Subject: a long\n  folded\tsubject\nFrom: Ann <ann@example.org>\n",
    b"Subject: =?UTF-8?B?SGVsbG8=?= =?iso-8859-1?Q?_w=F6rld?=\nFrom: =?UTF-8?Q?J=C3=B6rg?= <j@example.org>\n",
    b"Subject: =?UTF-8?Q?caf=C3=A9?=\n =?UTF-8?Q?_au_lait?=\nDate: Tue, 3 Jun 2008 11:05:30 +0200\n",
    b"From: nobody@example.org\nX-Note: no subject\n",
    b"Subject: first\nFrom: one@example.org\nSubject: second\nFrom: two@example.org\n",
    b"Subject: caf\xc3\xa9 \xe2\x9c\x93\nFrom: utf8@example.org\n",
    b"Subject: caf\xe9\nFrom: undeclared@example.org\n",
    b"Content-Type: text/plain; charset=iso-8859-1\nSubject: caf\xe9\nFrom: J\xf6rg <j@example.org>\n",
    b"Content-Type: text/plain;\n charset=\"iso-8859-1\"\nSubject: plain\nFrom: J\xf6rg <j@example.org>\n",
    b"From: J\xf6rg <j@example.org>\nSubject: plain beside Latin-1\nContent-Type: text/plain; charset=utf-8\n",
    # A byte-order mark decodes the whole header, whatever it declares; the fields alone lack it.
    b"\xef\xbb\xbfX-First: 1\nContent-Type: text/plain; charset=iso-8859-1\nSubject: caf\xc3\xa9\n",
    # A declared charset that the fields alone are in, but not the whole header.
    b"From: \xff\xfe <j@example.org>\nContent-Type: text/plain; charset=shift_jis\nSubject: \x82\xa0\n",
    b"Content-Type: text/plain; charset=utf-16le\nFrom: x@example.org\nSubject: ab\n",
    b"Subject : spaced\nFrom : spaced@example.org\n",
    b"Content-Type: text/plain; charset=iso-2022-jp\nSubject: \x1b$B$3$s\x1b(B\n",
    b"SUBJECT: shouting\nfrom:lower@example.org\n",
    b"Subject:\nFrom: empty-subject@example.org\n",
    b"Subject: " + b"w" * 9000 + b"\nFrom: long@example.org\n",
    b"X-Before: 1\nsubject: =?utf-8?q?encoded_and_lower?=\nDate: 4 Jun 2008 08:00 GMT\n",
] + [plain(n) for n in range(12)]

# Query shapes that tell the adapter what they read of each message, and some that read other things too.
SHAPE_QUERIES = [
    "/Shapes/*::subject",
    "/Shapes/*::from",
    "/Shapes/*::date",
    '/Shapes/*::"content-type"',
    "/Shapes/*::x-note",
    "/Shapes/*::Subject",
    "/Shapes/*[1..5]::subject",
    '/Shapes/*[::subject = "second"]::from',
    '/Shapes/*[::subject = "plain"]::x-missing',
    "/Shapes/*[::subject] @| count",
    "/Shapes/* @| sort_by(::subject) | %(s = ::subject; f = ::from)",
    '/Shapes/*::"* 9 fetch"',
]


@pytest.fixture(scope="module")
def batch_dovecot():
    """A server whose folder Odd holds the odd messages among 40 plain ones, whose folder Plain
    holds 40 plain ones and the long one as the 20th, whose folder Doomed holds 10 plain ones, and
    whose folder Many holds 70 plain ones and then 30 with headers of 8 KiB."""
    server = mail_kit.Dovecot()
    odd = iter(header for _, header in ODD_MESSAGES)
    mail_folder(server, "Odd", [next(odd, None) or plain(n) if n % 8 == 3 else plain(n)
                                             for n in range(40)])
    mail_folder(server, "Plain", [ODD_MESSAGES[-1][1] if n == 19 else plain(n) for n in range(40)])
    mail_folder(server, "Doomed", [plain(n) for n in range(10)])
    mail_folder(server, "Many", [plain(n) if n < 70 else huge(n) for n in range(100)])
    mail_folder(server, "Shapes", SHAPES)
    mail_folder(server, "Flags", [(b"Subject: %s\n" % name.encode(), body) for name, _, body in FLAGGED],
                [flags for _, flags, _ in FLAGGED])
    yield server
    server.stop()


@pytest.fixture
def curl_runs(tmp_path, monkeypatch):
    """curl as it is, each run's arguments logged: gives the runs made since the last call."""
    folder = tmp_path / "logged"
    folder.mkdir()
    log = tmp_path / "curl.log"
    (folder / "curl").write_text(f'#!/bin/sh\necho "$*" | tr "\\n" " " >> {log}\necho >> {log}\n'
                                 'exec /usr/bin/curl "$@"\n')
    (folder / "curl").chmod(0o755)
    monkeypatch.setenv("PATH", f"{folder}:{os.environ['PATH']}")
    seen = [0]

    def runs():
        lines = log.read_text().splitlines() if log.exists() else []
        new, seen[0] = lines[seen[0]:], len(lines)
        return new
    return runs


def batch_login(server, kind, folder, tmp_path, monkeypatch):
    """The target for a login from the environment, from the target's userinfo, or from netrc."""
    monkeypatch.setenv("CURL_CA_BUNDLE", str(server.ca))
    for name in ("TOLVO_IMAP_USER", "TOLVO_IMAP_PASS"):
        monkeypatch.delenv(name, raising=False)
    if kind == "environment":
        monkeypatch.setenv("TOLVO_IMAP_USER", server.USER)
        monkeypatch.setenv("TOLVO_IMAP_PASS", server.PASSWORD)
        return f"imap://127.0.0.1:{server.port}/{folder}"
    if kind == "userinfo":
        return f"imaps://tester:p%22w%5Crd-s3cret@localhost:{server.tls_port}/{folder}"
    (tmp_path / ".netrc").write_text(f'machine 127.0.0.1 login {server.USER} password {server.PASSWORD}\n')
    monkeypatch.setenv("HOME", str(tmp_path))
    return f"imap://{server.USER}@127.0.0.1:{server.port}/{folder}"


@pytest.mark.parametrize("login", ["environment", "userinfo", "netrc"])
def test_a_folder_s_headers_come_in_one_run(batch_dovecot, curl_runs, tmp_path, monkeypatch, login):
    document = _tolvo.open(batch_login(batch_dovecot, login, "Plain", tmp_path, monkeypatch))
    assert document.values("/Plain/*::::uid") == list(range(1, 41))
    curl_runs()
    # A bracket on metadata: what the query reads of each message is not told, so its whole header comes.
    assert document.values("/Plain/*[::::uid > 0]::x-after") == [str(n) if n != 19 else "long" for n in range(40)]
    # Seven to a command; only the rest of the header longer than a command takes is asked after.
    batch, rest = curl_runs()
    assert re.findall(r"UID FETCH (\S+) \(BODY.PEEK\[HEADER\]<0.8192>\)", batch) == ["1:7"]
    assert rest.count("--url") == 1 and "UID FETCH 20 (BODY.PEEK[HEADER]<8192.65536>)" in rest
    assert document.values("/Plain/*::subject")[18:21] == ["plain 18", "long", "plain 20"] and curl_runs() == []


def test_the_first_headers_size_the_commands_for_the_rest(batch_dovecot, curl_runs, tmp_path, monkeypatch):
    document = _tolvo.open(batch_login(batch_dovecot, "environment", "Many", tmp_path, monkeypatch))
    document.values("/Many/*::::uid")
    curl_runs()
    # The small headers that come first let later commands ask many at once; the large ones
    # after them are more than curl takes in such a command, and are asked again.
    assert document.values("/Many/*[::::uid > 0]::x-after") == [str(n) for n in range(100)]
    first, sized, *_ = curl_runs()
    assert re.findall(r"UID FETCH (\S+) \(BODY.PEEK\[HEADER\]<0.8192>\)", first) == ["1:7"]
    commands = re.findall(r"UID FETCH (\d+):(\d+) \(BODY.PEEK\[HEADER\]<0.8192>\)", sized)
    assert commands[0][0] == "8" and int(commands[0][1]) - 8 + 1 > 7
    # Every header is held once read: a later query asks the server nothing.
    assert document.values("/Many/*[71]::x-0899") == ["y"]
    assert curl_runs() == []


@pytest.mark.parametrize("subject, field, value", [
    ("tagged", "x-after", "tagged"),
    ("tagged", "a004 ok fetch completed", "yes"),
    ("tagged", "* 9 fetch", "(UID 9 BODY[HEADER] {5}"),
    ("starred", "x-after", "starred"),
    ("caf\ufffd \u2713", "x-after", "undeclared"),
    ("caf\u00e9", "x-after", "declared"),
    ("long", "x-pad-299", "p" * 60),
    ("long", "x-after", "long"),
    ("plain 39", "x-after", "39"),
])
def test_odd_headers_read_whole_among_others(batch_dovecot, tmp_path, monkeypatch, subject, field, value):
    document = _tolvo.open(batch_login(batch_dovecot, "environment", "Odd", tmp_path, monkeypatch))
    assert document.values(f'/Odd/*[::subject = "{subject}"]::"{field}"') == [value]
    assert len(document.values("/Odd/*::subject")) == 40


def folder_flags(server, folder):
    """Every message's flags as the server keeps them, read without changing any. \\Recent is left
    out: it tells only whether a session selected the folder before this one."""
    with imaplib.IMAP4("127.0.0.1", server.port) as client:
        client.login(server.USER, server.PASSWORD)
        client.select(f'"{folder}"', readonly=True)
        status, lines = client.uid("FETCH", "1:*", "(FLAGS)")
        assert status == "OK"
        return sorted(line.decode().replace(" \\Recent", "").replace("\\Recent", "") for line in lines)


def test_reading_every_body_changes_no_flag(batch_dovecot, curl_runs, tmp_path, monkeypatch):
    before = folder_flags(batch_dovecot, "Flags")
    assert sum("\\Seen" not in line for line in before) == 7
    document = _tolvo.open(batch_login(batch_dovecot, "environment", "Flags", tmp_path, monkeypatch))
    assert document.values("/Flags/*::subject") == [name for name, _, _ in FLAGGED]
    curl_runs()
    assert document.values("/Flags/*::") == [body.decode() for _, _, body in FLAGGED]
    # Several messages to a command, each read with BODY.PEEK; the headers come with the bodies.
    runs = curl_runs()
    assert any("UID FETCH 1:4 (RFC822.SIZE BODY.PEEK[]<0.16384>)" in run for run in runs)
    assert not re.search(r"BODY\[|;UID=", " ".join(runs))
    assert document.values("/Flags/*::subject") == [name for name, _, _ in FLAGGED] and curl_runs() == []
    assert folder_flags(batch_dovecot, "Flags") == before


def test_a_message_deleted_after_the_search_fails_alone(batch_dovecot, tmp_path, monkeypatch):
    document = _tolvo.open(batch_login(batch_dovecot, "environment", "Doomed", tmp_path, monkeypatch))
    assert document.values("/Doomed/*::::uid") == list(range(1, 11))
    folder = batch_dovecot.dir / "mail" / batch_dovecot.USER / ".Doomed" / "cur"
    next(path for path in folder.iterdir() if b"plain 4\n" in path.read_bytes()).unlink()
    with pytest.raises(ValueError, match=r"^refused: imap: no message with UID 5 in Doomed$"):
        document.values("/Doomed/*::subject")
    assert document.values("/Doomed/*[::::uid != 5]::subject") == [f"plain {n}" for n in range(10) if n != 4]


def test_fields_read_alone_answer_as_the_whole_header(batch_dovecot, curl_runs, tmp_path, monkeypatch):
    target = batch_login(batch_dovecot, "environment", "Shapes", tmp_path, monkeypatch)
    # The plain road: every whole header is read first (the date metadata needs it).
    whole = _tolvo.open(target)
    whole.values("/Shapes/*::::epoch")
    curl_runs()
    expected = {query: whole.values(query) for query in SHAPE_QUERIES}
    assert curl_runs() == []
    assert expected["/Shapes/*::subject"][:3] == ["a long folded\tsubject", "Hello wörld", "café au lait"]
    for query in SHAPE_QUERIES:
        narrow = _tolvo.open(target)
        assert narrow.values(query) == expected[query], query
    # One document reading field after field, then what only the whole header or message gives.
    narrow = _tolvo.open(target)
    for query in SHAPE_QUERIES:
        assert narrow.values(query) == expected[query], query
    assert narrow.values("/Shapes/*::::date") == whole.values("/Shapes/*::::date")
    assert narrow.values("/Shapes/*[::::uid > 0]::x-before") == whole.values("/Shapes/*[::::uid > 0]::x-before")
    assert narrow.values("/Shapes/*::") == whole.values("/Shapes/*::")


def test_a_query_reading_some_fields_asks_for_those_alone(batch_dovecot, curl_runs, tmp_path, monkeypatch):
    document = _tolvo.open(batch_login(batch_dovecot, "environment", "Plain", tmp_path, monkeypatch))
    assert len(curl_runs()) == 1
    assert document.values("/Plain/*::x-after") == [str(n) if n != 19 else "long" for n in range(40)]
    # The folder's messages came with opening it; one run for the fields of every message, many
    # to a command (the first command stands on curl's command line, the others in the
    # configuration it reads).
    [run] = curl_runs()
    first = re.findall(r"UID FETCH 1:(\d+) \(BODY.PEEK\[HEADER.FIELDS \(CONTENT-TYPE X-AFTER\)\]<0.8192>\)", run)
    assert len(first) == 1 and int(first[0]) > 7 and "BODY.PEEK[HEADER]" not in run
    # The fields read answer again; another field is asked alone as well, and the whole header
    # only when something else of it is read.
    assert document.values("/Plain/*[20]::x-after") == ["long"] and curl_runs() == []
    assert document.values("/Plain/*::subject")[19] == "long"
    assert all("HEADER.FIELDS (CONTENT-TYPE SUBJECT)" in run for run in curl_runs())
    assert document.values("/Plain/*[::::uid = 20]::x-pad-299") == ["p" * 60]
    assert any("BODY.PEEK[HEADER]" in run for run in curl_runs())
