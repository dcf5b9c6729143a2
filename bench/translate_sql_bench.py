"""Times a SQL SELECT translated by `translate` (given the database) against the
same question written in Tolvo by hand and against the sqlite3 program, over
one SQLite file of 100,000 orders (or the rows given), as whole processes in
the same run. Each Tolvo process opens the file, translates where it is the
translated system, and runs the query; the answers are checked equal first,
then each system runs three times, interleaved, and the medians are compared.
The goal: the translated query within 2 times the hand-written one (for the
join, the hand-written `<=>`, which answers as the JOIN since a customer's id
is its key).
Run: PYTHONPATH=build/python /usr/bin/python3 bench/translate_sql_bench.py [orders]
It is a benchmark, not a test: it prints the figures and the ratios.
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from peers import compare, measured  # noqa: E402

SQLITE3 = shutil.which("sqlite3")
if SQLITE3 is None:
    sys.exit("the sqlite3 program is not installed (apt-get install sqlite3)")

# (SQL, the hand-written query); each answers one number.
TASKS = {
    "count": ("SELECT COUNT(*) FROM orders WHERE amount > 900", "/orders/*[::amount > 900] @| count"),
    "text": ("SELECT COUNT(*) FROM orders WHERE status = 'paid'", '/orders/*[::status = "paid"] @| count'),
    "sum": ("SELECT SUM(amount) FROM orders WHERE customer = 42", "/orders/*[::customer = 42]::amount @| sum"),
    "rows": ("SELECT id, status FROM orders WHERE amount > 990",
             "/orders/*[::amount > 990] | %(id = ::id; status = ::status) @| count"),
    "join": ("SELECT o.id, c.name FROM orders o JOIN customers c ON o.customer = c.id",
             "/orders/* <=> /customers/*[::id = _::customer] | %(id = ::id; name = $$1::name) @| count"),
}
WORKER = """
import sys, warnings, _tolvo
doc = _tolvo.open(sys.argv[1])
query = sys.argv[2]
if sys.argv[3] == "sql":
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        query = _tolvo.translate(query, "sql", doc)
    if not query.endswith("count") and "%(" in query:
        query += " @| count"
print(doc.values(query)[0])
"""


def make_database(path, orders):
    subprocess.run([SQLITE3, path], check=True, text=True, input=f"""
CREATE TABLE orders (id INTEGER PRIMARY KEY, customer INTEGER, amount INTEGER, status TEXT);
WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r LIMIT {orders})
INSERT INTO orders SELECT i, (i * 7919) % 1000 + 1, (i * 104729) % 1000,
    CASE i % 4 WHEN 0 THEN 'open' WHEN 1 THEN 'paid' WHEN 2 THEN 'shipped' ELSE 'returned' END FROM r;
CREATE TABLE customers (id INTEGER PRIMARY KEY, name TEXT);
WITH RECURSIVE r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r LIMIT {max(orders // 10, 1)})
INSERT INTO customers SELECT i, 'customer ' || i FROM r;
""")


def main():
    orders = int(sys.argv[1]) if len(sys.argv) > 1 else 100_000
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "shop.db")
        make_database(path, orders)
        print("translated SQL: %d orders" % orders)
        print("  %-6s %-10s %8s %8s %9s %9s" % ("task", "system", "wall s", "CPU s", "/sqlite3", "/by hand"))
        for task, (sql, by_hand) in TASKS.items():
            counted = sql.replace("SELECT id, status", "SELECT COUNT(*)").replace("SELECT o.id, c.name", "SELECT COUNT(*)")
            argvs = {
                "sqlite3": [SQLITE3, path, counted + ";"],
                "by hand": [sys.executable, "-c", WORKER, path, by_hand, "tolvo"],
                "translated": [sys.executable, "-c", WORKER, path, sql, "sql"],
            }
            answer = measured(argvs["sqlite3"])[3].strip()
            figures = compare({name: (argv, str.strip) for name, argv in argvs.items()}, task, path, 3)
            peer, hand = figures["sqlite3"][0], figures["by hand"][0]
            for name, (wall, cpu, _) in figures.items():
                print("  %-6s %-10s %8.3f %8.3f %8.2fx %8.2fx" % (task, name, wall, cpu, wall / peer, wall / hand))
            print("  %-6s answer %s" % ("", answer))


if __name__ == "__main__":
    main()
