"""A table read for a query that reads only some properties of its rows asks the database for those
columns and the key alone; the answers are those of reading the rows whole, and a cell not asked
is read when a later query (or part of one) asks for it. PostgreSQL (a throwaway server the tests
start) and SQLite hold the same tables."""

import os
import sqlite3

import pytest

import _tolvo
import pg_server
from conftest import build_sqlite

ROWS = 1000


def table_sql(numeric):
    """The tables: t (1000 rows, a key, a reference into u, nulls among its names), u, a table
    without key and one keyed by text. `numeric` is the type of the price column."""
    values = []
    for i in range(1, ROWS + 1):
        name = "NULL" if i % 10 == 0 else f"'name {i}'"
        values.append(f"({i}, {(i * 7919) % 1000}, {(i % 100) / 4.0}, {name}, 'k{i % 3}', {1 + i % 20}, {i / 8.0})")
    labels = ", ".join(f"({i}, 'label {i}')" for i in range(1, 21))
    return (f"CREATE TABLE u (id integer PRIMARY KEY, label text);\n"
            f"INSERT INTO u VALUES {labels};\n"
            f"CREATE TABLE t (id integer PRIMARY KEY, v int, price {numeric}, name text, kind text, "
            f"ref int REFERENCES u (id), x double precision);\n"
            f"INSERT INTO t VALUES {', '.join(values)};\n"
            f"CREATE TABLE loose (a int, b text);\n"
            f"INSERT INTO loose VALUES (1, 'x'), (2, 'y'), (1, NULL);\n"
            f"CREATE TABLE codes (code text PRIMARY KEY, n int, note text);\n"
            f"INSERT INTO codes VALUES ('b', 2, 'two'), ('a', 1, NULL), ('c', 3, 'three');\n")


@pytest.fixture(scope="module")
def server():
    s = pg_server.started_server()
    try:
        s.create_database("cols", table_sql("numeric(8, 2)"))
        # Every statement the server runs goes to its log, where the tests read the columns asked.
        s.psql("postgres", "ALTER DATABASE cols SET log_statement = 'all'")
        # Keys that the server writes shorter than they are, so that a key read back finds no row.
        s.create_database("short_keys", "CREATE TABLE f (k double precision PRIMARY KEY, v int, name text); "
                                        "INSERT INTO f SELECT i / 3.0::float8, i, 'n' || i FROM generate_series(1, 50) i;")
        s.psql("postgres", "ALTER DATABASE short_keys SET extra_float_digits = 0")
        yield s
    finally:
        s.stop()


@pytest.fixture(scope="module")
def sqlite_db(tmp_path_factory):
    path = tmp_path_factory.mktemp("columns") / "cols.db"
    # SQLite alone: a table WITHOUT ROWID whose key has two columns, so that no rowid names its rows.
    pairs = ("CREATE TABLE pairs (a int, b int, c text, d int, PRIMARY KEY (a, b)) WITHOUT ROWID;\n"
             "INSERT INTO pairs VALUES (1, 1, 'x', 5), (1, 2, 'y', 6), (2, 1, 'z', 7);\n")
    return build_sqlite(path, table_sql("real") + pairs)


@pytest.fixture(params=["postgres", "sqlite"])
def target(request):
    """A function that opens a fresh document over the tables, and one that changes them."""
    if request.param == "postgres":
        server = request.getfixturevalue("server")
        return (lambda: _tolvo.open(server.url("cols"), no_graft=True)), (lambda sql: server.psql("cols", sql))
    path = request.getfixturevalue("sqlite_db")
    return (lambda: _tolvo.open(path, no_graft=True)), (lambda sql: build_sqlite(path, sql))


def whole(open_doc):
    """A document whose tables are read whole first, by a query that hands their rows out as nodes."""
    doc = open_doc()
    for table in ("t", "u", "loose", "codes"):
        doc.nodes(f"/{table}/*")
    return doc


