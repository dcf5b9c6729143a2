"""A comparison of a column with a number is translated as SQLite orders the
two (NULL holding for nothing, every text and blob above every number), in
one condition that SQLite may apply and count itself. The translation is
made once, while the columns hold only numbers, and the same text is run
again on the same document after other rows bring texts and blobs into the
columns: both times it answers as sqlite3 does, and as the engine's own
test of every row does (the condition put after a bracket the source is not
asked to apply)."""

import itertools
import sqlite3
import warnings

import pytest

import _tolvo

NUMBERS = [None, 0, 1, -3, 5, 2.0, 0.5, 10, 900, 901, 1e3, -0.5, 7, 1, 2**53 + 1, -(2**53) - 1, 2.5e15]
# What SQLite orders after every number, and texts the engine would read as a number.
NOT_NUMBERS = ["abc", "0x10", "1,000", "", " 1e2x", b"\x01", "\u00e9t\u00e9"]
BEYOND_DOUBLES = "9007199254740993"
COLUMNS = ["i", "r", "n", "u"]  # INTEGER, REAL, NUMERIC, no declared type
LITERALS = ["1", "5", "0.5", "-3", "900", "1000.0", "'5'", "' 7 '", "'1e2'", BEYOND_DOUBLES, "-0.0"]
OPS = ["=", "!=", "<", "<=", ">", ">="]

# The engine compares an integer with a real as two doubles, SQLite exactly: beyond 2**53 the two
# part, on every road alike (the REAL column holds 2**53 + 1 as 2**53).
ROUNDED = pytest.mark.xfail(strict=True, reason="an integer beyond 2**53 beside a real compares as a double")
COMPARISONS = [
    pytest.param(sql, marks=ROUNDED) if c == "r" and lit == BEYOND_DOUBLES and op in ("=", "!=", "<", ">=") else sql
    for c, op, lit in itertools.product(COLUMNS, OPS, LITERALS)
    for sql in [f"SELECT k FROM m WHERE {c} {op} {lit}"]
]
NEGATED = [f"SELECT k FROM m WHERE NOT {c} {op} 5" for c, op in itertools.product(COLUMNS, OPS)]
COUNTS = [f"SELECT COUNT(*) FROM m WHERE {c} {op} {lit}"
          for c, op, lit in itertools.product(["i", "u"], OPS, ["5", "0.5", "-3"])]
OTHERS = [
    "SELECT SUM(r) FROM m WHERE n >= 1",
    "SELECT k, r FROM m WHERE i < 7",
    "SELECT k FROM m WHERE NOT (i > 5) OR r = 0.5",
    "SELECT k FROM m WHERE i > 0 AND n < 900 AND r != 2",
    "SELECT k FROM m WHERE NOT (i > 0 AND u <= 7)",
    "SELECT k FROM m WHERE i IN (1, 5) AND r > 0",
    "SELECT k FROM m WHERE u > 1 ORDER BY k DESC LIMIT 4",
    "SELECT MAX(k) FROM m WHERE r <= 900",
    "SELECT m.k, o.k FROM m JOIN o ON m.i = o.i WHERE o.n > 1",
    "SELECT m.k, o.k FROM m JOIN o ON m.k = o.k WHERE m.u != 5",
]


@pytest.fixture
def tables(tmp_path):
    path = tmp_path / "order.db"
    db = sqlite3.connect(path)
    db.executescript("""
        CREATE TABLE m (k INTEGER PRIMARY KEY, i INTEGER, r REAL, n NUMERIC, u);
        CREATE TABLE o (k INTEGER PRIMARY KEY, i INTEGER, n NUMERIC);
    """)
    db.executemany("INSERT INTO m (i, r, n, u) VALUES (?, ?, ?, ?)", [(v, v, v, v) for v in NUMBERS])
    db.executemany("INSERT INTO o (i, n) VALUES (?, ?)", [(v, v) for v in NUMBERS[::2]])
    db.commit()
    yield db, _tolvo.open(str(path))
    db.close()


def translated(sql, doc):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the notes are checked elsewhere
        return _tolvo.translate(sql, "sql", doc)


