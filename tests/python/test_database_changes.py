"""A document over a live database answers every query from one moment of each table: another
connection changes a table between two queries of one document, and the second answer is the one a
whole read of the table gives before the change or after it. Each query reads in a snapshot of its
own, so none is refused for what changed before it began. Never cells of two moments in one row, a
row gone read as nulls, or a row twice; and no refusal at all while other programs write only to
other tables.

Tables of every kind of key on a PostgreSQL server the tests start and in SQLite; for each kind of
change, first queries by second ones (see FULL), each pair on a document of its own. Over
PostgreSQL, also as a role that may only SELECT from the tables: it sees their keys, so it answers
what the owner answers."""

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
          [("postgres-reader", kind, SMALL) for kind in PG_KEYS] + [("postgres-reader", "int", BIG)] +
          [("sqlite", kind, SMALL) for kind in SQLITE_KEYS] + [("sqlite", "rowid", BIG), ("sqlite", "keyless", BIG)])
# Every first query by every second one where a document opens at once; over PostgreSQL, where an
# opening reads the catalogue of each table, that for the integer key alone, and for the others
# each second query after two first ones (every first query after several second ones).
FULL = {("postgres", "int", SMALL), ("postgres-reader", "int", SMALL)} | {t for t in TABLES if t[0] == "sqlite"}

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


READER, READER_PASSWORD = "select_only", "read-Pw1"


def reader_url(pg, database):
    """The URI of the database for the role that may only SELECT, granted it on every table there."""
    pg.psql(database, f"GRANT USAGE ON SCHEMA public TO {READER}; GRANT SELECT ON ALL TABLES IN SCHEMA public TO {READER};")
    return f"postgresql://{READER}:{READER_PASSWORD}@127.0.0.1:{pg.port}/{database}"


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
        # A role that may only read: each database grants it SELECT on its tables (see `reader_url`).
        s.psql("postgres", f"CREATE ROLE {READER} LOGIN PASSWORD '{READER_PASSWORD}'")
        yield s
    finally:
        s.stop()


class Source:
    """A database of one table kind: made afresh, opened (as the role of the backend), and changed by
    another connection. The owner's documents give the answers of the table before and after."""

    def __init__(self, request, tmp_path, backend, kind, rows):
        if backend.startswith("postgres"):
            key_type, self.key = PG_KEYS[kind]
            pg = request.getfixturevalue("server")
            name = f"{kind}_{rows}" + ("_reader" if backend == "postgres-reader" else "")
            pg.create_database(name, "CREATE COLLATION ci (provider = icu, locale = 'und-u-ks-level2', "
                                     "deterministic = false);\n" + tables_sql(key_type + " PRIMARY KEY", self.key, rows))
            self.owner = pg.url(name)
            self.target = reader_url(pg, name) if backend == "postgres-reader" else self.owner
            self.change = lambda sql: pg.psql(name, sql)
        else:
            key_type, self.key = SQLITE_KEYS[kind]
            self.target = str(tmp_path / "live.db")
            with sqlite3.connect(self.target) as con:
                con.executescript(tables_sql(key_type, self.key, rows))
            con.close()
            self.owner = self.target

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
        """An owner's document whose tables are read whole first, by a query that hands their rows out as nodes."""
        doc = _tolvo.open(self.owner, no_graft=True)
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
            # A refusal is wrong too: the second query reads the table as it is when it begins.
            if got not in (before[table, s], after[table, s]):
                wrong.append(f"{table}: {FIRST[f]}  then  {SECOND[s]}: {got!r}; before {before[table, s]!r}; "
                             f"after {after[table, s]!r}")
    docs.clear()
    assert not wrong, (f"{len(wrong)} answers of no moment, or refusals:\n" +
                       "\n".join(wrong[:20]))


def run_script(path, script):
    """Runs the statements on the database as another program does, its connection closed after."""
    con = sqlite3.connect(path)
    try:
        with con:
            con.executescript(script)
    finally:
        con.close()


# A column another program dropped or renamed is no column: the next query reads the table as it
# now is, as a fresh document does, never reading the name as a string in every row.
@pytest.mark.parametrize("alter, query", [
    ("ALTER TABLE t DROP COLUMN b", "/t/*::b"),
    ("ALTER TABLE t RENAME COLUMN a TO c", '/t/*[::a = "a"] @| count'),
    ("ALTER TABLE t RENAME COLUMN a TO c", '/t/* | %(a = ::a; c = ::c)'),
])
def test_a_column_gone_since_the_open_is_met_as_a_fresh_document_meets_it(tmp_path, alter, query):
    path = str(tmp_path / "altered.db")
    run_script(path, "CREATE TABLE t (id INTEGER PRIMARY KEY, a text, b text);"
                     "INSERT INTO t VALUES (1, 'x', 'y'), (2, 'z', 'w');")
    doc = _tolvo.open(path, no_graft=True)
    doc.values("/t/*::a")
    run_script(path, alter)
    assert doc.values(query) == _tolvo.open(path, no_graft=True).values(query)