QUERIES = [
    "/t/* | %(id = ::id; name = ::name) @| jsonl",
    "/t/*::v @| jsonl",
    "/t/*::name",
    "/t/*[::v > 500] | %(id = ::id; name = ::name)",
    "/t/*[::v > 990][2..3] | %(id = ::id; price = ::price)",
    '/t/*[::kind = "k1"] | %(id = ::id; v = ::v)',
    "/t/*[::v > ::id * 2] | %(id = ::id)",
    "/t/* @| sort_by(::price) | %(id = ::id; p = ::price)",
    "/t/* @| group(::kind) | count | %(kind = $.kind; n = $_)",
    "/t/*[::v < 100]::x @| max",
    "/t/*::price @| sum",
    "/t/* @| count",
    '/t/* | %(id = ::id; s = "${::name}!") @| jsonl',
    "/t/* | %(id = ::id; label = ::ref-->::label)",
    "/loose/* | %(a = ::a; b = ::b)",
    "/codes/* | %(n = ::n)",
]


@pytest.mark.parametrize("query", QUERIES)
def test_a_query_reading_some_columns_answers_as_over_whole_rows(target, query):
    open_doc, _ = target
    assert open_doc().values(query) == whole(open_doc).values(query)


# Rows without a rowid have no name a later read gives them again: the table is read whole.
@pytest.mark.parametrize("query, answer", [
    ("/pairs/*::c", ["x", "y", "z"]),
    ("/pairs/* | %(c = ::c)", [{"c": "x"}, {"c": "y"}, {"c": "z"}]),
    ("/pairs/*[::d > 5]::c", ["y", "z"]),
    ("/pairs/* @| count", [3]),
])
def test_a_table_without_rowid_is_read_whole(sqlite_db, query, answer):
    assert _tolvo.open(sqlite_db, no_graft=True).values(query) == answer


# A row number is no lasting name: SQLite gives a deleted last row's number again and VACUUM
# renumbers the rows of a table without a key. Such rows are read whole, so that a row is never
# completed with the cells of another: the next query answers the table as it is then.
@pytest.mark.parametrize("change, after", [
    ("DELETE FROM k WHERE a = 1; VACUUM;", [(2, "y"), (3, "z")]),
    ("DELETE FROM k WHERE a = 3; INSERT INTO k VALUES (9, 'new');", [(1, "x"), (2, "y"), (9, "new")]),
])
def test_rows_named_by_their_number_alone_are_never_completed_from_other_rows(tmp_path, change, after):
    path = build_sqlite(tmp_path / "k.db", "CREATE TABLE k (a int, b text); "
                        "INSERT INTO k VALUES (1, 'x'), (2, 'y'), (3, 'z');")
    doc = _tolvo.open(path, no_graft=True)
    assert doc.values("/k/*::a") == [1, 2, 3]
    build_sqlite(path, change)
    assert doc.values("/k/* | %(a = ::a; b = ::b)") == [{"a": a, "b": b} for a, b in after]


# JSON Lines of records is each record's JSON on a line of its own.
@pytest.mark.parametrize("record", ["%(id = ::id; name = ::name)", "%(id = ::id; p = ::price; x = ::x; ref = ::ref)"])
def test_json_lines_of_records_are_the_records_json(target, record):
    open_doc, _ = target
    lines = open_doc().values(f"/t/* | {record} @| jsonl")[0]
    assert lines == "\n".join(open_doc().values(f"/t/* | {record} | json"))


