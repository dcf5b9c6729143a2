"""Times Tolvo over an mbox file of 50,000 messages (or the number given)
against Python's mailbox module on the same file, in the same run.

The task: open the file and count the messages by sender, with
`/* @| group(::from) | count` against `collections.Counter` over
`mailbox.mbox(path)` and each message's "From" field. Both counts must agree.
The goal is to be faster than the mailbox module.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/mail_bench.py [messages]
It is a benchmark, not a test: it prints the times and the ratio.
"""
import collections
import mailbox
import os
import random
import sys
import tempfile
import time

import _tolvo


def write_mbox(path, count):
    rng = random.Random(7)
    senders = [f"Sender {i} <sender{i}@example.org>" for i in range(200)]
    with open(path, "wb") as out:
        for n in range(count):
            sender = rng.choice(senders)
            lines = [f"Line {k} of message {n}, with some words to read." for k in range(rng.randint(3, 30))]
            if n % 50 == 0:
                lines.append(">From the archive, as an mbox writer escapes it.")
            out.write((f"From sender Mon Jan  1 00:00:{n % 60:02d} 2024\n"
                       f"From: {sender}\nTo: list@example.org\nSubject: =?UTF-8?Q?Message_{n}?=\n"
                       f"Message-ID: <{n}@example.org>\nDate: Tue, 3 Jun 2008 11:05:30 +0200\n\n"
                       + "\n".join(lines) + "\n\n").encode())


def best_of(runs, task):
    best = None
    result = None
    for _ in range(runs):
        start = time.perf_counter()
        result = task()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, result


def tolvo_counts(path):
    document = _tolvo.open(f"mail:{path}")
    records = document.values("/* @| group(::from) | count | %(from = $.from; n = $_)")
    return {r["from"]: r["n"] for r in records}


def python_counts(path):
    return dict(collections.Counter(message["From"] for message in mailbox.mbox(path, create=False)))


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 50_000
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "bench.mbox")
        write_mbox(path, count)
        size = os.path.getsize(path)
        ours, counts = best_of(3, lambda: tolvo_counts(path))
        peer, peer_counts = best_of(3, lambda: python_counts(path))
        assert counts == peer_counts, "the counts differ"
        assert sum(counts.values()) == count
    print(f"mbox of {count} messages, {size / 1e6:.1f} MB, {len(counts)} senders")
    print(f"tolvo   open + count by sender: {ours:.3f} s")
    print(f"mailbox open + count by sender: {peer:.3f} s")
    print(f"ratio (mailbox / tolvo): {peer / ours:.2f}")


if __name__ == "__main__":
    main()
