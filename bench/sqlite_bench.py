"""Times Tolvo over an SQLite table of 1,000,000 rows (or the rows given)
against the sqlite3 program on the same file, in the same run.

Two tasks: a scan that sums a column (`/t/*::v @| sum` on a freshly opened
document, against `SELECT sum(v) FROM t`), and 1,000 lookups by key (`/t/K::v`
for 1,000 random keys on one document, each a keyed read, against one sqlite3
process running 1,000 point SELECTs). The goal is to stay within 3 times the
sqlite3 program.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/sqlite_bench.py [rows]
It is a benchmark, not a test: it prints the times and the ratios.
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

import _tolvo

SQLITE3 = shutil.which("sqlite3")
if SQLITE3 is None:
    sys.exit("the sqlite3 program is not installed (apt-get install sqlite3)")


def sqlite3(path, sql):
    return subprocess.run([SQLITE3, path], input=sql, text=True, check=True, capture_output=True).stdout


def best_of(runs, task):
    best = None
    result = None
    for _ in range(runs):
        start = time.perf_counter()
        result = task()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best, result


def main():
    rows = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "bench.db")
        sqlite3(path, "CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER, name TEXT);"
                      "WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r LIMIT %d) "
                      "INSERT INTO t SELECT i, (i * 7919) %% 1000, 'name ' || i FROM r;" % rows)
        keys = random.Random(7).sample(range(1, rows + 1), 1000)

        scan, total = best_of(3, lambda: _tolvo.open(path, no_graft=True).values("/t/*::v @| sum"))
        peer_scan, peer_total = best_of(3, lambda: sqlite3(path, "SELECT sum(v) FROM t;"))
        assert int(total[0]) == int(peer_total), (total, peer_total)

        def lookups():
            doc = _tolvo.open(path, no_graft=True)
            return [doc.values("/t/%d::v" % k)[0] for k in keys]

        points, found = best_of(3, lookups)
        script = "".join("SELECT v FROM t WHERE id = %d;\n" % k for k in keys)
        peer_points, peer_found = best_of(3, lambda: sqlite3(path, script))
        assert [str(v) for v in found] == peer_found.split(), "the lookups differ"

        print("sqlite scan of %d rows: tolvo %.3f s, sqlite3 %.3f s, ratio %.2f"
              % (rows, scan, peer_scan, scan / peer_scan))
        print("sqlite 1000 keyed lookups: tolvo %.3f s, sqlite3 %.3f s, ratio %.2f"
              % (points, peer_points, points / peer_points))


if __name__ == "__main__":
    main()
