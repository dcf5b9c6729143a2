"""A document over a live database answers every query from one moment of each table: another
connection changes a table between two queries of one document, and the second answer is the one a
whole read of the table gives before the change or after it, or the query fails with the error that
names the table. Never cells of two moments in one row, a row gone read as nulls, or a row twice.

Tables of every kind of key on a PostgreSQL server the tests start and in SQLite; for each kind of
change, first queries by second ones (see FULL), each pair on a document of its own."""

import json
import os
import sqlite3

import pytest

import _tolvo
import pg_server

SMALL, BIG = 6, 450  # the big table lacks too many cells to complete them by key

# PostgreSQL key kinds: the column's type and the SQL of row i's key.
PG_KEYS = {
    "int": ("integer", lambda i: str(i)),
    "bigint": ("bigint", lambda i: str(10 ** 12 + i)),
    "float8": ("double precision", lambda i: f"{i}.5"),
    "numeric": ("numeric(8, 2)", lambda i: f"{i}.25"),
    "char4": ("char(4)", lambda i: f"'k{i:02d}'"),
    "text": ("text", lambda i: f"'key {i}'"),
    "ci_text": ("text COLLATE ci", lambda i: f"'Key{i}'"),
    "timestamptz": ("timestamptz", lambda i: f"(timestamptz '2024-01-01 00:00+00' + interval '{i} hours')"),
}
SQLITE_KEYS = {
    "rowid": ("INTEGER PRIMARY KEY", str),
    "keyed": ("TEXT PRIMARY KEY", lambda i: f"'key {i}'"),
    "keyless": ("INTEGER", str),
}
TABLES = ([("postgres", kind, SMALL) for kind in PG_KEYS] + [("postgres", "int", BIG)] +
          [("sqlite", kind, SMALL) for kind in SQLITE_KEYS] + [("sqlite", "rowid", BIG), ("sqlite", "keyless", BIG)])
# Every first query by every second one where a document opens at once; over PostgreSQL, where an
# opening reads the catalogue of each table, that for the integer key alone, and for the others
# each second query after two first ones (every first query after several second ones).
FULL = {("postgres", "int", SMALL)} | {t for t in TABLES if t[0] == "sqlite"}

# Each kind of change another connection makes, each to a table of its own, over the SQL of a row's key.
CHANGES = {
    "update": lambda t, key: f"UPDATE {t} SET qty = qty + 1, name = 'upd' WHERE id = {key(2)};",
    "delete": lambda t, key: f"DELETE FROM {t} WHERE id = {key(3)};",
    "insert": lambda t, key: f"INSERT INTO {t} (id, qty, name, ref) VALUES ({key(900)}, 99, 'new', 1);",
    "null_set": lambda t, key: f"UPDATE {t} SET name = NULL WHERE id = {key(1)};",
    "null_cleared": lambda t, key: f"UPDATE {t} SET name = 'set' WHERE id = {key(5)};",
    "key_changed": lambda t, key: f"UPDATE {t} SET id = {key(907)} WHERE id = {key(1)};",
    "vacuum": lambda t, key: f"DELETE FROM {t} WHERE id = {key(3)}; VACUUM;",
}

# Queries over a table {t}; {k2} and {k3} stand for the names of its second and third rows.
FIRST = [
    "/{t}/*::qty",
    "/{t}/* @| count",
    "/{t}/*[::qty > 40] | %(id = ::id; qty = ::qty)",
    "/{t}/{k2}::name",
    "/u/1<--(/{t}/*::ref) | %(id = ::id)",
    "/{t}/*::qty @| sum",
    "nodes /{t}/*",
]
# First queries after which the error is wrong for some changes: the tables whose change may
# bring it (a table read whole answers as read; the second row alone held meets only the
# change to that row).
MAY_FAIL = {"/{t}/{k2}::name": {"t_update"}, "nodes /{t}/*": set()}
SECOND = [
    "/{t}/* | %(id = ::id; qty = ::qty; name = ::name)",
    "/{t}/*[::name] | %(id = ::id; qty = ::qty)",
    "/{t}/*::qty @| mean",
    "/{t}/* @| count",
    "/{t}/*[::qty > 40]::name",
    "/{t}/* @| sort_by(::qty) | %(id = ::id; name = ::name)",
    "/{t}/* | %(id = ::id; label = ::ref-->::label)",
    "nodes /{t}/*",
    "nodes /{t}/{k2}/*",
    "/{t}/*/*::",
    "/{t}/{k3}::name",
    "nodes /u/1<--(/{t}/*::*)",
    "/{t}/*[::qty > 40] @| count",
]


