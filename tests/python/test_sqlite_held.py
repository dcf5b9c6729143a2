"""What an SQLite document holds between calls: a read that fails part-way (memory ran out) leaves
it as it was, a change another program makes to the tables is met as a fresh document meets it,
each call reads in a snapshot of its own, and a call nested in another on the same document is
refused by name."""
import json
import sqlite3
import subprocess
import sys

import pytest

import _tolvo
from failure_kit import (each_failed_read_leaves_a_fresh_document, failing_each_allocation, needs_injection,
                          probe_answers)

ROWS = 12


def make_db(path):
    con = sqlite3.connect(path)
    try:
        with con:
            con.executescript(
                "CREATE TABLE u (id INTEGER PRIMARY KEY, label TEXT);"
                "INSERT INTO u VALUES (1, 'L1'), (2, 'L2'), (3, 'L3');"
                "CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER, w INTEGER, name TEXT, ref INTEGER REFERENCES u (id));"
                "CREATE TABLE scratch (id INTEGER PRIMARY KEY, note TEXT);")
            con.executemany("INSERT INTO t VALUES (?, ?, ?, ?, ?)",
                            [(i, i * 10, i * 7 % 5, None if i % 4 == 0 else f"n{i}", 1 + i % 3) for i in range(1, ROWS + 1)])
    finally:
        con.close()


def run_sql(path, sql):
    con = sqlite3.connect(path)
    try:
        with con:
            con.executescript(sql)
    finally:
        con.close()





def writes_at_once(path):
    """Whether another connection that does not wait can write: no read lock is left behind."""
    con = sqlite3.connect(path, timeout=0)
    try:
        with con:
            con.execute("INSERT INTO scratch (note) VALUES ('w')")
        return True
    except sqlite3.OperationalError:
        return False
    finally:
        con.close()


PROBES = [
    "/t/*::w",
    "/t/*::w @| sum",
    "/t/*::v @| sum",
    "/t/* @| count",
    "/t/5::name",
    '/t/*[::name = "n3"]::v',
    "/t/*[::w > 2] @| count",
    "/t/* | %(id = ::id; label = ::ref-->::label)",
    "/u/2<--(/t/*::ref) @| count",
    "/t/*/*::",
]

# Each read road, with what the document holds before it (a row held by key, rows read in part).
ROADS = [
    ("/t/5::v", "/t/*::v"),
    ("/t/5::v", "/t/*::w"),
    ("/t/*::v @| sum", "/t/*/*::"),
    (None, "/t/5::v"),
    ("/t/5::v", "/t/* @| count"),
    (None, "/t/*::w @| sum"),
    ("/t/*::v", '/t/*[::name = "n3"]::w'),
    ("/t/5::v", "/t/*[::w > 2] @| count"),
    (None, "/t/* | %(id = ::id; label = ::ref-->::label)"),
    ("/t/5::v", "/u/2<--(/t/*::ref) | %(id = ::id; w = ::w)"),
]


@needs_injection
@pytest.mark.parametrize("held, road", ROADS, ids=[f"{h} then {r}" for h, r in ROADS])
def test_a_read_that_runs_out_of_memory_leaves_the_document_as_it_was(tmp_path, held, road):
    path = str(tmp_path / "t.db")
    make_db(path)

    def primed():
        document = _tolvo.open(path, no_graft=True)
        if held:
            document.values(held)
        return document

    def unlocked(n):
        assert writes_at_once(path), f"allocation {n}: the database was left locked"

    each_failed_read_leaves_a_fresh_document(lambda: _tolvo.open(path, no_graft=True), primed, road,
                                             lambda document: probe_answers(document, PROBES), also=unlocked)


CHANGES = [
    "ALTER TABLE t DROP COLUMN name",
    "ALTER TABLE t RENAME COLUMN name TO title",
    "ALTER TABLE t ADD COLUMN extra TEXT DEFAULT 'x'",
    "DROP TABLE t; CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, v REAL);"
    "INSERT INTO t VALUES (1, 'one', 1.5), (5, 'five', 5.5), (9, NULL, 9.5);",
    "DROP TABLE u; CREATE TABLE u (id INTEGER PRIMARY KEY, label TEXT, rank INT);"
    "INSERT INTO u VALUES (2, 'M2', 7);",
    "DROP TABLE scratch",
    "CREATE TABLE late (id INTEGER PRIMARY KEY, n INT); INSERT INTO late VALUES (1, 4);",
]

CHANGE_PROBES = PROBES + [
    "/t/*::name",
    "/t/*::title",
    "/t/*::extra",
    "/t/* | %(id = ::id; title = ::title; name = ::name)",
    '/t/*[::title = "n3"] @| count',
    '/t/*[::name = "n3"] @| count',
    "/t/9/*::",
    "/*/* @| count",
    "/* | %(t = :::name)",
    "/late/*::n",
    "/u/*::rank",
]


