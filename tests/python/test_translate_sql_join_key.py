"""A JOIN on a joined table's INTEGER PRIMARY KEY (the rowid itself) finds each
FROM row's one match by key and answers the pairs sqlite3 answers: every kind
of FROM cell in columns of each declared type, NULL, a value no row has, and
data changed after the translation was made. A key that is not the rowid
keeps the road that finds every match."""

import sqlite3
import warnings

import pytest

import _tolvo

# The FROM cells: numbers, texts SQLite reads as numbers and texts it does not.
CELLS = [7, 7.0, 7.5, 0, -0.0, 99, " 7", "07", "7.0", "7.", "1e1", "+7", ".7e1", "0x10", "16abc", b"7", None,
         "7\n", "\t7 ", "\v7", "7\v", "\u20287", "-0", "7.0000000000000001", "1,000", "1000", "seven", "", "99"]
FROM_COLUMNS = ["i", "r", "n", "t", "u", "b"]

SCHEMA = """
CREATE TABLE c (id INTEGER PRIMARY KEY, name TEXT);
CREATE TABLE o (oid INTEGER PRIMARY KEY, i INTEGER, r REAL, n NUMERIC, t TEXT, u, b BLOB);
CREATE TABLE ck (id INT PRIMARY KEY, name TEXT);
CREATE TABLE cw (id INTEGER PRIMARY KEY, name TEXT) WITHOUT ROWID;
CREATE TABLE cd (id INTEGER PRIMARY KEY DESC, name TEXT);
CREATE TABLE cc (id INTEGER, k INTEGER, name TEXT, PRIMARY KEY (id, k));
"""
CUSTOMERS = [(0, "zero"), (7, "seven"), (10, "ten"), (16, None), (1000, "k")]


def build(path):
    db = sqlite3.connect(path)
    db.executescript(SCHEMA)
    db.executemany("INSERT INTO c VALUES (?, ?)", CUSTOMERS)
    for table in ("ck", "cw", "cd"):
        db.executemany(f"INSERT INTO {table} VALUES (?, ?)", CUSTOMERS)
    db.executemany("INSERT INTO cc VALUES (?, ?, ?)", [(i, k, f"{n}{k}") for i, n in CUSTOMERS for k in (1, 2)])
    db.executemany("INSERT INTO o (i, r, n, t, u, b) VALUES (?, ?, ?, ?, ?, ?)", [(v,) * 6 for v in CELLS])
    db.commit()
    return db


@pytest.fixture(scope="module")
def shop(tmp_path_factory):
    path = tmp_path_factory.mktemp("sqljoinkey") / "shop.db"
    db = build(path)
    return db, _tolvo.open(str(path))


def translated(sql, doc):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the notes are checked elsewhere
        return _tolvo.translate(sql, "sql", doc)


def answers(doc, query):
    return [tuple(item.values()) if isinstance(item, dict) else item for item in doc.values(query)]


def check(db, doc, sql, query):
    got = answers(doc, query)
    expected = db.execute(sql).fetchall()
    if "ORDER BY" in sql:
        assert [row[-1] for row in got] == [row[-1] for row in expected]
    assert sorted(got, key=repr) == sorted(expected, key=repr)


SHAPES = [
    "SELECT o.oid, c.name FROM o JOIN c ON o.{col} = c.id",
    "SELECT o.oid, c.id FROM o AS o JOIN c AS c ON c.id = o.{col}",
    "SELECT o.oid FROM o JOIN c ON o.{col} = c.id WHERE c.id < 1000",
    "SELECT o.oid, c.name FROM o JOIN c ON o.{col} = c.id WHERE c.name <> 'ten' AND o.oid > 2",
    "SELECT o.oid, c.name FROM o JOIN c ON o.{col} = c.id WHERE c.name IS NULL OR c.id > 9",
    "SELECT o.oid, c.name FROM o JOIN c ON o.{col} = c.id ORDER BY c.name",
    "SELECT o.oid, c.name AS who FROM o JOIN c ON o.{col} = c.id ORDER BY c.name DESC LIMIT 3",
    "SELECT c.name, COUNT(*) AS n FROM o JOIN c ON o.{col} = c.id GROUP BY c.name",
]


@pytest.mark.parametrize("col", FROM_COLUMNS)
@pytest.mark.parametrize("shape", SHAPES)
def test_rowid_key_join_answers_as_sqlite(shop, col, shape):
    db, doc = shop
    sql = shape.format(col=col)
    query = translated(sql, doc)
    assert "<=>" in query
    check(db, doc, sql, query)


# Keys that name no row apart by its rowid: several rows may match one FROM cell
# (the composite key), or the key column takes its values under its own affinity.
@pytest.mark.parametrize("table", ["ck", "cw", "cd", "cc"])
@pytest.mark.parametrize("col", ["i", "t", "u"])
def test_other_keys_keep_every_match(shop, table, col):
    db, doc = shop
    sql = f"SELECT o.oid, x.name FROM o JOIN {table} x ON o.{col} = x.id"
    query = translated(sql, doc)
    assert "<=>" not in query
    check(db, doc, sql, query)


# The FROM table's own key joined to a column of another: one FROM row meets many.
def test_from_rowid_key_keeps_every_match(shop):
    db, doc = shop
    sql = "SELECT c.name, o.oid FROM c JOIN o ON c.id = o.i"
    query = translated(sql, doc)
    assert "<=>" not in query
    check(db, doc, sql, query)


def test_translation_without_the_database_keeps_every_match(shop):
    db, doc = shop
    sql = "SELECT o.oid, c.name FROM o JOIN c ON o.u = c.id"
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        query = _tolvo.translate(sql, "sql")
    assert "<=>" not in query
    check(db, doc, sql, query)


# The translation holds for the data as it is when it runs, not as it was seen.
@pytest.mark.parametrize("col", FROM_COLUMNS)
def test_data_changed_after_translating(tmp_path, col):
    path = tmp_path / "shop.db"
    db = build(path)
    sql = f"SELECT o.oid, c.name FROM o JOIN c ON o.{col} = c.id"
    query = translated(sql, _tolvo.open(str(path)))
    db.execute("DELETE FROM c WHERE id = 7")
    db.executemany("INSERT INTO c VALUES (?, ?)", [(99, "late"), (-5, "minus")])
    db.executemany("INSERT INTO o (i, r, n, t, u, b) VALUES (?, ?, ?, ?, ?, ?)",
                   [(v,) * 6 for v in [" 16", "-5", "-5.0", "1e3", "99", b"16", "0x63"]])
    db.execute(f"UPDATE o SET {col} = '10 ' WHERE oid = 1")
    db.commit()
    check(db, _tolvo.open(str(path)), sql, query)
