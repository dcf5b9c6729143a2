"""Times Tolvo reading the rows of a PostgreSQL table of 1,000,000 rows (or the rows given) against
psql and COPY taking the same rows from the same server, whole processes in one run.

The table t (id int primary key, v int, price numeric, name text, kind text, x double precision)
is made on a throwaway server that the tests' helper starts on 127.0.0.1 (initdb, pg_ctl). Each
job writes its rows as lines to standard output, a fresh process each round:

- two-columns: `/t/* | %(id = ::id; name = ::name) @| jsonl` against psql
  `SELECT id, name FROM t ORDER BY id`, the same without its ORDER BY ("unordered": Tolvo keeps the
  key order, the plain statement need not) and `COPY t (id, name) TO STDOUT`;
- one-column: `/t/*::v @| jsonl` against psql `SELECT v FROM t ORDER BY id` and `COPY t (v) TO STDOUT`;
- filtered: `/t/*[::v > 500] | %(id = ::id; name = ::name) @| jsonl` against psql
  `SELECT id, name FROM t WHERE v > 500 ORDER BY id` and the same through COPY.

Tolvo and psql run as the owner of the table and as a role that may only SELECT it ("reader",
"psql-reader"). The line counts are compared before any timing; the figures are medians of the rounds (wall, CPU,
peak memory) by bench/peers.py. With --before FOLDER, the module in that folder (an earlier
build) runs as a further system in the same rounds.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/postgres_rows_bench.py [--rows N] [--rounds R]
         [--before FOLDER] [--jobs two-columns,one-column]
It is a benchmark, not a test: it prints the times and the ratios.
"""
import argparse
import os
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))

import peers  # noqa: E402
import pg_server  # noqa: E402

JOBS = {
    "two-columns": ("/t/* | %(id = ::id; name = ::name) @| jsonl", "SELECT id, name FROM t ORDER BY id",
                    "COPY t (id, name) TO STDOUT"),
    "one-column": ("/t/*::v @| jsonl", "SELECT v FROM t ORDER BY id", "COPY t (v) TO STDOUT"),
    "filtered": ("/t/*[::v > 500] | %(id = ::id; name = ::name) @| jsonl",
                 "SELECT id, name FROM t WHERE v > 500 ORDER BY id",
                 "COPY (SELECT id, name FROM t WHERE v > 500 ORDER BY id) TO STDOUT"),
}

WORKER = """
import sys, _tolvo
text = _tolvo.open(sys.argv[1], no_graft=True).values(sys.argv[2])[0]
sys.stdout.write(text)
sys.stdout.write("\\n")
"""


def lines(out):
    return out.count("\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rows", type=int, default=1_000_000)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--before", help="the folder of an earlier build's module, timed alongside")
    parser.add_argument("--jobs", help="only these jobs, comma-separated")
    args = parser.parse_args()
    chosen = args.jobs.split(",") if args.jobs else list(JOBS)
    unknown = [job for job in chosen if job not in JOBS]
    if unknown:
        parser.error("unknown jobs: " + ", ".join(unknown))
    if pg_server._binaries() is None:
        sys.exit("PostgreSQL's server programs are not installed (apt-get install postgresql)")
    server = pg_server.Server().start()
    try:
        server.create_database(
            "bench", "CREATE TABLE t (id int PRIMARY KEY, v int, price numeric, name text, kind text, "
                     "x double precision);"
                     "INSERT INTO t SELECT i, (i::bigint * 7919) %% 1000, (i %% 10000) / 100.0, 'name ' || i, "
                     "'kind ' || (i %% 7), i / 7.0 FROM generate_series(1, %d) i; ANALYZE t;" % args.rows)
        server.psql("bench", "CREATE ROLE reader LOGIN PASSWORD 'read-Pw1'; GRANT SELECT ON t TO reader;")
        url = server.url("bench")
        reader_url = "postgresql://reader:read-Pw1@127.0.0.1:%d/bench" % server.port
        os.environ["PGPASSWORD"] = pg_server.PASSWORD
        psql = ["psql", "-X", "-q", "-A", "-t", "-h", "127.0.0.1", "-p", str(server.port), "-U", pg_server.USER,
                "-d", "bench", "-c"]
        reader_psql = ["env", "PGPASSWORD=read-Pw1"] + psql
        reader_psql[reader_psql.index(pg_server.USER)] = "reader"
        print("%d rows, median of %d rounds" % (args.rows, args.rounds))
        for job in chosen:
            query, sql, copy = JOBS[job]
            systems = {"tolvo": [sys.executable, "-c", WORKER, url, query],
                       "reader": [sys.executable, "-c", WORKER, reader_url, query]}
            if args.before:
                systems["before"] = ["env", "PYTHONPATH=" + args.before, sys.executable, "-c", WORKER, url, query]
            systems["psql"] = psql + [sql]
            # The same statement without its ORDER BY: what a user who needs no order runs.
            systems["unordered"] = psql + [sql.replace(" ORDER BY id", "")]
            systems["copy"] = psql + [copy]
            systems["psql-reader"] = reader_psql + [sql]
            counts = {name: lines(peers.measured(argv)[3]) for name, argv in systems.items()}
            assert len(set(counts.values())) == 1, (job, counts)
            figures = {name: [] for name in systems}
            for _ in range(args.rounds):
                for name, argv in systems.items():
                    figures[name].append(peers.measured(argv)[:3])
            med = {name: [statistics.median(f[i] for f in runs) for i in range(3)] for name, runs in figures.items()}
            print("%s (%d lines)" % (job, counts["psql"]))
            for name, (wall, cpu, peak) in med.items():
                print("  %-11s %.3f s (cpu %.3f, %.0f MiB)  %.2fx psql, %.2fx unordered psql"
                      % (name, wall, cpu, peak / 2**20, wall / med["psql"][0], wall / med["unordered"][0]))
    finally:
        server.stop()


if __name__ == "__main__":
    main()
