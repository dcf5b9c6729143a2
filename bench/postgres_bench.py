"""Times Tolvo over a PostgreSQL table of 1,000,000 rows (or the rows given)
against psql on the same server, in the same run.

The task: a scan that sums a column (`/t/*::v @| sum` on a freshly opened
document), against `psql -c "COPY t TO STDOUT"` with its output dropped, the
cheapest way a client takes every row of a table. The server is a throwaway
one that the tests' helper starts on 127.0.0.1 (initdb, pg_ctl).
Run: PYTHONPATH=build/python /usr/bin/python3 bench/postgres_bench.py [rows]
It is a benchmark, not a test: it prints the times and the ratio.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python"))

import _tolvo  # noqa: E402
import pg_server  # noqa: E402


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
    if pg_server._binaries() is None:
        sys.exit("PostgreSQL's server programs are not installed (apt-get install postgresql)")
    server = pg_server.Server().start()
    try:
        server.create_database("bench", "CREATE TABLE t (id int PRIMARY KEY, v int, name text);"
                                        "INSERT INTO t SELECT i, (i::bigint * 7919) %% 1000, 'name ' || i "
                                        "FROM generate_series(1, %d) i; ANALYZE t;" % rows)
        url = server.url("bench")
        scan, total = best_of(3, lambda: _tolvo.open(url, no_graft=True).values("/t/*::v @| sum"))
        expected = sum((i * 7919) % 1000 for i in range(1, rows + 1))
        assert int(total[0]) == expected, (total, expected)

        env = dict(os.environ, PGPASSWORD=pg_server.PASSWORD)
        command = ["psql", "-X", "-q", "-h", "127.0.0.1", "-p", str(server.port), "-U", pg_server.USER,
                   "-d", "bench", "-c", "COPY t TO STDOUT"]
        peer, _ = best_of(3, lambda: subprocess.run(command, stdout=subprocess.DEVNULL, check=True, env=env))
        print("postgres scan of %d rows: tolvo %.3f s, psql COPY %.3f s, ratio %.2f"
              % (rows, scan, peer, scan / peer))
    finally:
        server.stop()


if __name__ == "__main__":
    main()
