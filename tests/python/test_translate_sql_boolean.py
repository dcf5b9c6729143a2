"""WHERE clauses of every nesting of NOT, AND, OR, parentheses and IS NULL,
translated with the database they run over, answer the rows sqlite3 answers
over the same file: NULL cells make a comparison neither true nor false, and
no grouping of the source reads back as another construct."""

import random
import sqlite3
import warnings

import pytest

import _tolvo

ROWS = [(1, 1, "x", 0.5), (2, None, "y", 2.5), (3, 3, None, None), (4, 25, "xa", 7.0), (5, 8, "", -1.0),
        (6, None, None, 3.0), (7, 2, "Y", None), (8, 21, "x", 21.0)]

# Conditions over a column of each affinity; some hold NULL in some rows.
ATOMS = ["a > 20", "a > 5", "a < 3", "a = 3", "a <> 8", "a IS NULL", "a IS NOT NULL", "a IN (1, 8)",
         "a IN (2, NULL)", "b = 'x'", "b <> 'y'", "b IS NULL", "b IS NOT NULL", "b LIKE 'x%'", "b IN ('y', 'Y')",
         "c >= 2.5", "c < 1", "c IS NULL", "c = a", "a <= c"]


def random_condition(rng, depth):
    if depth == 0 or rng.random() < 0.25:
        return rng.choice(ATOMS)
    shape = rng.randrange(4)
    if shape == 0:
        return "NOT " + random_condition(rng, depth - 1) if rng.random() < 0.5 else \
            "NOT (" + random_condition(rng, depth - 1) + ")"
    if shape == 1:
        return "(" + random_condition(rng, depth - 1) + ")"
    joiner = " AND " if shape == 2 else " OR "
    return random_condition(rng, depth - 1) + joiner + random_condition(rng, depth - 1)


def conditions():
    rng = random.Random(20270101)
    out = ["(b IS NULL OR a > 20) AND a > 5 OR a < 3", "((NOT (a IS NULL)))", "NOT (NOT (b IS NULL) AND c < 1)",
           "(NOT a > 5 OR b IS NULL) AND (NOT (c IS NULL) OR a IS NULL)", "((a IS NULL OR b IS NULL)) OR c IS NULL"]
    while len(out) < 160:
        condition = random_condition(rng, 4)
        if condition not in out:
            out.append(condition)
    return out


CONDITIONS = conditions()


@pytest.fixture(scope="module")
def tables(tmp_path_factory):
    path = tmp_path_factory.mktemp("sqlbool") / "bool.db"
    db = sqlite3.connect(path)
    db.execute("CREATE TABLE t (k INTEGER PRIMARY KEY, a INTEGER, b TEXT, c REAL)")
    db.executemany("INSERT INTO t VALUES (?, ?, ?, ?)", ROWS)
    db.commit()
    return db, _tolvo.open(str(path))


@pytest.mark.parametrize("condition", CONDITIONS)
def test_where_answers_as_sqlite(tables, condition):
    db, doc = tables
    sql = "SELECT k FROM t WHERE " + condition
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the notes are checked elsewhere
        query = _tolvo.translate(sql, "sql", doc)
    assert "((!" not in query
    expected = sorted(k for (k,) in db.execute(sql))
    assert sorted(item["k"] for item in doc.values(query)) == expected
