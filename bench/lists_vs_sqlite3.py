"""Tolvo's lists handed to Python against the same lists built with Python's sqlite3 module, over
an SQLite table of 3,000,000 orders (or the rows given): whole processes, each building its
list, checking its length and a digest, then ending.

  values     values("/orders/*::total")                    [total for (total,) in SELECT total]
  records    records("/orders/* | %(id = ::id; total = ::total)")   [{"id": ..., "total": ...}]
  nodes      nodes("/orders/*")                            ["/orders/%d" % id for (id,) in SELECT id]

It prints per job the median wall and CPU time, the peak resident memory, and each over the
peer's. The peer's peak is what Python holds for the list, plus what the sqlite3 module reads.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/lists_vs_sqlite3.py [rows] [--rounds 5]
         [--dir /tmp/tolvo-bench]
It is a benchmark, not a test.
"""
import argparse
import os
import sqlite3
import sys

import peers

JOBS = {
    "values": ("values", "/orders/*::total", "[row[0] for row in rows('SELECT total FROM orders ORDER BY id')]"),
    "records": ("records", "/orders/* | %(id = ::id; total = ::total)",
                "[{'id': i, 'total': t} for i, t in rows('SELECT id, total FROM orders ORDER BY id')]"),
    "nodes": ("nodes", "/orders/*", "['/orders/%d' % row[0] for row in rows('SELECT id FROM orders ORDER BY id')]"),
}

DIGEST = """
def digest(items):
    print(len(items), repr(items[0]), repr(items[-1]))
"""

TOLVO_WORKER = DIGEST + """
import sys, _tolvo
method, query, path = sys.argv[1:4]
digest(getattr(_tolvo.open(path), method)(query))
"""

SQLITE3_WORKER = DIGEST + """
import sqlite3, sys
build, path = sys.argv[1:3]
connection = sqlite3.connect(path)
rows = connection.execute
digest(eval(build))
"""


def make_database(path, orders):
    connection = sqlite3.connect(path + ".part")
    connection.executescript(f"""
CREATE TABLE orders (id INTEGER PRIMARY KEY, customer INTEGER, total REAL, status TEXT);
WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r LIMIT {orders})
INSERT INTO orders SELECT i, (i * 7919) % 5000, ((i * 104729) % 100000) / 100.0,
    CASE i % 3 WHEN 0 THEN 'paid' WHEN 1 THEN 'open' ELSE 'void' END FROM r;
""")
    connection.commit()
    connection.close()
    os.rename(path + ".part", path)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("rows", nargs="?", type=int, default=3_000_000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--dir", default="/tmp/tolvo-bench")
    args = parser.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    path = os.path.join(args.dir, f"orders-{args.rows}.db")
    if not os.path.exists(path):
        make_database(path, args.rows)
    print(f"{args.rows} orders, a file of {os.path.getsize(path) / 1e6:.0f} MB, median of {args.rounds} rounds")
    for job, (method, query, build) in JOBS.items():
        systems = {
            "tolvo": ([sys.executable, "-c", TOLVO_WORKER, method, query, path], str),
            "sqlite3": ([sys.executable, "-c", SQLITE3_WORKER, build, path], str),
        }
        figures = peers.compare(systems, job, path, args.rounds)
        wall0, cpu0, peak0 = figures["sqlite3"]
        print(f"\n{job}")
        for name, (wall, cpu, peak) in figures.items():
            print(f"  {name:<8} wall {wall:6.3f} s ({wall / wall0:4.2f}x)  cpu {cpu:6.3f} s ({cpu / cpu0:4.2f}x)"
                  f"  peak {peak / 2**20:6.0f} MiB ({peak / peak0:4.2f}x)")


if __name__ == "__main__":
    main()