@pytest.mark.parametrize("change", CHANGES)
@pytest.mark.parametrize("first", [None, "/t/5::v", "/t/*::v", "/t/*/*::", "/u/*/*::"])
def test_a_change_made_outside_is_answered_as_a_fresh_document_answers(tmp_path, change, first):
    path = str(tmp_path / "t.db")
    make_db(path)
    document = _tolvo.open(path, no_graft=True)
    if first:
        document.values(first)
    run_sql(path, change)
    assert probe_answers(document, CHANGE_PROBES) == probe_answers(_tolvo.open(path, no_graft=True), CHANGE_PROBES)
    # And again once the document holds what the probes read.
    run_sql(path, "INSERT INTO scratch (note) VALUES ('after')" if "DROP TABLE scratch" not in change else "")
    assert probe_answers(document, CHANGE_PROBES) == probe_answers(_tolvo.open(path, no_graft=True), CHANGE_PROBES)


@needs_injection
@pytest.mark.parametrize("road", ["/t/* | %(id = ::id; name = ::name; title = ::title)", "/t/5::title",
                                  "/*::::columns"])
def test_a_query_that_runs_out_of_memory_as_it_meets_a_change_leaves_it_to_the_next(tmp_path, road):
    path = str(tmp_path / "t.db")
    make_db(path)
    document = _tolvo.open(path, no_graft=True)
    document.values("/t/*/*::")
    names = ["name", "title"]

    def change():
        # Every run meets a change: the column renamed, and back.
        run_sql(path, f"ALTER TABLE t RENAME COLUMN {names[0]} TO {names[1]}")
        names.reverse()

    change()

    def after(n, error):
        assert isinstance(error, MemoryError), f"allocation {n}: {error!r}"
        assert probe_answers(document, CHANGE_PROBES) == probe_answers(_tolvo.open(path, no_graft=True),
                                                                       CHANGE_PROBES), f"allocation {n}"
        change()

    assert failing_each_allocation(lambda: document.values(road), after) > 0
    assert probe_answers(document, CHANGE_PROBES) == probe_answers(_tolvo.open(path, no_graft=True), CHANGE_PROBES)


def test_a_keyed_lookup_after_each_write_stays_keyed(tmp_path):
    """Budgets are counted per query: a long-lived document whose table changes before each query
    keeps finding its rows by key, never reading the table whole."""
    path = str(tmp_path / "t.db")
    make_db(path)
    con = sqlite3.connect(path)
    with con:
        con.executemany("INSERT INTO t (id, v) VALUES (?, ?)", [(i, i) for i in range(100, 3100)])
    con.close()
    document = _tolvo.open(path, no_graft=True)
    for i in range(80):
        run_sql(path, f"UPDATE t SET v = {i} WHERE id = 5")
        assert document.values("/t/5::v") == [i]
    assert document.values("/t::::loaded") == [False]
    # The rows earlier queries read by key are let go: the last query's row alone is held.
    assert document.values("/t::::n-loaded") == [1]


def test_the_old_forms_of_changed_rows_are_let_go(tmp_path):
    """A listed table that changes between queries holds its rows as they are now, not every form
    each row ever had."""
    path = str(tmp_path / "t.db")
    make_db(path)
    document = _tolvo.open(path, no_graft=True)
    for i in range(30):
        run_sql(path, f"UPDATE t SET v = v + 1 WHERE id % 2 = {i % 2}")
        assert document.nodes("/t/*") == [f"/t/{k}" for k in range(1, ROWS + 1)]
        assert document.values("/t/*::v") == _tolvo.open(path, no_graft=True).values("/t/*::v")
    assert document.values("/t::::n-loaded") == [ROWS]


NESTED_SCRIPT = r"""
import json, signal, sqlite3, sys, _tolvo
big, other, mode = sys.argv[1], sys.argv[2], sys.argv[3]
same = mode == "same"
d = _tolvo.open(big, no_graft=True)
o = _tolvo.open(other, no_graft=True)
nested = []
def nest(sig, frame):
    if nested:
        return
    if mode == "raise":
        nested.append("raised")
        raise RuntimeError("the handler gave up")
    try:
        if same:
            nested.append(d.values("/big/* @| count"))
        else:
            before = o.values("/o/* @| count")
            con = sqlite3.connect(other, timeout=0)
            with con:
                con.execute("INSERT INTO o VALUES (NULL)")
            con.close()
            nested.append([before, o.values("/o/* @| count")])
    except Exception as e:
        nested.append(type(e).__name__ + ": " + str(e))
signal.signal(signal.SIGALRM, nest)
signal.setitimer(signal.ITIMER_REAL, 0.2)
try:
    outer = d.values("/big/*[::v > 5] | %(v = ::v; w = ::w) @| count")
except Exception as e:
    outer = type(e).__name__ + ": " + str(e)
signal.setitimer(signal.ITIMER_REAL, 0)
writer = sqlite3.connect(big, timeout=0)
with writer:
    writer.execute("INSERT INTO big (v, w) VALUES (1, 'x')")
writer.execute("DELETE FROM big WHERE id = (SELECT max(id) FROM big)")
writer.commit()
writer.close()
print(json.dumps({"nested": nested, "outer": outer, "after": d.values("/big/* @| count"),
                  "again": d.values("/big/*[::v > 5] | %(v = ::v; w = ::w) @| count")}))
"""


