"""SQL translated with the database it runs over answers as SQLite by each
column's declared type: a literal takes the column's affinity, every number
sorts before every text, and a missing table or column fails in SQLite's
words. Every expected answer is Python's sqlite3 over the same file."""

import itertools
import json
import sqlite3
import warnings

import pytest

import _tolvo

# One value of each kind SQLite tells apart, stored in a column of each affinity.
VALUES = [None, 5, 0.5, -3, 2.0, 10, "", "0x10", "abc", "ABC", "10", " 7 ", "1e2", "5", "05", "-1", "x5", "8.0",
          "inf", "Infinity", "nan", "1,000", "2010-01-01", "true", " ", "1."]
COLUMNS = ["i", "r", "t", "n", "u"]  # INTEGER, REAL, TEXT, NUMERIC, no type
LITERALS = ["1", "5", "0.5", "-3", "10", "8", "1000", "1000.0", "'5'", "'05'", "'10'", "'abc'", "''", "' 7 '", "'a'", "'1e2'", "'8.0'",
            "NULL"]
OPS = ["=", "!=", "<", "<=", ">", ">="]


@pytest.fixture(scope="module")
def mixed(tmp_path_factory):
    path = tmp_path_factory.mktemp("sqltypes") / "mixed.db"
    db = sqlite3.connect(path)
    db.executescript("""
        CREATE TABLE m (k INTEGER PRIMARY KEY, i INTEGER, r REAL, t TEXT, n NUMERIC, u);
        CREATE TABLE t (k INTEGER PRIMARY KEY, x REAL);
        INSERT INTO t VALUES (1, ''), (2, '0x10'), (3, 5), (4, 'abc'), (5, 0.5);
        CREATE TABLE Kinds (Id INTEGER PRIMARY KEY, Label VARCHAR(10), Amount DOUBLE, Code BLOB, Score DECIMAL(5,2));
        INSERT INTO Kinds VALUES (1, 7, '7', 7, '7'), (2, 'seven', 'x', '7', 'x'), (3, NULL, 7.5, 'a', 7.5);
    """)
    db.executemany("INSERT INTO m (i, r, t, n, u) VALUES (?, ?, ?, ?, ?)", [(v,) * 5 for v in VALUES])
    db.commit()
    return db, _tolvo.open(str(path))


def translated(sql, doc):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the notes are checked elsewhere
        return _tolvo.translate(sql, "sql", doc)


def same_rows(mixed, sql, ordered=False):
    db, doc = mixed
    expected = [row[0] if len(row) == 1 else list(row) for row in db.execute(sql).fetchall()]
    got = [list(item.values()) if isinstance(item, dict) else item for item in doc.values(translated(sql, doc))]
    got = [item[0] if isinstance(item, list) and len(item) == 1 else item for item in got]
    if not ordered:
        got, expected = sorted(got, key=repr), sorted(expected, key=repr)
    assert got == expected, sql


WHERES = [f"SELECT k FROM m WHERE {c} {op} {lit}" for c, op, lit in itertools.product(COLUMNS, OPS, LITERALS)]


@pytest.mark.parametrize("sql", WHERES)
def test_one_comparison_answers_as_sqlite(mixed, sql):
    same_rows(mixed, sql)


OTHERS = [
    # The table: every number sorts below every text in a REAL column.
    "SELECT k FROM t WHERE x > 1", "SELECT k FROM t WHERE x < 1", "SELECT k FROM t WHERE x = '5'",
    "SELECT k FROM t WHERE x >= 'a'",
    *[f"SELECT k FROM m WHERE {c} IN (5, '05', 'abc', NULL)" for c in COLUMNS],
    *[f"SELECT k FROM m WHERE {c} NOT IN (5, '10')" for c in COLUMNS],
    *[f"SELECT k FROM m WHERE {c} BETWEEN 1 AND '5'" for c in COLUMNS],
    *[f"SELECT k FROM m WHERE NOT {c} > 5" for c in COLUMNS],
    *[f"SELECT k FROM m WHERE {c} > 0 AND {c} < 'b'" for c in COLUMNS],
    # Declared types name their affinity by the words they hold.
    *[f"SELECT Id FROM Kinds WHERE {c} {op} {lit}" for c in ["Label", "Amount", "Code", "Score"]
      for op in ["=", ">"] for lit in ["7", "'7'", "'x'"]],
    # Names in any ASCII case resolve to the table's own.
    "SELECT ID, label FROM KINDS WHERE AMOUNT > 1",
]


