"""Times Tolvo's fact vaults: the first open (the index built), a reopen, and a query over every entry.

A vault of 50,000 facts (or the count given) is made: 12,500 entries, each
with a path, a media type, file-system metadata and a content reference, in
states of 500 facts. The peer is Python's own sqlite3 reading the same
question (the media type of every entry) from the index the first open
built, so the query figure shows what the tree costs over a plain SQL read.
Each figure but the first open is the best of five runs; the first open is
timed once per fresh copy of the index (deleted between runs).
Run: PYTHONPATH=build/python /usr/bin/python3 bench/vault_bench.py [FACTS]
It is a benchmark, not a test: it prints the times and the ratios.
"""
import hashlib
import json
import os
import pathlib
import sqlite3
import subprocess
import sys
import tempfile
import time

import _tolvo

PER_STATE = 500


def build(root, n_facts):
    deposita = root / "cella" / "deposita"
    scratch = root / "scratch"
    for d in (deposita, scratch, root / "cella" / "pinakes"):
        d.mkdir(parents=True)

    def store(blobs):
        files = []
        for i, data in enumerate(blobs):
            f = scratch / str(i)
            f.write_bytes(data)
            files.append(str(f))
        names = []
        for at in range(0, len(files), 2000):
            out = subprocess.run(["b3sum", "--no-names", *files[at:at + 2000]], capture_output=True, check=True)
            names += out.stdout.decode().split()
        for data, f, name in zip(blobs, files, names):
            d = deposita / name
            d.mkdir(exist_ok=True)
            os.replace(f, d / "bytes")
            (d / "meta").write_text(f"size {len(data)}\nsha256 {hashlib.sha256(data).hexdigest()}\n")
        return names

    facts = []
    for n in range(n_facts // 4):
        entry = f"0190{n >> 16:04x}-{n & 0xffff:04x}-7000-8000-{n:012x}"
        for kind, body in (("core/path", {"path": f"d{n % 100}/f{n}.txt", "linked": True}),
                           ("core/mime", {"mime_type": "text/plain"}),
                           ("core/fs-metadata", {"mode": 420, "mtime_ns": n * 1000}),
                           ("core/blob-ref", {"blob": "0" * 64, "size": n})):
            facts.append(json.dumps({"type": "fact", "version": 1, "kind": kind, "entry": entry,
                                     "body": body}).encode())
    names = store(facts)
    previous = None
    for at in range(0, len(names), PER_STATE):
        state = json.dumps({"type": "state", "version": 1, "previous": previous,
                            "added_facts": names[at:at + PER_STATE], "created_at_ns": at}).encode()
        previous = store([state])[0]
    (root / "cella" / "pinakes" / "head").write_text(previous)
    scratch.rmdir()


def best(fn, runs=5):
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        fn()
        times.append(time.perf_counter() - start)
    return min(times)


def main():
    n_facts = int(sys.argv[1]) if len(sys.argv) > 1 else 50_000
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        build(root, n_facts)
        target = f"cv:{root}"
        index = root / "index.db"
        first = []
        for _ in range(3):
            index.unlink(missing_ok=True)
            start = time.perf_counter()
            _tolvo.open(target)
            first.append(time.perf_counter() - start)
        first_open = min(first)
        reopen = best(lambda: _tolvo.open(target))
        doc = _tolvo.open(target)
        query = best(lambda: _tolvo.open(target).values("/entries/*::mime"), runs=3)
        n = len(doc.values("/entries/*::mime"))

        def peer():
            with sqlite3.connect(index) as db:
                rows = db.execute("SELECT e.id, (SELECT f.body FROM facts f WHERE f.entry_id = e.id AND "
                                  "f.kind = 'core/mime' ORDER BY seq DESC LIMIT 1) FROM entries e ORDER BY e.id")
                return [json.loads(b)["mime_type"] for _, b in rows]
        sql = best(peer)
    print(f"facts {n_facts}, entries {n}")
    print(f"first open (index built): {first_open:.3f} s")
    print(f"reopen:                   {reopen:.4f} s  ({reopen / first_open:.1%} of the first open)")
    print(f"open + /entries/*::mime:  {query:.3f} s  (sqlite3 peer {sql:.3f} s, ratio {query / sql:.1f})")


if __name__ == "__main__":
    main()
