"""Times Tolvo's answers over a PostgreSQL table of 1,000,000 rows (or the rows given) against psql
asking the same server the same question, whole processes in one run.

The table t (id int primary key, v int, x double precision, name text) is made on a throwaway
server that the tests' helper starts on 127.0.0.1 (initdb, pg_ctl). The jobs, each a fresh Tolvo
process that opens the database and prints the answer, against `psql -Atc` with the SQL a user
would write:

- count-where: `/t/*[::v > 900] @| count` against `SELECT count(*) FROM t WHERE v > 900`;
- count-text: `/t/*[::name >= "name 5"] @| count` against the same with COLLATE "C";
- sum: `/t/*::v @| sum` against `SELECT sum(v) FROM t`;
- max: `/t/*::v @| max` against `SELECT max(v) FROM t`;
- sum-float: `/t/*::x @| sum` against `SELECT sum(x ORDER BY id) FROM t`;
- scan: `/t/*::name @| count`, which reads every row, against `COPY t TO STDOUT`, the cheapest way a
  client takes every row of a table (its answer is not compared).

The answers are compared before any timing; the figures are medians of the rounds (wall, CPU,
peak memory) by bench/peers.py.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/postgres_bench.py [ROWS] [ROUNDS]
It is a benchmark, not a test: it prints the times and the ratios.
"""
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))

import peers  # noqa: E402
import pg_server  # noqa: E402

JOBS = {
    "count-where": ("/t/*[::v > 900] @| count", "SELECT count(*) FROM t WHERE v > 900"),
    "count-text": ('/t/*[::name >= "name 5"] @| count',
                   "SELECT count(*) FROM t WHERE name >= 'name 5' COLLATE \"C\""),
    "sum": ("/t/*::v @| sum", "SELECT sum(v) FROM t"),
    "max": ("/t/*::v @| max", "SELECT max(v) FROM t"),
    "sum-float": ("/t/*::x @| sum", "SELECT sum(x ORDER BY id) FROM t"),
    "scan": ("/t/*::name @| count", None),
}

WORKER = """
import sys, _tolvo
print(_tolvo.open(sys.argv[1], no_graft=True).values(sys.argv[2])[0])
"""


def normal(answer):
    """An answer as a number, so that psql's text and Python's print compare."""
    return float(answer.strip())


def main():
    rows = int(sys.argv[1]) if len(sys.argv) > 1 else 1_000_000
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    if pg_server._binaries() is None:
        sys.exit("PostgreSQL's server programs are not installed (apt-get install postgresql)")
    server = pg_server.Server().start()
    try:
        server.create_database("bench", "CREATE TABLE t (id int PRIMARY KEY, v int, x double precision, name text);"
                                        "INSERT INTO t SELECT i, (i::bigint * 7919) %% 1000, i / 7.0, 'name ' || i "
                                        "FROM generate_series(1, %d) i; ANALYZE t;" % rows)
        url = server.url("bench")
        os.environ["PGPASSWORD"] = pg_server.PASSWORD
        psql = ["psql", "-X", "-q", "-A", "-t", "-h", "127.0.0.1", "-p", str(server.port), "-U", pg_server.USER,
                "-d", "bench", "-c"]
        print("%d rows, median of %d rounds" % (rows, rounds))
        for job, (query, sql) in JOBS.items():
            tolvo = [sys.executable, "-c", WORKER, url, query]
            if sql is None:
                peer = psql[:-1] + ["-c", "COPY t TO STDOUT"]
                assert normal(peers.measured(tolvo)[3]) == rows
            else:
                peer = psql + [sql]
                ours, theirs = peers.measured(tolvo)[3], peers.measured(peer)[3]
                assert abs(normal(ours) - normal(theirs)) <= 1e-9 * max(1.0, abs(normal(theirs))), (job, ours, theirs)
            figures = {"tolvo": [], "psql": []}
            for _ in range(rounds):
                figures["tolvo"].append(peers.measured(tolvo)[:3])
                figures["psql"].append(peers.measured(peer)[:3])
            med = {name: [statistics.median(f[i] for f in runs) for i in range(3)] for name, runs in figures.items()}
            print("%-12s tolvo %.3f s (cpu %.3f, %.0f MiB)  psql %.3f s (cpu %.3f, %.0f MiB)  ratio %.2f"
                  % (job, med["tolvo"][0], med["tolvo"][1], med["tolvo"][2] / 2**20, med["psql"][0],
                     med["psql"][1], med["psql"][2] / 2**20, med["tolvo"][0] / med["psql"][0]))
    finally:
        server.stop()


if __name__ == "__main__":
    main()