# A view written when SQLite took a double-quoted unknown name for a string (as old schemas were)
# still reads as it always has.
def test_an_old_view_with_a_double_quoted_string_reads_as_written(tmp_path):
    path = str(tmp_path / "old.db")
    run_script(path, "CREATE TABLE t (id INTEGER PRIMARY KEY, a text); INSERT INTO t VALUES (1, 'x');"
                     'CREATE VIEW v AS SELECT id, "kept" AS tag FROM t;')
    doc = _tolvo.open(path, no_graft=True)
    assert doc.values("/v/* | %(id = ::id; tag = ::tag)") == [{"id": 1, "tag": "kept"}]
    assert doc.values('/v/*[::tag = "kept"] @| count') == [1]


NESTED = "/t/*[::qty > 90] | %(n = ::name; c = (^/t/*[::qty > 40] @| count))"


def small_sql():
    """Table t (ten rows) and table w, which the writer fills."""
    rows = ", ".join(f"({i}, {(i * 37) % 100}, 'n{i}')" for i in range(1, 11))
    return (f"CREATE TABLE t (id integer PRIMARY KEY, qty integer, name text);\nINSERT INTO t VALUES {rows};\n"
            "CREATE TABLE w (id integer PRIMARY KEY, v text);\n")


@pytest.mark.parametrize("backend", ["sqlite", "postgres-same", "postgres-other"])
def test_writes_to_other_tables_refuse_nothing(request, tmp_path, backend):
    """While another program writes one row at a time to another table of the database, or to a
    table of another database of the server, every query of one document answers, each as the first."""
    import subprocess
    import sys
    if backend == "sqlite":
        path = str(tmp_path / "busy.db")
        with sqlite3.connect(path) as con:
            con.execute("PRAGMA journal_mode = wal")
            con.executescript(small_sql())
        con.close()
        target = path
        loop = ("import sqlite3, sys\ncon = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=30)\n"
                "for i in range(1000000):\n    con.execute('INSERT INTO w VALUES (?, ?)', (i, 'x'))\n")
        writer = subprocess.Popen([sys.executable, "-c", loop, path], start_new_session=True)
    else:
        pg = request.getfixturevalue("server")
        name = "busy_" + backend.split("-")[1]
        pg.create_database(name, small_sql())
        written = name if backend == "postgres-same" else name + "_w"
        if written != name:
            pg.create_database(written, small_sql())
        target = pg.url(name)
        env = dict(os.environ, PGPASSWORD=pg_server.PASSWORD)
        # One INSERT a transaction, written to psql as fast as it runs them.
        lines = "for i in range(10 ** 7): print(f\"INSERT INTO w VALUES ({i}, 'x');\")"
        writer = subprocess.Popen(
            ["bash", "-c", f'"{sys.executable}" -c "$0" | psql -X -q -h 127.0.0.1 -p {pg.port} -U {pg_server.USER} '
                           f'-d {written} >/dev/null 2>&1', lines], env=env, start_new_session=True)
    try:
        first = _tolvo.open(target, no_graft=True).values(NESTED)
        assert first and all(r["c"] == first[0]["c"] for r in first)
        # Each query on a fresh document, whose reads all meet the writer; then one document asked
        # again and again.
        errors = []
        kept = _tolvo.open(target, no_graft=True)
        for i in range(150):
            doc = _tolvo.open(target, no_graft=True) if i % 2 == 0 else kept
            query = NESTED if i % 2 == 0 else ["/t/* @| count", "/t/2::name", "/t/*::qty @| sum", NESTED][i % 8 // 2]
            try:
                got = doc.values(query)
            except ValueError as error:
                errors.append(f"{query}: {error}")
                continue
            if query == NESTED and got != first:
                errors.append(f"{query}: {got!r}")
        assert not errors, f"{len(errors)} of 150 refused or changed:\n" + "\n".join(errors[:10])
        assert writer.poll() is None, "the writer stopped before the queries ended"
    finally:
        os.killpg(writer.pid, 9)
        writer.wait()


def small_database(request, tmp_path, backend, name):
    """The tables of small_sql in a new SQLite file or PostgreSQL database called name: the target the
    test's documents open (as the role that may only SELECT for "postgres-reader"), the owner's target,
    and a function that runs statements on it as another program would."""
    if backend == "sqlite":
        target = str(tmp_path / (name + ".db"))
        with sqlite3.connect(target) as con:
            con.executescript(small_sql())
        con.close()
        return target, target, lambda sql: run_script(target, sql)
    pg = request.getfixturevalue("server")
    pg.create_database(name, small_sql())
    owner = pg.url(name)
    return (reader_url(pg, name) if backend == "postgres-reader" else owner), owner, lambda sql: pg.psql(name, sql)


# A query, a change another program makes, then a second query of the same document: each answers,
# as the table was or as it is.
SEQUENCES = [
    ("/t/* @| count", "INSERT INTO t VALUES (900, 99, 'new');", "/t/2::name"),
    ("/t/* @| count", "INSERT INTO t VALUES (900, 99, 'new');", "/t/1::qty"),
    ("/t/2::qty", "UPDATE t SET name = 'renamed' WHERE id = 2;", "/t/* @| count"),
    ("/t/2::qty", "UPDATE t SET name = 'renamed' WHERE id = 2;", "/t/1::qty"),
    ("/t/*::qty", "INSERT INTO t VALUES (900, 99, 'new');", "/t/*::name @| count"),
    ("/t/2::name", "UPDATE t SET qty = 1 WHERE id = 2;", "/t/* @| count"),
]


@pytest.mark.parametrize("backend", ["sqlite", "postgres", "postgres-reader"])
@pytest.mark.parametrize("first, change, second", SEQUENCES)
def test_a_change_nothing_asked_rests_on_is_answered(request, tmp_path, backend, first, change, second):
    target, owner, run = small_database(request, tmp_path, backend,
                                        f"seq_{backend.replace('-', '_')}_{abs(hash((first, change, second)))}")
    before = _tolvo.open(owner, no_graft=True).values(second)
    doc = _tolvo.open(target, no_graft=True)
    doc.values(first)
    run(change)
    after = _tolvo.open(owner, no_graft=True).values(second)
    assert doc.values(second) in (before, after)


# Queries over table t of small_sql: a count, the listing, a column, a keyed row, a filtered count, a sum.
STEADY = ["/t/* @| count", "nodes /t/*", "/t/*::qty", "/t/2::qty", "/t/*[::qty > 40] @| count", "/t/*::qty @| sum"]
# Changes another program makes, each with the statements that undo it.
STEADY_CHANGES = {
    "insert": ("INSERT INTO t VALUES (900, 99, 'new');", "DELETE FROM t WHERE id = 900;"),
    "update": ("UPDATE t SET qty = 1 WHERE id = 2;", "UPDATE t SET qty = 74 WHERE id = 2;"),
    "delete": ("DELETE FROM t WHERE id = 3;", "INSERT INTO t VALUES (3, 11, 'n3');"),
}


@pytest.mark.parametrize("backend", ["sqlite", "postgres", "postgres-reader"])
@pytest.mark.parametrize("change", list(STEADY_CHANGES))
def test_two_queries_with_no_change_between_them_agree(request, tmp_path, backend, change):
    """A query, a change another program makes, then two queries of the same document: each answers
    the table as it was or as it is, and the two answer the same one (a count never says 3 rows
    while the listing after it shows 4)."""
    target, owner, run = small_database(request, tmp_path, backend, f"steady_{backend.replace('-', '_')}_{change}")
    forward, undo = STEADY_CHANGES[change]
    states = [[answer(_tolvo.open(owner, no_graft=True), q, "t", {}) for q in STEADY]]
    run(forward)
    states.append([answer(_tolvo.open(owner, no_graft=True), q, "t", {}) for q in STEADY])
    run(undo)
    assert states[0] != states[1]
    wrong = []
    for first in STEADY:
        docs = {(s, t): _tolvo.open(target, no_graft=True) for s in range(len(STEADY)) for t in range(len(STEADY))}
        for doc in docs.values():
            answer(doc, first, "t", {})
        run(forward)
        for (s, t), doc in docs.items():
            got = (answer(doc, STEADY[s], "t", {}), answer(doc, STEADY[t], "t", {}))
            if not any(got == (state[s], state[t]) for state in states):
                wrong.append(f"{first}; {change}; {STEADY[s]} -> {got[0]!r}; {STEADY[t]} -> {got[1]!r}")
        docs.clear()
        run(undo)
    assert not wrong, f"{len(wrong)} pairs of no one state:\n" + "\n".join(wrong[:20])


def test_a_query_holds_no_lock_once_it_answered(tmp_path):
    """The read transaction of a query ends with it: a writer that does not wait (a database in
    rollback-journal mode, where a reader's lock keeps writers out) writes at once after each query."""
    path = str(tmp_path / "locked.db")
    with sqlite3.connect(path) as con:
        con.executescript(small_sql())
    con.close()
    doc = _tolvo.open(path, no_graft=True)
    for i, query in enumerate(["/t/*::name", "/t/* @| count", NESTED, "/t/3::qty"]):
        assert doc.values(query)
        writer = sqlite3.connect(path, timeout=0)
        try:
            with writer:
                writer.execute("INSERT INTO w VALUES (?, 'x')", (i,))
        finally:
            writer.close()