def changed(table):
    return f"table '{table}' changed since this document first read it; open the source again"


def tables_sql(key_type, key, rows):
    """The table u (three labels) and one table for each change (rows with a key, a count, a name
    that is null in every fifth row, and a reference into u)."""
    values = ", ".join(f"({key(i)}, {(i * 37) % 100}, {'NULL' if i % 5 == 0 else repr('n' + str(i))}, {1 + i % 3})"
                       for i in range(1, rows + 1))
    sql = "CREATE TABLE u (id integer PRIMARY KEY, label text);\nINSERT INTO u VALUES (1, 'L1'), (2, 'L2'), (3, 'L3');\n"
    for change in CHANGES:
        sql += (f"CREATE TABLE t_{change} (id {key_type}, qty integer, name text, ref integer REFERENCES u (id));\n"
                f"INSERT INTO t_{change} VALUES {values};\n")
    return sql


@pytest.fixture(scope="module")
def server():
    s = pg_server.started_server()
    try:
        # One document per pair of queries is open at once, each on a connection of its own; the
        # password is not asked, which saves most of the time a connection takes.
        s.psql("postgres", "ALTER SYSTEM SET max_connections = 300")
        s.halt()
        with open(os.path.join(s.data, "pg_hba.conf"), "w") as f:
            f.write("local all all scram-sha-256\nhost all all 127.0.0.1/32 trust\n")
        s.resume()
        yield s
    finally:
        s.stop()


class Source:
    """A database of one table kind: made afresh, opened, and changed by another connection."""

    def __init__(self, request, tmp_path, backend, kind, rows):
        if backend == "postgres":
            key_type, self.key = PG_KEYS[kind]
            pg = request.getfixturevalue("server")
            name = f"{kind}_{rows}"
            pg.create_database(name, "CREATE COLLATION ci (provider = icu, locale = 'und-u-ks-level2', "
                                     "deterministic = false);\n" + tables_sql(key_type + " PRIMARY KEY", self.key, rows))
            self.target = pg.url(name)
            self.change = lambda sql: pg.psql(name, sql)
        else:
            key_type, self.key = SQLITE_KEYS[kind]
            self.target = str(tmp_path / "live.db")
            with sqlite3.connect(self.target) as con:
                con.executescript(tables_sql(key_type, self.key, rows))
            con.close()

            def change(sql):
                con = sqlite3.connect(self.target)
                try:
                    con.executescript(sql)
                finally:
                    con.close()
            self.change = change

    def open(self):
        return _tolvo.open(self.target, no_graft=True)

    def whole(self):
        """A document whose tables are read whole first, by a query that hands their rows out as nodes."""
        doc = self.open()
        for table in ["u"] + [f"t_{change}" for change in CHANGES]:
            doc.nodes(f"/{table}/*")
        return doc


def answer(doc, query, table, names):
    """The query's answer over the document (nodes for a query marked so), or its error's text."""
    text = query.format(t=table, **names)
    try:
        if text.startswith("nodes "):
            return doc.nodes(text[len("nodes "):])
        return doc.values(text)
    except ValueError as error:
        return ("error", str(error))