@pytest.mark.parametrize("sql", OTHERS)
def test_other_conditions_answer_as_sqlite(mixed, sql):
    same_rows(mixed, sql)


@pytest.mark.parametrize("sql", [f"SELECT k, {c} FROM m ORDER BY {c}{d}" for c in COLUMNS for d in ["", " DESC"]])
def test_order_answers_as_sqlite(mixed, sql):
    # Ties keep no order SQLite promises: compare the column's values in order.
    db, doc = mixed
    expected = [row[1] for row in db.execute(sql).fetchall()]
    got = [item.get(sql.split()[2]) for item in doc.values(translated(sql, doc))]
    assert got == expected


@pytest.mark.parametrize("order", ["", " DESC"])
def test_star_with_order_gives_the_rows(mixed, order):
    db, doc = mixed
    sql = f"SELECT * FROM t ORDER BY k{order}"
    got = [json.loads(text) for text in doc.values(translated(sql, doc) + " | json")]
    assert [(row["k"], row.get("x")) for row in got] == db.execute(sql).fetchall()


@pytest.mark.parametrize("sql", [
    "SELECT k FROM missing",
    "SELECT k FROM t WHERE y > 1",
    "SELECT nope FROM t",
    "SELECT k FROM t ORDER BY c DESC",
    "SELECT COUNT(z) FROM t",
    "SELECT t.k FROM t JOIN m ON t.k = m.absent",
    "SELECT t.k FROM t JOIN missing ON t.k = missing.k",
])
def test_a_missing_name_fails_as_sqlite(mixed, sql):
    db, doc = mixed
    with pytest.raises(sqlite3.OperationalError) as sqlite_error:
        db.execute(sql)
    with pytest.raises(ValueError) as refused:
        translated(sql, doc)
    assert str(refused.value) == str(sqlite_error.value)


def test_without_the_database_a_comparison_the_declared_type_decides_fails_when_run(mixed):
    db, doc = mixed
    # A number cell beside a number, a text cell beside a text: the same in every column.
    assert doc.values(translated("SELECT k FROM t WHERE k < 3", None)) == [{"k": 1}, {"k": 2}]
    assert doc.values(translated("SELECT k FROM t WHERE x = 'abc'", None)) == [{"k": 4}]
    # A text cell beside a number: SQLite's answer hangs on the type the query does not see.
    with pytest.raises(ValueError, match="declared type"):
        doc.values(translated("SELECT k FROM t WHERE x > 1", None))


def test_doc_is_for_sql_alone(mixed):
    with pytest.raises(ValueError, match="SQL only"):
        _tolvo.translate(".a", "jq", mixed[1])


def nested_where(levels):
    condition = "k = 3"
    for level in range(levels):
        condition = f"(k > {level % 5} {'OR' if level % 2 else 'AND'} {condition})"
    return "SELECT k FROM m WHERE " + condition


def test_a_nested_where_answers_as_sqlite(mixed):
    same_rows(mixed, nested_where(10))
    same_rows(mixed, "SELECT k FROM m WHERE " + " AND ".join(f"k != {n}" for n in range(60)))


def test_a_where_too_deep_for_the_query_is_refused_when_translated(mixed):
    # Refused by name when translated, rather than a query that fails when run.
    with pytest.raises(ValueError, match=r"^unsupported SQL construct at offset 22: a WHERE nested too deep"):
        translated(nested_where(18), mixed[1])


@pytest.mark.parametrize("sql,message", [
    ("SELECT (k) FROM m", "unsupported SQL construct at offset 7: a parenthesised expression in the select list (name columns)"),
    ("SELECT -k FROM m", "unsupported SQL construct at offset 7: a unary minus in the select list (arithmetic; name columns)"),
    ("SELECT k, +i FROM m", "unsupported SQL construct at offset 10: a unary plus in the select list (arithmetic; name columns)"),
    ("SELECT rowid FROM m", "unsupported SQL construct at offset 7: the rowid column rowid"),
])
def test_select_items_sqlite_reads_are_refused_by_name(mixed, sql, message):
    mixed[0].execute(sql).fetchall()
    with pytest.raises(ValueError) as refused:
        translated(sql, mixed[1])
    assert str(refused.value) == message