# A second query over the same document reads cells the first did not ask for: by key when the
# rows read are few, else by reading the table again; rows, cells, references and counts alike.
@pytest.mark.parametrize("first, then", [
    ("/t/* | %(id = ::id)", "/t/* | %(id = ::id; p = ::price; n = ::name)"),
    ("/t/*[::v > 990] | %(id = ::id)", "/t/*[::v > 990] | %(p = ::price; n = ::name)"),
    ("/t/*[::v > 990] | %(id = ::id)", "/t/*::name"),
    ("/t/*::v @| jsonl", "/t/5::name"),
    ("/t/*::v @| jsonl", "/t/7::ref-->::label"),
    ("/t/*::v @| jsonl", '/t/*[::kind = "k2"] @| count'),
    ("/t/*::v @| jsonl", '/t/*[::name = "name 11"] | %(id = ::id)'),
])
def test_a_later_query_reads_the_cells_the_first_did_not_ask(target, first, then):
    open_doc, _ = target
    doc, plain = open_doc(), whole(open_doc)
    assert doc.values(first) == plain.values(first)
    assert doc.values(then) == plain.values(then)


@pytest.mark.parametrize("first, then", [
    ("/t/*::v @| jsonl", "/t/5/*"),
    ("/t/*::v @| jsonl", "/u/3<--"),
    ("/t/*[::v > 990] | %(id = ::id)", "/t/*[::v > 990]/name"),
])
def test_nodes_of_rows_read_in_part_are_those_of_whole_rows(target, first, then):
    open_doc, _ = target
    doc = open_doc()
    doc.values(first)
    assert doc.nodes(then) == whole(open_doc).nodes(then)


# A cell the first query did not read is read when a later query asks for it, from the table as it
# is then: where a cell held changed too, the rows are read again whole first, and that query
# answers from the table as it is then (never the old v beside the new name).
@pytest.mark.parametrize("change, v", [
    ("UPDATE t SET name = 'changed' WHERE id = 247;", 993),
    ("UPDATE t SET name = 'changed', v = 5 WHERE id = 247;", 5),
])
def test_cells_not_asked_are_read_when_asked(target, change, v):
    open_doc, run = target
    doc = open_doc()
    assert doc.values("/t/*[::v > 990] | %(id = ::id; v = ::v)")[0] == {"id": 247, "v": 993}
    run(change)
    try:
        assert doc.values("/t/247 | %(v = ::v; name = ::name)") == [{"v": v, "name": "changed"}]
    finally:
        run("UPDATE t SET name = 'name 247', v = 993 WHERE id = 247;")


# Rows the read by key does not give back (their key is written otherwise than it is stored, or
# they are gone) are looked for in a whole read, which names them as the first read did.
def test_rows_a_read_by_key_misses_are_completed_from_a_whole_read(server):
    doc = _tolvo.open(server.url("short_keys"), no_graft=True)
    assert doc.values("/f/*[::v > 40]::v") == list(range(41, 51))
    assert doc.values("/f/*[::v > 40]::name") == [f"n{i}" for i in range(41, 51)]


def statements(server, run, table="t"):
    """The statements reading rows of `table` the server logged while `run` ran (a statement that
    asks only the shape of a result, with LIMIT 0, reads none; the statement the log repeats after
    an error is not another)."""
    log = os.path.join(server.dir, "log")
    start = os.path.getsize(log)
    run()
    with open(log, encoding="utf-8", errors="replace") as f:
        f.seek(start)
        return [line.split(": ", 2)[-1] for line in f
                if f' FROM "{table}"' in line and " STATEMENT: " not in line and not line.rstrip().endswith("LIMIT 0")]


# A read that fails at the server after it began (here the statement's time runs out while the
# server sorts the rows, before the first one is sent) fails once: it is not sent again another way.
def test_a_read_that_fails_at_the_server_runs_once(server):
    server.create_database("slow_sort", "CREATE TABLE t (k text PRIMARY KEY, v int); "
                                        "INSERT INTO t SELECT md5(i::text), i FROM generate_series(1, 1000000) i; "
                                        "ANALYZE t;")
    # Every index road is closed, so that the rows in key order come out of a sort of all of them.
    for setting in ("log_statement = 'all'", "enable_indexscan = off", "enable_indexonlyscan = off",
                    "enable_bitmapscan = off", "statement_timeout = '200ms'"):
        server.psql("postgres", f"ALTER DATABASE slow_sort SET {setting}")
    doc = _tolvo.open(server.url("slow_sort"), no_graft=True)
    failures = []

    def read():
        with pytest.raises(ValueError, match="statement timeout") as failed:
            doc.values("/t/*::v")
        failures.append(failed)

    sent = statements(server, read)
    assert failures and len(sent) == 1, sent