@pytest.mark.parametrize("backend, kind, rows", TABLES, ids=[f"{b}-{k}-{n}" for b, k, n in TABLES])
def test_a_second_query_answers_one_moment_of_a_changed_table(request, tmp_path, backend, kind, rows):
    source = Source(request, tmp_path, backend, kind, rows)
    tables = [f"t_{change}" for change in CHANGES]
    before_doc = source.whole()
    listed = before_doc.values("/t_update/*:::name")
    names = {"k2": json.dumps(listed[1]), "k3": json.dumps(listed[2])}
    before = {(t, s): answer(before_doc, q, t, names) for t in tables for s, q in enumerate(SECOND)}
    # Every pair on a document of its own, its first query asked of every table before the changes.
    if (backend, kind, rows) in FULL:
        pairs = [(f, s) for f in range(len(FIRST)) for s in range(len(SECOND))]
    else:
        pairs = [(f, s) for s in range(len(SECOND)) for f in {s % len(FIRST), (s + 3) % len(FIRST)}]
    docs = {}
    for f, s in pairs:
        docs[f, s] = source.open()
        for table in tables:
            answer(docs[f, s], FIRST[f], table, names)
    source.change("\n".join(CHANGES[change](f"t_{change}", source.key) for change in CHANGES))
    after_doc = source.whole()
    after = {(t, s): answer(after_doc, q, t, names) for t in tables for s, q in enumerate(SECOND)}
    wrong = []
    for (f, s), doc in docs.items():
        for table in tables:
            got = answer(doc, SECOND[s], table, names)
            named = isinstance(got, tuple) and got[1].endswith(changed(table))
            refused = named and table not in MAY_FAIL.get(FIRST[f], {table})
            if refused or (got != before[table, s] and got != after[table, s] and not named):
                wrong.append(f"{table}: {FIRST[f]}  then  {SECOND[s]}: {got!r}; before {before[table, s]!r}; "
                             f"after {after[table, s]!r}")
    docs.clear()
    assert not wrong, (f"{len(wrong)} answers of no moment, or refusals where nothing held changed:\n" +
                       "\n".join(wrong[:20]))


def run_script(path, script):
    """Runs the statements on the database as another program does, its connection closed after."""
    con = sqlite3.connect(path)
    try:
        with con:
            con.executescript(script)
    finally:
        con.close()


# A column another program dropped or renamed is no column: the query fails naming it, never
# reading the name as a string in every row.
@pytest.mark.parametrize("alter, query, column", [
    ("ALTER TABLE t DROP COLUMN b", "/t/*::b", "b"),
    ("ALTER TABLE t RENAME COLUMN a TO c", '/t/*[::a = "a"] @| count', "a"),
    ("ALTER TABLE t RENAME COLUMN a TO c", '/t/* | %(a = ::a)', "a"),
])
def test_a_column_gone_since_the_open_fails_the_query(tmp_path, alter, query, column):
    path = str(tmp_path / "altered.db")
    run_script(path, "CREATE TABLE t (id INTEGER PRIMARY KEY, a text, b text);"
                     "INSERT INTO t VALUES (1, 'x', 'y'), (2, 'z', 'w');")
    doc = _tolvo.open(path, no_graft=True)
    run_script(path, alter)
    with pytest.raises(ValueError, match=f"no such column: t\\.{column}"):
        doc.values(query)


# A view written when SQLite took a double-quoted unknown name for a string (as old schemas were)
# still reads as it always has.
def test_an_old_view_with_a_double_quoted_string_reads_as_written(tmp_path):
    path = str(tmp_path / "old.db")
    run_script(path, "CREATE TABLE t (id INTEGER PRIMARY KEY, a text); INSERT INTO t VALUES (1, 'x');"
                     'CREATE VIEW v AS SELECT id, "kept" AS tag FROM t;')
    doc = _tolvo.open(path, no_graft=True)
    assert doc.values("/v/* | %(id = ::id; tag = ::tag)") == [{"id": 1, "tag": "kept"}]
    assert doc.values('/v/*[::tag = "kept"] @| count') == [1]