@pytest.mark.parametrize("mode", ["same", "other", "raise"])
def test_a_query_made_from_a_signal_handler_during_another(tmp_path, mode):
    """The handler queries the same document (refused by name), another one (in a snapshot of its
    own, ended when it answers), or raises (the query stops with its exception). Either way no
    lock is left behind and the document then answers as a fresh one."""
    big, other = str(tmp_path / "big.db"), str(tmp_path / "other.db")
    con = sqlite3.connect(big)
    with con:
        con.execute("CREATE TABLE big (id INTEGER PRIMARY KEY, v INT, w TEXT)")
        con.executemany("INSERT INTO big (v, w) VALUES (?, ?)", ((i % 97, "w" * (i % 13)) for i in range(600_000)))
    con.close()
    run_sql(other, "CREATE TABLE o (id INTEGER PRIMARY KEY); INSERT INTO o VALUES (1), (2);")
    done = subprocess.run([sys.executable, "-c", NESTED_SCRIPT, big, other, mode],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    got = json.loads(done.stdout)
    passing = sum(1 for i in range(600_000) if i % 97 > 5)
    assert got["after"] == [600_000] and got["again"] == [passing], got
    if mode == "raise":
        assert got["nested"] == ["raised"] and got["outer"] == "RuntimeError: the handler gave up", got
    elif mode == "same":
        refused = "ValueError: refused: sqlite: the database is being read for another query; ask again once it has been"
        assert got["nested"] == [refused], got
        # The outer query fails with it too: the nested one may have changed what it was building.
        assert got["outer"] == refused, got
    else:
        # Its own snapshot, closed when it ended: a writer wrote at once, and the next call saw it.
        assert got["nested"] == [[[2], [3]]], got
        assert got["outer"] == [passing], got


def sqlite_count(path, table):
    con = sqlite3.connect(path)
    try:
        return con.execute(f"SELECT count(*) FROM {table}").fetchone()[0]
    finally:
        con.close()


COUNT_WRITES = [
    "INSERT INTO t (v) VALUES (1), (2), (3)",
    "DELETE FROM t WHERE id % 3 = 0",
    "DELETE FROM t",
    "UPDATE t SET v = v + 1 WHERE id < 4",
    "DROP TABLE t; CREATE TABLE t (id INTEGER PRIMARY KEY, v INTEGER); INSERT INTO t VALUES (1, 1), (40, 2);",
]


@pytest.mark.parametrize("write", COUNT_WRITES)
@pytest.mark.parametrize("held", [None, "/t/5::v", "/t/*::v", "/t/*/*::"])
def test_a_whole_table_count_after_a_write_is_asked_of_sqlite(tmp_path, held, write):
    """Once another connection wrote, the count of a table equals a fresh document's, and it is
    SQLite's own count: the table is not listed to be counted, whatever the document held."""
    path = str(tmp_path / "t.db")
    make_db(path)
    document = _tolvo.open(path, no_graft=True)
    if held:
        document.values(held)
    assert document.values("/t/* @| count") == [ROWS]
    for step in range(2):
        run_sql(path, write if step == 0 else "INSERT INTO t (v) VALUES (99)")
        expected = [sqlite_count(path, "t")]
        assert _tolvo.open(path, no_graft=True).values("/t/* @| count") == expected
        assert document.values("/t/* @| count") == expected, step
        assert document.values("/t::::loaded") == [False], step
    # Rows held by key, then counted in the same query, agree with the count.
    document.values("/t/1::v")
    assert document.values("/t/* @| count") == [sqlite_count(path, "t")]


@pytest.mark.parametrize("key", ["", "id INTEGER PRIMARY KEY, "])
def test_a_whole_table_count_reads_no_row(tmp_path, key):
    """A table one of whose rows cannot be read (its generated cell overflows as it is computed) is
    counted all the same, before and after a write: no row of it is read for the count."""
    path = str(tmp_path / "t.db")
    # SQLite computes a generated cell as a row is written or read: the rows are written before the
    # column is declared, which leaves them as they are on disk.
    run_sql(path, f"CREATE TABLE t ({key}v INTEGER);"
                  "INSERT INTO t (v) VALUES (1), (2), (-9223372036854775807 - 1), (4);"
                  "PRAGMA writable_schema = ON;"
                  f"UPDATE sqlite_schema SET sql = 'CREATE TABLE t ({key}v INTEGER, "
                  "bad INTEGER GENERATED ALWAYS AS (abs(v)) VIRTUAL)' WHERE name = 't';"
                  "PRAGMA writable_schema = OFF;")
    with pytest.raises(ValueError, match="integer overflow"):
        _tolvo.open(path, no_graft=True).values("/t/*/*::")
    document = _tolvo.open(path, no_graft=True)
    assert document.values("/t/* @| count") == [4]
    run_sql(path, "INSERT INTO t (v) VALUES (5)")
    assert document.values("/t/* @| count") == [5]
    assert document.values("/t::::n-loaded") == [0]