@pytest.mark.parametrize("query, asked", [
    ("/t/* | %(id = ::id; name = ::name) @| jsonl", 'SELECT "id", "name" FROM "t" ORDER BY "t"."id"'),
    # Rows handed over as they come need no key of their own.
    ("/t/*::v @| jsonl", 'SELECT "v" FROM "t" ORDER BY "t"."id"'),
    ("/t/* @| group(::kind) | count | %(kind = $.kind; n = $_)", 'SELECT "id", "kind" FROM "t" ORDER BY "t"."id"'),
    ("/t/*[::v > 500] | %(id = ::id; name = ::name)", 'SELECT "id", "v", "name" FROM "t" WHERE '),
    # Rows handed out as nodes are read whole.
    ("/t/*", 'SELECT "id", "v", "price"::text, "name", "kind", "ref", "x" FROM "t" ORDER BY "t"."id"'),
    ("/t/*[::v > 500]", 'SELECT "id", "v", "price"::text, "name", "kind", "ref", "x" FROM "t" WHERE '),
])
def test_the_server_is_asked_the_columns_the_query_reads(server, query, asked):
    doc = _tolvo.open(server.url("cols"), no_graft=True)
    sent = statements(server, lambda: doc.values(query))
    assert any(asked in statement for statement in sent), sent


def test_a_cell_not_asked_is_read_for_every_row_held_in_one_statement(server):
    doc = _tolvo.open(server.url("cols"), no_graft=True)
    assert len(doc.values("/t/*[::v > 990] | %(id = ::id)")) == 9
    sent = statements(server, lambda: doc.values("/t/*[::v > 990] | %(p = ::price)"))
    keyed = [statement for statement in sent if ' WHERE "id" IN (' in statement]
    assert len(keyed) == 1 and '"price"::text' in keyed[0] and keyed[0].count("$") == 9, sent
    # The nine rows are whole now; the others are read with the cells this query asks.
    sent = statements(server, lambda: doc.values("/t/* | %(p = ::price; n = ::name)"))
    assert len(sent) == 1 and 'SELECT "id", "price"::text, "name" FROM "t" ORDER BY' in sent[0], sent
    # Too many rows lack x to ask them by key: the table is read again whole.
    sent = statements(server, lambda: doc.values("/t/* | %(x = ::x)"))
    assert len(sent) == 1 and '"ref", "x" FROM "t" ORDER BY' in sent[0], sent


# Generated columns, computed as stored or as read, are columns like any other on every road.
@pytest.mark.parametrize("query, expected", [
    ("/g/* | %(id = ::id; twice = ::twice; label = ::label)",
     [{"id": 1, "twice": 4, "label": "a!"}, {"id": 2, "twice": 6, "label": "b!"}]),
    ("/g/2::twice", [6]),
    ("/g/* | %(twice = ::twice; label = ::label) @| jsonl", ['{"twice": 4, "label": "a!"}\n{"twice": 6, "label": "b!"}']),
    ("/g/*[::twice > 5]::label", ["b!"]),
])
def test_sqlite_generated_columns_read(tmp_path, query, expected):
    path = str(tmp_path / "generated.db")
    con = sqlite3.connect(path)
    con.executescript("CREATE TABLE g (id INTEGER PRIMARY KEY, v INTEGER, name TEXT, "
                      "twice INTEGER GENERATED ALWAYS AS (v * 2) STORED, label TEXT AS (name || '!'));"
                      "INSERT INTO g (id, v, name) VALUES (1, 2, 'a'), (2, 3, 'b');")
    con.close()
    assert _tolvo.open(path, no_graft=True).values(query) == expected
