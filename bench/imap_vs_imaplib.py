"""Times Tolvo over a private dovecot on 127.0.0.1 holding 2,000 messages in its INBOX, against Python's
imaplib in the same run, whole processes alternating: the subjects of every message
(`/INBOX/*::subject` in a fresh process that opens the server, the opening included) against a
process whose one imaplib session logs in, selects the folder and asks
`UID FETCH 1:* (BODY.PEEK[HEADER.FIELDS (SUBJECT)])` once, as imaplib users read subjects. The subjects are compared before any timing; the figures
are medians of the rounds, wall and CPU time (the CPU time of curl's runs included), by
bench/peers.py.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/imap_vs_imaplib.py [ROUNDS] [MESSAGES]
With TOLVO_BEFORE naming the folder of another build's module, that build runs too, as "before".
It is a benchmark, not a test: it prints the figures.
"""
import os
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "tests" / "python"))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

import peers  # noqa: E402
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


TOLVO_WORKER = """
import sys, _tolvo
print("\\n".join(_tolvo.open(sys.argv[1]).values("/INBOX/*::subject")))
"""

PEER_WORKER = """
import email, email.header, imaplib, sys
session = imaplib.IMAP4("127.0.0.1", int(sys.argv[1]))
session.login(sys.argv[2], sys.argv[3])
session.select("INBOX", readonly=True)
_, data = session.uid("FETCH", "1:*", "(BODY.PEEK[HEADER.FIELDS (SUBJECT)])")
session.logout()
print("\\n".join(str(email.header.make_header(email.header.decode_header(email.message_from_bytes(part[1])["Subject"])))
                for part in data if isinstance(part, tuple)))
"""


def subjects(text):
    return sorted(line for line in text.split("\n") if line)


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    total = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
    server = mail_kit.Dovecot()
    try:
        fill(server, total)
        os.environ["TOLVO_IMAP_USER"], os.environ["TOLVO_IMAP_PASS"] = server.USER, server.PASSWORD
        target = f"imap://127.0.0.1:{server.port}/INBOX"
        systems = {
            "tolvo": ([sys.executable, "-c", TOLVO_WORKER, target], subjects),
            "imaplib": ([sys.executable, "-c", PEER_WORKER, str(server.port), server.USER, server.PASSWORD], subjects),
        }
        figures = peers.compare(peers.with_before(systems), "subjects", None, rounds)
        wall0, cpu0, _ = figures["imaplib"]
        print(f"IMAP subjects of {total} messages ({rounds} rounds, medians)")
        print(f"  {'system':<8} {'wall s':>8} {'/imaplib':>9} {'CPU s':>8} {'/imaplib':>9}")
        for name, (wall, cpu, _) in figures.items():
            print(f"  {name:<8} {wall:8.3f} {wall / wall0:8.2f}x {cpu:8.3f} {cpu / cpu0:8.2f}x")
    finally:
        server.stop()


if __name__ == "__main__":
    main()