def walked(query):
    # A first bracket the source is not asked to apply leaves every row's test to the engine.
    head, bracket, rest = query.partition("/*[")
    assert bracket, query
    return head + "/*[true][" + rest


def answers(doc, query):
    got = [tuple(item.values()) if isinstance(item, dict) else item for item in doc.values(query)]
    return sorted((row[0] if isinstance(row, tuple) and len(row) == 1 else row for row in got), key=repr)


def expected(db, sql):
    return sorted((row[0] if len(row) == 1 else tuple(row) for row in db.execute(sql).fetchall()), key=repr)


@pytest.mark.parametrize("sql", COMPARISONS + NEGATED + COUNTS + OTHERS)
def test_one_translation_answers_as_sqlite_before_and_after_texts_arrive(tables, sql):
    db, doc = tables
    query = translated(sql, doc)
    for moment in ("numbers", "texts"):
        if moment == "texts":
            for value in NOT_NUMBERS:
                db.execute("INSERT INTO m (i, r, n, u) VALUES (?, ?, ?, ?)", (value,) * 4)
                db.execute("INSERT INTO o (i, n) VALUES (?, ?)", (value,) * 2)
            db.commit()
        want = expected(db, sql)
        assert answers(doc, query) == want, (moment, query)
        assert answers(doc, walked(query)) == want, (moment, query)


@pytest.mark.parametrize("sql, condition", [
    ("SELECT COUNT(*) FROM m WHERE i > 900", '( (::i | json) == (/^"/) ? true : (::i > 900))'),
    ("SELECT COUNT(*) FROM m WHERE r <= 0.5", '( (::r | json) == (/^"/) ? false : (::r <= 0.5))'),
    ("SELECT COUNT(*) FROM m WHERE NOT n = 5", '::n != null && ( (::n | json) == (/^"/) ? true : (::n != 5))'),
])
def test_the_comparison_is_the_one_condition_of_its_step(tables, sql, condition):
    _, doc = tables
    assert translated(sql, doc) == f"/m/*[{condition}] @| count"


# The same condition read from a source that holds its rows (a whole read first) judges each
# row there, as SQLite's order asks, before and after a text arrives.
@pytest.mark.parametrize("op", OPS)
def test_rows_held_are_judged_in_the_same_order(tables, op):
    db, doc = tables
    query = translated(f"SELECT k FROM m WHERE u {op} 5", doc)
    for moment in ("numbers", "texts"):
        if moment == "texts":
            db.executemany("INSERT INTO m (u) VALUES (?)", [(v,) for v in NOT_NUMBERS])
            db.commit()
        doc.values("/m/* @| count")
        assert answers(doc, query) == expected(db, f"SELECT k FROM m WHERE u {op} 5"), moment


TEXT_TEST = '( (::u | json) == (/^"/))'


# Conditions near the translated form that do not keep SQL's order: each is the engine's to
# judge row by row, and answers the same whether or not the source is asked first.
@pytest.mark.parametrize("condition", [
    f"({TEXT_TEST} ? false : (::u > 5))",
    f"({TEXT_TEST} ? true : (::u < 5))",
    f"({TEXT_TEST} ? true : (::u != 5))",
    f"::i != null && ({TEXT_TEST} ? true : (::u != 5))",
    f"({TEXT_TEST} ? true : (::i > 5))",
    f"({TEXT_TEST} ? true : (::u > \"5\"))",
    f"( (::u | json) == (/^x/) ? true : (::u > 5))",
    f"( (::i | json) == (/^\"/) ? true : (::u > 5))",
    f"({TEXT_TEST} ? 1 : (::u > 5))",
    f"({TEXT_TEST} ? true : (::u >= 5)) && ::i < 900",
])
def test_other_conditions_are_judged_as_written(tables, condition):
    db, doc = tables
    # Rows whose two columns differ in kind tell a test of the one from a test of the other.
    db.executemany("INSERT INTO m (i, u) VALUES (?, ?)", [(v, v) for v in NOT_NUMBERS] + [(1, None), (1, "abc"), ("abc", 7)])
    db.commit()
    asked = f"/m/*[{condition}] | ::k"
    assert doc.values(asked) == doc.values(f"/m/*[true][{condition}] | ::k"), asked
