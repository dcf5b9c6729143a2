"""Times 1,000 small queries on one long-lived document over a table of
10,000 rows against a client running the same 1,000 SELECTs on one
connection, in the same run, as whole processes: over SQLite against
Python's sqlite3 module, and over PostgreSQL (a throwaway server the tests'
helper starts on 127.0.0.1) against psql given the SELECTs as a script.

The tasks, each 1,000 queries of one row's cell (/t/K::qty, or
SELECT qty FROM t WHERE id = K):
  new      keys 1 to 1,000, each read by key
  held     keys 1 to 10 over and over: 10 reads, then rows held
  listed   keys 1 to 1,000 after `nodes("/t/*")` listed the table
Each query of the document first asks whether the database was written
since its rows were read; nothing writes here, so this measures what asking
costs. With --before FOLDER, also the module in that folder (an earlier
build). The answers (the sum of the cells) are checked equal first; then
every system runs three times, interleaved, and the medians are compared.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/live_document_bench.py [--before FOLDER] [--postgres]
It is a benchmark, not a test: it prints the figures and the ratios.
"""
import os
import sqlite3
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tests", "python"))

import pg_server  # noqa: E402
from peers import measured, taken_before  # noqa: E402

ROWS = 10_000
TASKS = {
    "new": "keys = [k + 1 for k in range(1000)]",
    "held": "keys = [k % 10 + 1 for k in range(1000)]",
    "listed": "keys = [k + 1 for k in range(1000)]; listed = True",
}
TOLVO = """
import sys, _tolvo
listed = False
{keys}
doc = _tolvo.open(sys.argv[1], no_graft=True)
if listed:
    doc.nodes("/t/*")
print(sum(doc.values(f"/t/{{k}}::qty")[0] for k in keys))
"""
PEER = """
import sqlite3, sys
listed = False
{keys}
con = sqlite3.connect(sys.argv[1])
if listed:
    con.execute("SELECT * FROM t").fetchall()
print(sum(con.execute("SELECT qty FROM t WHERE id = ?", (k,)).fetchone()[0] for k in keys))
"""


def psql_script(folder, task, keys):
    """The peer's statements over PostgreSQL, one a line, in a file psql runs."""
    scope = {}
    exec(keys, scope)
    path = os.path.join(folder, task + ".sql")
    with open(path, "w") as f:
        if scope.get("listed"):
            f.write("\\o /dev/null\nSELECT * FROM t;\n\\o\n")
        f.writelines(f"SELECT qty FROM t WHERE id = {k};\n" for k in scope["keys"])
    return path


def run(label, target, peer_of, before):
    print("%s: 1,000 queries on one document over %d rows" % (label, ROWS))
    print("  %-8s %-8s %8s %8s %7s" % ("task", "system", "wall s", "CPU s", "ratio"))
    for task, keys in TASKS.items():
        systems = {"tolvo": [sys.executable, "-c", TOLVO.format(keys=keys), target]}
        if before:
            systems["before"] = ["env", "PYTHONPATH=" + before, sys.executable, "-c", TOLVO.format(keys=keys), target]
        systems["peer"] = peer_of(task, keys)
        answers = {name: measured(argv)[3] for name, argv in systems.items()}
        # psql prints one cell a line: the peer's answer is their sum.
        answers["peer"] = str(sum(int(line) for line in answers["peer"].split()))
        answers = {name: answer.strip() for name, answer in answers.items()}
        if len(set(answers.values())) != 1:
            sys.exit(f"{task}: the answers differ: {answers}")
        walls = {name: [] for name in systems}
        cpus = {name: [] for name in systems}
        for _ in range(3):
            for name, argv in systems.items():
                wall, cpu, _, _ = measured(argv)
                walls[name].append(wall)
                cpus[name].append(cpu)
        peer = statistics.median(walls["peer"])
        for name in systems:
            wall = statistics.median(walls[name])
            print("  %-8s %-8s %8.3f %8.3f %6.2fx" % (task, name, wall, statistics.median(cpus[name]), wall / peer))


def main():
    args = sys.argv[1:]
    before = taken_before(args)
    postgres = "--postgres" in args
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "live.db")
        con = sqlite3.connect(path)
        con.execute("CREATE TABLE t (id INTEGER PRIMARY KEY, qty INTEGER, name TEXT)")
        con.executemany("INSERT INTO t VALUES (?, ?, ?)", ((i, (i * 37) % 100, f"n{i}") for i in range(1, ROWS + 1)))
        con.commit()
        con.close()
        run("sqlite", path, lambda task, keys: [sys.executable, "-c", PEER.format(keys=keys), path], before)
        if not postgres:
            return
        server = pg_server.Server().start()
        try:
            server.create_database("live", "CREATE TABLE t (id int PRIMARY KEY, qty int, name text);"
                                           "INSERT INTO t SELECT i, i * 37 %% 100, 'n' || i "
                                           "FROM generate_series(1, %d) i;" % ROWS)
            os.environ["PGPASSWORD"] = pg_server.PASSWORD
            psql = ["psql", "-X", "-q", "-A", "-t", "-h", "127.0.0.1", "-p", str(server.port), "-U", pg_server.USER,
                    "-d", "live", "-f"]
            run("postgres", server.url("live"), lambda task, keys: psql + [psql_script(tmp, task, keys)], before)
        finally:
            server.stop()


if __name__ == "__main__":
    main()
