"""Times one long-lived document over a PostgreSQL table of 200,000 rows answering 1,000 mixed
queries against psql running the same SELECTs as one script, in the same run, as whole processes
(a throwaway server the tests' helper starts on 127.0.0.1).

The queries, drawn by a seeded generator: rows by key (/t/K::v, SELECT v FROM t WHERE id = K),
counts (/t/* @| count), filtered counts (/t/*[::v > N] @| count), sums (/t/*::v @| sum) and
filters (/t/*[::v = N]::id, SELECT id FROM t WHERE v = N).

Two tasks:
  still    nothing writes: the rows a query reads stay the table's current state
  writer   a write before every query (an UPDATE of one row, every fourth time an INSERT too),
           the same writes for both sides: psql runs them inline in its script, and the
           document's process hands each to a psql child on its own connection and waits for it
           to be done before the query, so that every query meets a table changed since the last

The answers of every query are checked equal first; then each system runs three times,
interleaved, and the medians are compared. With --before FOLDER, also the module in that folder
(an earlier build).
Run: PYTHONPATH=build/python /usr/bin/python3 bench/postgres_long_lived.py [--before FOLDER]
It is a benchmark, not a test: it prints the figures and the ratios.
"""
import json
import os
import random
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))

import pg_server  # noqa: E402
from peers import measured, taken_before  # noqa: E402

ROWS = 200_000
QUERIES = 1_000
SETUP = ("CREATE TABLE t (id int PRIMARY KEY, v int, w text);"
         "INSERT INTO t SELECT i, i * 37 %% 1000, 'n' || i %% 5000 FROM generate_series(1, %d) i;"
         "ANALYZE t;" % ROWS)


def plan(writes):
    """The queries (document form, SQL form) and the writes before each (SQL, or None)."""
    rng = random.Random(20270102)
    steps = []
    for i in range(QUERIES):
        kind = rng.choices(["key", "count", "fcount", "sum", "filter"], [40, 15, 15, 15, 15])[0]
        n = rng.randrange(1000)
        if kind == "key":
            k = rng.randrange(1, ROWS + 1)
            query = (f"/t/{k}::v", f"SELECT v FROM t WHERE id = {k};")
        elif kind == "count":
            query = ("/t/* @| count", "SELECT count(*) FROM t;")
        elif kind == "fcount":
            query = (f"/t/*[::v > {n}] @| count", f"SELECT count(*) FROM t WHERE v > {n};")
        elif kind == "sum":
            query = ("/t/*::v @| sum", "SELECT sum(v) FROM t;")
        else:
            query = (f"/t/*[::v = {n}]::id", f"SELECT id FROM t WHERE v = {n};")
        write = None
        if writes:
            write = f"UPDATE t SET v = (v + 1) % 1000 WHERE id = {rng.randrange(1, ROWS + 1)};"
            if i % 4 == 0:
                write += f" INSERT INTO t VALUES ({ROWS + 1 + i}, {n}, 'x{i}');"
        steps.append((query, write))
    return steps


# The document's process: each write handed to a psql child on its own session, which echoes a
# line once the write is done; then the query. One answer a line: the values, sorted.
TOLVO = r"""
import json, subprocess, sys, _tolvo
url, psql, steps = sys.argv[1], json.loads(sys.argv[2]), json.load(open(sys.argv[3]))
writer = None
if any(write for _, write in steps):
    writer = subprocess.Popen(psql, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
doc = _tolvo.open(url, no_graft=True)
out = []
for (query, _), write in steps:
    if write:
        writer.stdin.write(write + "\n\\echo w\n")
        writer.stdin.flush()
        if writer.stdout.readline() != "w\n":
            sys.exit("the writer failed")
    values = doc.values(query)
    out.append(" ".join(sorted("" if v is None else str(v) for v in values)))
if writer:
    writer.stdin.close()
    writer.wait()
print("\n".join(out))
"""


def psql_script(folder, task, steps):
    """The peer's script: each write, then the SELECT and a line that ends its answer."""
    path = os.path.join(folder, task + ".sql")
    with open(path, "w") as f:
        for (_, sql), write in steps:
            if write:
                f.write(write + "\n")
            f.write(sql + "\n\\echo ==\n")
    return path


def peer_answers(text):
    """psql's output, one answer a line as the document's process prints them."""
    answers, cells = [], []
    for line in text.split("\n"):
        if line == "==":
            answers.append(" ".join(sorted(cells)))
            cells = []
        elif line:
            cells.append(line)
    return "\n".join(answers)


def main():
    args = sys.argv[1:]
    before = taken_before(args)
    server = pg_server.Server().start()
    try:
        server.create_database("base", SETUP)
        os.environ["PGPASSWORD"] = pg_server.PASSWORD
        psql = ["psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p", str(server.port),
                "-U", pg_server.USER, "-d", "held"]
        print("postgres: %d mixed queries on one document over %d rows" % (QUERIES, ROWS))
        print("  %-8s %-8s %8s %8s %7s" % ("task", "system", "wall s", "CPU s", "ratio"))
        with tempfile.TemporaryDirectory() as tmp:
            for task, writes in (("still", False), ("writer", True)):
                steps = plan(writes)
                steps_path = os.path.join(tmp, task + ".json")
                with open(steps_path, "w") as f:
                    json.dump(steps, f)
                tolvo = [sys.executable, "-c", TOLVO, server.url("held"), json.dumps(psql), steps_path]
                systems = {"tolvo": tolvo}
                if before:
                    systems["before"] = ["env", "PYTHONPATH=" + before] + tolvo
                systems["psql"] = psql + ["-f", psql_script(tmp, task, steps)]
                walls = {name: [] for name in systems}
                cpus = {name: [] for name in systems}
                for attempt in range(4):
                    answers = {}
                    for name, argv in systems.items():
                        # Every run starts from the same table, which the writes change.
                        server.psql("postgres", "DROP DATABASE IF EXISTS held")
                        server.psql("postgres", "CREATE DATABASE held TEMPLATE base")
                        wall, cpu, _, out = measured(argv)
                        answers[name] = peer_answers(out) if name == "psql" else out.strip()
                        # The first round checks the answers; it is not timed.
                        if attempt:
                            walls[name].append(wall)
                            cpus[name].append(cpu)
                    if len(set(answers.values())) != 1:
                        first = answers["psql"].split("\n")
                        for name, answer in answers.items():
                            for i, (mine, theirs) in enumerate(zip(answer.split("\n"), first)):
                                if mine != theirs:
                                    sys.exit(f"{task}: {name} answers query {i} ({steps[i][0][0]}) with "
                                             f"{mine[:200]!r}, psql with {theirs[:200]!r}")
                        sys.exit(f"{task}: the answers differ in number")
                peer = statistics.median(walls["psql"])
                for name in systems:
                    wall = statistics.median(walls[name])
                    print("  %-8s %-8s %8.3f %8.3f %6.2fx" % (task, name, wall, statistics.median(cpus[name]),
                                                              wall / peer))
    finally:
        server.stop()


if __name__ == "__main__":
    main()
