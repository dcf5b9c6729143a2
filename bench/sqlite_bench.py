"""Times Tolvo over an SQLite database of 2,000,000 orders (or the rows given)
and 100,000 customers against the sqlite3 program on the same file, in the
same run, as whole processes.

The tasks, each a count:
  whole      /orders/*                                 (every row)
  residual   /orders/*[::amount > 900]                 WHERE amount > 900
  int        /orders/*[::customer = 4242]              WHERE customer = 4242
  text       /orders/*[::status = "paid"]              WHERE status = 'paid'
  join       /orders/*[::customer-->::country = "NO"]  JOIN customers ... WHERE country = 'NO'
and, each a stream of lines compared by its count:
  records    /orders/* | %(id = ::id; status = ::status) @| jsonl   SELECT id, status
  one-column /orders/*::amount @| jsonl                            SELECT amount
  filtered   /orders/*[::amount > 900] | %(id = ::id; status = ::status) @| jsonl
Tolvo runs each on a freshly opened document, through the default (grafted)
open and with no_graft=True (with --before FOLDER, also the module in that
folder, an earlier build). The answers are checked equal first; then every
system runs three times, interleaved, and the medians are compared. The goals:
the residual filter within 4 times the sqlite3 program, the equalities within
2 times (the whole table's count too), the join within 3 times, the records within 1.5 times, and Tolvo's
peak memory within 2 times the size of the database file.
Run: PYTHONPATH=build/python /usr/bin/python3 bench/sqlite_bench.py [orders] [--before FOLDER] [--tasks a,b]
(--tasks: only the tasks named, e.g. records,one-column).
It is a benchmark, not a test: it prints the figures and the ratios.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from peers import measured, taken_before  # noqa: E402

SQLITE3 = shutil.which("sqlite3")
if SQLITE3 is None:
    sys.exit("the sqlite3 program is not installed (apt-get install sqlite3)")

CUSTOMERS = 100_000
TASKS = {
    "whole": ("/orders/* @| count", "SELECT count(*) FROM orders;", 2),
    "residual": ("/orders/*[::amount > 900] @| count", "SELECT count(*) FROM orders WHERE amount > 900;", 4),
    "int": ("/orders/*[::customer = 4242] @| count", "SELECT count(*) FROM orders WHERE customer = 4242;", 2),
    "text": ('/orders/*[::status = "paid"] @| count', "SELECT count(*) FROM orders WHERE status = 'paid';", 2),
    "join": ('/orders/*[::customer-->::country = "NO"] @| count',
             "SELECT count(*) FROM orders JOIN customers ON customers.id = orders.customer "
             "WHERE customers.country = 'NO';", 3),
}
# Rows read whole: the number of lines is the answer compared (a line per row).
ROW_TASKS = {
    "records": ("/orders/* | %(id = ::id; status = ::status) @| jsonl", "SELECT id, status FROM orders ORDER BY id;",
                1.5),
    "one-column": ("/orders/*::amount @| jsonl", "SELECT amount FROM orders ORDER BY id;", 2),
    "filtered": ("/orders/*[::amount > 900] | %(id = ::id; status = ::status) @| jsonl",
                 "SELECT id, status FROM orders WHERE amount > 900 ORDER BY id;", 2),
}
WORKER = """
import sys, _tolvo
options = {"no_graft": True} if sys.argv[3] == "plain" else {}
print(_tolvo.open(sys.argv[1], **options).values(sys.argv[2])[0])
"""


def digest(task, output):
    return str(output.count("\n")) if task in ROW_TASKS else output.strip()


def make_database(path, orders):
    subprocess.run([SQLITE3, path], check=True, text=True, input=f"""
CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT, country TEXT);
CREATE TABLE orders (id INTEGER PRIMARY KEY, customer INTEGER REFERENCES customers(id), amount INTEGER,
                     status TEXT);
WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r LIMIT {CUSTOMERS})
INSERT INTO customers SELECT i, 'customer ' || i,
    CASE i % 5 WHEN 0 THEN 'NO' WHEN 1 THEN 'SE' WHEN 2 THEN 'DK' WHEN 3 THEN 'FI' ELSE 'IS' END FROM r;
WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r LIMIT {orders})
INSERT INTO orders SELECT i, (i * 7919) % {CUSTOMERS} + 1, (i * 104729) % 1000,
    CASE i % 4 WHEN 0 THEN 'open' WHEN 1 THEN 'paid' WHEN 2 THEN 'shipped' ELSE 'returned' END FROM r;
ANALYZE;
""")


def main():
    args = sys.argv[1:]
    before = taken_before(args)
    chosen = None
    if "--tasks" in args:
        at = args.index("--tasks")
        chosen = args[at + 1].split(",")
        del args[at:at + 2]
        unknown = [t for t in chosen if t not in TASKS and t not in ROW_TASKS]
        if unknown:
            sys.exit("unknown tasks: %s" % ", ".join(unknown))
    orders = int(args[0]) if args else 2_000_000
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "shop.db")
        make_database(path, orders)
        size = os.path.getsize(path)
        print("sqlite: %d orders, %d customers, a file of %.1f MB" % (orders, CUSTOMERS, size / 1e6))
        print("  %-10s %-8s %8s %8s %7s %6s %9s" % ("task", "system", "wall s", "CPU s", "ratio", "goal", "peak/file"))
        worst_peak = 0
        for task, (query, sql, goal) in {**TASKS, **ROW_TASKS}.items():
            if chosen and task not in chosen:
                continue
            systems = {
                "default": [sys.executable, "-c", WORKER, path, query, "grafted"],
                "no_graft": [sys.executable, "-c", WORKER, path, query, "plain"],
            }
            if before:
                systems["before"] = ["env", "PYTHONPATH=" + before, sys.executable, "-c", WORKER, path, query, "plain"]
            systems["sqlite3"] = [SQLITE3, path, sql]
            answers = {name: digest(task, measured(argv)[3]) for name, argv in systems.items()}
            if len(set(answers.values())) != 1:
                sys.exit(f"{task}: the answers differ: {answers}")
            walls = {name: [] for name in systems}
            cpus = {name: [] for name in systems}
            peaks = {name: 0 for name in systems}
            for _ in range(3):
                for name, argv in systems.items():
                    wall, cpu, peak, _ = measured(argv)
                    walls[name].append(wall)
                    cpus[name].append(cpu)
                    peaks[name] = max(peaks[name], peak)
            peer = statistics.median(walls["sqlite3"])
            for name in systems:
                wall = statistics.median(walls[name])
                shown_goal = "" if name == "sqlite3" else "%gx" % goal
                print("  %-10s %-8s %8.3f %8.3f %6.2fx %6s %8.2fx" % (task, name, wall, statistics.median(cpus[name]),
                                                                    wall / peer, shown_goal, peaks[name] / size))
                if name not in ("sqlite3", "before"):
                    worst_peak = max(worst_peak, peaks[name])
            print("  %-10s answer %s" % ("", answers["sqlite3"]))
        print("  Tolvo's highest peak: %.0f MB, %.2fx the file (goal 2x)" % (worst_peak / 1e6, worst_peak / size))


if __name__ == "__main__":
    main()
