"""Times Tolvo over a private dovecot on 127.0.0.1 holding 230 messages in its INBOX, against Python's
imaplib in the same run: the subjects of every message (`/INBOX/*::subject` on a freshly opened
document, the opening included) against one imaplib session that logs in, selects the folder and
asks `UID FETCH 1:* (BODY.PEEK[HEADER])` once. Each side runs three times; the best time counts.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/imap_vs_imaplib.py [messages]
It is a benchmark, not a test: it prints the figures.
"""
import email
import email.header
import imaplib
import os
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "python"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import _tolvo  # noqa: E402
from best_of import best  # noqa: E402
import mail_kit  # noqa: E402


def fill(server, total):
    inbox = server.dir / "mail" / server.USER / "new"
    owner = inbox.stat()
    for i in range(len(mail_kit.MESSAGES), total):
        path = inbox / f"1800000000.{i}.bench"
        path.write_bytes(f"From: Ann <ann@example.org>\nTo: bob@example.org\nSubject: Message {i}\n"
                         f"Message-ID: <m{i}@example.org>\nDate: Tue, 3 Jun 2008 11:05:30 +0200\n\n"
                         f"Body of message {i}.\n".encode())
        os.chown(path, owner.st_uid, owner.st_gid)


def ours(server):
    return _tolvo.open(f"imap://127.0.0.1:{server.port}/INBOX").values("/INBOX/*::subject")


def peer(server):
    session = imaplib.IMAP4("127.0.0.1", server.port)
    session.login(server.USER, server.PASSWORD)
    session.select("INBOX", readonly=True)
    _, data = session.uid("FETCH", "1:*", "(BODY.PEEK[HEADER])")
    session.logout()
    return [str(email.header.make_header(email.header.decode_header(email.message_from_bytes(part[1])["Subject"])))
            for part in data if isinstance(part, tuple)]


def main():
    total = int(sys.argv[1]) if len(sys.argv) > 1 else 230
    server = mail_kit.Dovecot()
    try:
        fill(server, total)
        os.environ["TOLVO_IMAP_USER"], os.environ["TOLVO_IMAP_PASS"] = server.USER, server.PASSWORD
        tolvo_time, subjects = best(lambda: ours(server))
        peer_time, theirs = best(lambda: peer(server))
        assert len(subjects) == len(theirs) == total, (len(subjects), len(theirs))
        print(f"IMAP subjects of {total} messages: Tolvo {tolvo_time:.3f} s, imaplib {peer_time:.3f} s, "
              f"ratio {tolvo_time / peer_time:.1f}x")
    finally:
        server.stop()


if __name__ == "__main__":
    main()
