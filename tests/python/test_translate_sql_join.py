"""A translated JOIN answers the pairs sqlite3 answers over the same file: every
joined row that matches a FROM row, once per match (duplicates on either side),
none for a NULL key, keys of texts and numbers matched under SQLite's affinity
rules, with WHERE, ORDER BY and GROUP BY after the join."""

import itertools
import sqlite3
import warnings

import pytest

import _tolvo

SCHEMA = """
CREATE TABLE p (id INTEGER PRIMARY KEY, name TEXT, grp INTEGER, code TEXT, u);
CREATE TABLE q (qid INTEGER PRIMARY KEY, pid INTEGER, tag TEXT, code TEXT, n NUMERIC, u);
"""
P = [(1, "ann", 1, "01", 1), (2, "bob", 2, "1", "1"), (3, "cy", 1, "abc", "01"), (4, "dee", None, None, 2.0),
     (5, "eve", 3, "1", None), (6, "fay", 2, "2", "abc"), (7, "gus", 10, " 7 ", 7)]
Q = [(1, 1, "x", "1", 1, 1), (2, 1, "y", "01", "01", "1"), (3, 2, None, "abc", 2, 2), (4, None, "z", None, None, None),
     (5, 9, "w", "2", "2", "01"), (6, 3, "x", "1", 1.0, 1.0), (7, 2, "y", "7", "10", "abc"), (8, 5, "v", " 7 ", 7, 7),
     (9, 1, "x", "3", "abc", 2)]

# (FROM column, joined column): keys of one kind and of two.
KEYS = [("p.id", "q.pid"), ("p.code", "q.code"), ("p.grp", "q.n"), ("p.grp", "q.u"), ("p.u", "q.u"),
        ("p.u", "q.pid"), ("p.code", "q.pid"), ("p.code", "q.n"), ("p.id", "q.code")]
WHERES = ["", " WHERE q.tag <> 'x'", " WHERE p.grp > 1 OR q.tag IS NULL", " WHERE NOT (p.name = 'ann' AND q.tag = 'y')"]


def statements():
    out = []
    for (left, right), where in itertools.product(KEYS, WHERES):
        out.append(f"SELECT p.name, q.tag, q.qid FROM p JOIN q ON {left} = {right}{where}")
    for left, right in KEYS[:5]:
        # The ON columns written the other way round, from the joined table.
        out.append(f"SELECT p.id, q.qid FROM q JOIN p ON {right} = {left}")
        out.append(f"SELECT p.name, q.qid FROM p AS p JOIN q ON {right} = {left} ORDER BY q.qid DESC")
        out.append(f"SELECT p.name, COUNT(*) AS n FROM p JOIN q ON {left} = {right} GROUP BY p.name")
    return out


@pytest.fixture(scope="module")
def tables(tmp_path_factory):
    path = tmp_path_factory.mktemp("sqljoin") / "join.db"
    db = sqlite3.connect(path)
    db.executescript(SCHEMA)
    db.executemany("INSERT INTO p VALUES (?, ?, ?, ?, ?)", P)
    db.executemany("INSERT INTO q VALUES (?, ?, ?, ?, ?, ?)", Q)
    db.commit()
    return db, _tolvo.open(str(path))


@pytest.mark.parametrize("sql", statements())
def test_join_answers_as_sqlite(tables, sql):
    db, doc = tables
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the notes are checked elsewhere
        query = _tolvo.translate(sql, "sql", doc)
    got = [tuple(item.values()) for item in doc.values(query)]
    expected = db.execute(sql).fetchall()
    if "ORDER BY" in sql:
        # Only the ordering column's sequence is fixed; ties may come in any order.
        assert [row[-1] for row in got] == [row[-1] for row in expected]
    assert sorted(got, key=repr) == sorted(expected, key=repr)



# A column of texts beside an untyped one: SQLite compares the untyped one's
# numbers as the texts it writes for them (1.0 as '1.0'), which is refused.
@pytest.mark.parametrize("on", ["p.code = q.u", "q.code = p.u"])
def test_text_beside_untyped_key_is_refused(tables, on):
    db, doc = tables
    sql = f"SELECT p.name, q.tag FROM p JOIN q ON {on}"
    db.execute(sql).fetchall()
    with pytest.raises(ValueError) as refused:
        _tolvo.translate(sql, "sql", doc)
    assert str(refused.value) == (
        f"unsupported SQL construct at offset {sql.index(' JOIN') + 1}: a comparison of a TEXT column with an "
        "untyped one (SQLite compares the untyped one's numbers as it writes them)")
