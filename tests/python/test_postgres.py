"""PostgreSQL databases as tables, rows named by key and cells, over a throwaway server the tests start."""

import os
import signal
import subprocess
import threading
import time

import pytest

import _tolvo
import pg_server
from conftest import FIXTURES, build_sqlite
from hostile_kit import child, finish
from test_interrupt_readers import THREADED

SHOP_SQL = (FIXTURES / "relational" / "shop.sql").read_text(encoding="utf-8")

# Beside the shop: what only PostgreSQL has, and what must stay hidden.
EXTRAS_SQL = """
CREATE SCHEMA other;
CREATE TABLE other.users (id int PRIMARY KEY, name text);
INSERT INTO other.users VALUES (42, 'Other');
CREATE TABLE other.secret (v int);
CREATE TABLE visits (id int PRIMARY KEY, who int REFERENCES other.users (id), tag text REFERENCES tags (name));
INSERT INTO visits VALUES (1, 42, 'red');
CREATE VIEW user_names AS SELECT name FROM users;
CREATE TABLE nocols ();
INSERT INTO nocols DEFAULT VALUES;
INSERT INTO nocols DEFAULT VALUES;
CREATE TABLE "we""ird" ("k""ey" text PRIMARY KEY, v int);
INSERT INTO "we""ird" VALUES ('a"b', 1), ('c', 2);
CREATE TABLE kinds (id int PRIMARY KEY, n numeric(6, 2), r real, d double precision, s smallint, b boolean,
                    big bigint, day date, j jsonb, arr int[], c char(3), vc varchar(5));
INSERT INTO kinds VALUES (1, 12.5, 1.1, 2.5, 3, true, 9007199254740993, '2024-02-29', '{"a": 1}', '{1,2}', 'ab', 'xyz'),
                         (2, NULL, NULL, NULL, NULL, false, NULL, NULL, NULL, NULL, NULL, NULL);
CREATE TABLE codes (code text PRIMARY KEY, label text);
INSERT INTO codes VALUES ('42', 'forty-two'), ('O''Brien', 'quoted'), ('7', 'seven');
CREATE TABLE pairs (a int, b int, note text, PRIMARY KEY (a, b));
CREATE TABLE pair_refs (id int PRIMARY KEY, pa int, pb int, FOREIGN KEY (pa, pb) REFERENCES pairs (a, b));
INSERT INTO pairs VALUES (1, 2, 'one-two');
INSERT INTO pair_refs VALUES (10, 1, 2);
CREATE TABLE docs (id int PRIMARY KEY, payload text);
INSERT INTO docs VALUES (1, '{"k": [1, 2]}');
"""


# Cells of every kind a filter meets, in a keyed table, a table without a key, and a table that
# refers to the first.
FILTERS_SQL = """
SET session_replication_role = replica;
CREATE TABLE people (id int PRIMARY KEY, country text, age int, tag varchar(5), pad char(3), big bigint,
                     small smallint, r real);
INSERT INTO people VALUES (1, 'NO', 42, 'abc', 'ab', 9007199254740993, 7, 1), (2, 'no', 41, 'ABC', 'ab ', 42, 42, 42),
    (3, '42', NULL, NULL, NULL, NULL, NULL, NULL), (4, '042', 42, '', 'x', -1, -32768, 1.5), (5, '', 7, 'abc', '', 0, 0, 0),
    (6, NULL, 42, 'NO', 'NO', 42, 42, 42), (7, 'N' || chr(246), 42, 'abc', 'ab', 1, 1, 1);
CREATE TABLE loose (country text, age int);
INSERT INTO loose VALUES ('NO', 42), ('NO', 42), (NULL, 7), ('no', NULL);
CREATE TABLE bought (id int PRIMARY KEY, buyer int REFERENCES people (id), seller int REFERENCES people (id));
INSERT INTO bought VALUES (1, 1, 2), (2, 1, NULL), (3, 6, 7), (4, 99, 4), (5, 4, 4), (6, NULL, 1);
ANALYZE;
"""


# Number and text columns of every kind a pushed comparison or aggregate meets: NaN, the infinities,
# -0, nulls, integers past 2^53 and at the ends of their range, numerics with and without a point.
NUMBERS_SQL = """
CREATE TABLE m (id int PRIMARY KEY, i int, b bigint, s smallint, d double precision, r real, n numeric, t text,
                v varchar(9));
INSERT INTO m VALUES
    (1, 5, 9007199254740993, 7, 1.5, 1.1, 12.50, 'apple', 'b'),
    (2, -3, -9223372036854775808, -32768, 'NaN', 'NaN', 'NaN', 'Zebra', 'B'),
    (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
    (4, 900, 9007199254740992, 0, '-0', '-0', 9007199254740993, 'apple pie', 'é'),
    (5, 901, 1, 901, 'Infinity', 3.4e38, 'Infinity', '', 'bb'),
    (6, 0, 0, 1, 0.1, 0, 0.1, 'Äpfel', 'a'),
    (7, 2147483647, 42, 2, 1e300, 2.5, 1e20, '12', '012');
CREATE TABLE zeros (id int PRIMARY KEY, d double precision);
INSERT INTO zeros VALUES (1, 0), (2, '-0'), (3, NULL);
CREATE TABLE nums (id int PRIMARY KEY, n numeric);
INSERT INTO nums VALUES (1, 12), (2, 9007199254740993), (3, 12.0), (4, 9007199254740992), (5, 0.1), (6, NULL),
    (7, -5.50), (8, -5.5);
CREATE TABLE specials (id int PRIMARY KEY, i int, b bigint, s smallint, d double precision, r real, n numeric);
INSERT INTO specials VALUES
    (1, 12, 12, 12, 'NaN', 'NaN', 'NaN'),
    (2, 13, 100000, 5, 'Infinity', 'Infinity', 'Infinity'),
    (3, -12, -5, 0, '-Infinity', '-Infinity', '-Infinity'),
    (4, 5, 0, -1, 12.5, 12.5, 12.5),
    (5, 0, 1, NULL, '-0', '-0', 0),
    (6, NULL, NULL, 1, 0.5, 0.5, 0.50),
    (7, 100000, 9007199254740993, 3, 1e5, 1e5, 100000),
    (8, 1, 5, 4, 5, 5, 5.0);
CREATE TABLE over (id int PRIMARY KEY, b bigint, d double precision);
INSERT INTO over VALUES (1, 9223372036854775807, 1e308), (2, 1, 1e308), (3, -1, 1);
ANALYZE;
"""


@pytest.fixture(scope="module")
def server():
    s = pg_server.started_server()
    try:
        # Foreign keys are not checked while loading: the shop has an order of a customer that does not exist.
        s.create_database("shop", "SET session_replication_role = replica;\n" + SHOP_SQL + EXTRAS_SQL + "ANALYZE;")
        s.create_database("empty", "CREATE SCHEMA other; CREATE TABLE other.t (v int); CREATE VIEW v AS SELECT 1 AS x;")
        s.create_database("tlsdb", "CREATE TABLE t (v int); INSERT INTO t VALUES (5);")
        s.create_database("filters", FILTERS_SQL)
        s.create_database("numbers", NUMBERS_SQL)
        s.create_database("batches", "CREATE TABLE wide (id int PRIMARY KEY, t text); "
                                     "INSERT INTO wide SELECT i, repeat(chr(97 + i % 26), 3000) "
                                     "FROM generate_series(1, 5000) i; "
                                     "CREATE TABLE narrow (id int PRIMARY KEY, v int); "
                                     "INSERT INTO narrow SELECT i, i % 7 FROM generate_series(1, 30000) i;")
        s.create_database("locks", "CREATE TABLE held (id int PRIMARY KEY, v int); INSERT INTO held VALUES (1, 5);")
        s.create_database("copies", COPIES_SQL)
        yield s
    finally:
        s.stop()


@pytest.fixture(scope="module")
def sqlite_shop(tmp_path_factory):
    return build_sqlite(tmp_path_factory.mktemp("twin") / "shop.db", SHOP_SQL)


# Cells whose text a copy writes otherwise than a result does (tabs, line ends, backslashes), kinds
# read by their text, a domain, floats at the ends of their range, and tables without a key.
COPIES_SQL = r"""
CREATE DOMAIN positive AS int CHECK (VALUE > 0);
CREATE TABLE texts (id int PRIMARY KEY, t text, c char(4), v varchar(12), n name, p positive, u uuid, bits bit(3),
                    bytes bytea, arr text[], iv interval, j json);
INSERT INTO texts VALUES
    (1, E'a\tb', 'x', 'tab\there', 'nm', 1, 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', B'101', '\x00ff5c',
     ARRAY['a b', 'c\d', NULL], '1 day 2 hours', '{"k": "v\\n"}'),
    (2, E'line\nnext\\back\r', '', '', '', 2, NULL, NULL, '', '{}', '-5 minutes', 'null'),
    (3, '', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL),
    (4, NULL, 'ab', '"q" é', 'ünï', 3, NULL, B'000', '\x5c6e', ARRAY[E'tab\tin'], '0', '[1, 2.50]'),
    (5, E'\\N', '\N', E'\\', E'\\t', 4, NULL, NULL, '\x', ARRAY['\N'], NULL, '"\\"');
CREATE TABLE floats (id bigint PRIMARY KEY, r real, d double precision, s smallint, i int, b bigint, f boolean);
INSERT INTO floats VALUES
    (-9223372036854775808, 1.1, 4.9e-324, -32768, -2147483648, -9223372036854775808, true),
    (0, 1.17549435e-38, 1e-310, 32767, 2147483647, 9223372036854775807, false),
    (1, 3.4028235e38, 1.7976931348623157e308, 0, 0, 0, NULL),
    (2, 'NaN', 'NaN', NULL, NULL, NULL, NULL),
    (3, 'Infinity', '-Infinity', 1, -1, -1, true),
    (4, '-0', '-0', -1, 1, 9007199254740993, false),
    (9223372036854775807, 1e-45, 0.1, 2, 2, 2, true);
CREATE TABLE loose (note text, n int);
INSERT INTO loose VALUES (E'x\ty', 1), (NULL, NULL), ('', 3);
"""


def every_cell(doc, table):
    """Every row of a table as a record of all its cells, as lines."""
    columns = doc.values(f"/{table}::::columns")[0]
    fields = "; ".join(f"c{i} = ::{name}" for i, name in enumerate(columns))
    return doc.values(f"/{table}/* | %({fields}) @| jsonl")


# What a whole read streamed from the server gives is what the cursor's batches give: every table
# whole, read with some columns and completed later, in one document and in fresh ones.
@pytest.mark.parametrize("database, asks", [
    ("copies", [("every", "texts"), ("every", "floats"), ("every", "loose"),
                ("query", "/texts/* | %(id = ::id; t = ::t) @| jsonl"), ("query", "/texts/*::bytes @| jsonl"),
                ("query", "/floats/*[::r > 1] | %(id = ::id; d = ::d) @| jsonl"), ("every", "texts")]),
    ("numbers", [("every", "m"), ("every", "specials"), ("every", "over"), ("query", "/nums/*::n @| jsonl")]),
    ("shop", [("every", "users"), ("every", "orders"), ("every", "kinds"), ("every", "stock"), ("every", "notes"),
              ("query", "/nocols/* @| count"), ("query", "/orders/* | %(id = ::id; c = ::customer-->::name) @| jsonl")]),
    ("batches", [("query", "/narrow/* | %(id = ::id; v = ::v) @| jsonl"), ("every", "narrow"), ("every", "wide")]),
])
def test_a_streamed_read_gives_what_the_cursor_gives(server, monkeypatch, database, asks):
    def answers():
        doc = fresh(server, database)
        out = []
        for kind, what in asks:
            out.append(every_cell(doc, what) if kind == "every" else doc.values(what))
            out.append(every_cell(fresh(server, database), what) if kind == "every" else
                       fresh(server, database).values(what))
        return out

    monkeypatch.delenv("TOLVO_POSTGRES_TEST_NO_COPY", raising=False)
    # The server logs what it runs while the streamed answers are read: each table asked (but the
    # one only counted, which the server counts) was read through a copy.
    streamed, copies = logged_while(server, database, answers, lambda line: "statement: COPY (SELECT " in line)
    read = {what if kind == "every" else what.split("/")[1] for kind, what in asks if not what.endswith("@| count")}
    for table in read:
        assert any(f' FROM "{table}"' in line for line in copies), (table, copies)
    monkeypatch.setenv("TOLVO_POSTGRES_TEST_NO_COPY", "1")
    cursor = answers()
    assert streamed == cursor
    # The rows are there to compare: no table read as empty on both roads alike.
    assert all(answer and answer[0] for answer in streamed[::2] if answer != [""])


# Rows handed over as the server sends them, kept nowhere, give what a read into the table's store
# gives: every kind of cell, fields in any order or repeated, a table of many batches, a table
# without a key (read into the store on both roads), in a fresh document and in one that listed
# the table before.
STREAMED_ASKS = [
    ("copies", "/texts/* | %(bytes = ::bytes; id = ::id; t = ::t; again = ::t) @| jsonl"),
    ("copies", "/floats/* | %(f = ::f; d = ::d; r = ::r; b = ::b; s = ::s) @| jsonl"),
    ("copies", "/floats/*::r @| jsonl"),
    ("copies", "/loose/* | %(n = ::n; note = ::note) @| jsonl"),
    ("numbers", "/nums/*::n @| jsonl"),
    ("shop", "/users/* | %(email = ::email; name = ::name; id = ::id) @| jsonl"),
    ("shop", "/orders/*::total @| jsonl"),
    ("batches", "/narrow/* | %(v = ::v; id = ::id) @| jsonl"),
    ("batches", "/wide/*::t @| jsonl"),
]
# The same with one test of a column, which the server applies where it can and the walk's rule
# judges again: numbers of every kind against numbers, texts against texts, a text that reads as a
# number, NaN, nulls, a test of a column not written, one no row passes, one of a table without a key.
FILTERED_ASKS = [("numbers", f"/m/*[{test}] | %(t = ::t; id = ::id; d = ::d) @| jsonl") for test in [
    "::i > 900", "::i != 5", "::i <= 900.5", '::i > "900"', "::b >= 9007199254740993", "::b > 9007199254740992.0",
    "::s < 0", "::d > 1", "::d != 1.5", "::d < 0.5", "::r = 1.1", "::n > 12", "::n != 0.1", '::t > "apple"',
    '::t != "apple"', '::v <= "b"', '::t >= "12"', "::i > 5000"]] + [
    ("numbers", "/m/*[::d >= 0]::n @| jsonl"),
    ("filters", '/people/*[::country = "NO"] | %(age = ::age; id = ::id) @| jsonl'),
    ("filters", "/people/*[::age = 42]::tag @| jsonl"),
    # A literal written into the statement: quotes, a backslash and what reads as a parameter.
    ("filters", r"""/people/*[::country != "it's \\ $1 ''"] | %(country = ::country; id = ::id) @| jsonl"""),
    ("filters", r"""/people/*[::country < "N\\"]::country @| jsonl"""),
    ('filters', '/people/*[::pad = "ab"]::id @| jsonl'),
    ("filters", '/loose/*[::country = "NO"]::age @| jsonl'),
    ("batches", "/narrow/*[::v = 3] | %(v = ::v; id = ::id) @| jsonl"),
]


def test_rows_handed_over_as_they_come_are_the_rows_a_store_gives(server, monkeypatch):
    def answers():
        out = []
        for database, query in STREAMED_ASKS + FILTERED_ASKS:
            out.append(fresh(server, database).values(query))
            held = fresh(server, database)
            assert held.nodes(query.split("/*")[0] + "/*")
            out.append(held.values(query))
        return out

    monkeypatch.delenv("TOLVO_POSTGRES_TEST_NO_STREAM", raising=False)
    streamed, sent = logged_while(server, "batches", answers, lambda line: ' FROM "narrow"' in line)
    # The streamed read asks the fields in the record's order (the tested one after them), through
    # a copy, its literal written in; the store's read, in the table's.
    assert any('COPY (SELECT "v", "id" FROM "narrow" ORDER BY' in line for line in sent), sent
    assert any('COPY (SELECT "v", "id", "v" FROM "narrow" WHERE "v" = E\'3\'::bigint' in line for line in sent), sent
    monkeypatch.setenv("TOLVO_POSTGRES_TEST_NO_STREAM", "1")
    stored = answers()
    assert streamed == stored
    assert all(answer and answer[0].count("\n") >= 2 for answer in streamed[:2 * len(STREAMED_ASKS)]), streamed
    assert sum(answer[0].count("\n") for answer in streamed[2 * len(STREAMED_ASKS):]) > 30, streamed


# A column whose type changed after the document was opened: the rows are read by the type the
# server answers with, on either road (a number that is no longer an integer is read by its text).
@pytest.mark.parametrize("cursor", [False, True])
def test_a_column_whose_type_changed_after_the_open_reads_by_its_new_type(server, monkeypatch, cursor):
    database = "retyped_" + ("cursor" if cursor else "copy")
    server.create_database(database, "CREATE TABLE t (id int PRIMARY KEY, v int, w real); "
                                     "INSERT INTO t VALUES (1, 5, 1.5), (2, NULL, 2.25);")
    if cursor:
        monkeypatch.setenv("TOLVO_POSTGRES_TEST_NO_COPY", "1")
    else:
        monkeypatch.delenv("TOLVO_POSTGRES_TEST_NO_COPY", raising=False)
    doc = fresh(server, database)
    server.psql(database, "ALTER TABLE t ALTER COLUMN v TYPE numeric(6, 2), ALTER COLUMN w TYPE bigint;")
    assert doc.values("/t/* | %(id = ::id; v = ::v; w = ::w) @| jsonl") == [
        '{"id": 1, "v": "5.00", "w": 2}\n{"id": 2, "v": null, "w": 2}']


def logged_while(server, database, run, keep):
    """What `run` returns, and the lines the server logged meanwhile, of the statements it ran in
    `database`, that `keep` keeps."""
    log = os.path.join(server.dir, "log")
    server.psql("postgres", f'ALTER DATABASE "{database}" SET log_statement = \'all\'')
    try:
        start = os.path.getsize(log)
        result = run()
        with open(log, encoding="utf-8", errors="replace") as f:
            f.seek(start)
            lines = [line for line in f if keep(line)]
    finally:
        server.psql("postgres", f'ALTER DATABASE "{database}" RESET log_statement')
    return result, lines


def fresh(server, database="shop", **options):
    return _tolvo.open(server.url(database, **options), no_graft=True)


def open_refusal(target):
    with pytest.raises(ValueError) as raised:
        _tolvo.open(target, no_graft=True)
    return str(raised.value)


# The same lines from SQLite and PostgreSQL over the same shop.
SHOP_VALUES = [
    ("/users/42/email::", ["bob@example.com"]),
    ("/users/42::name", ["Bob"]),
    ("/users/*::name", ["Ann", "Bob", "Cy"]),
    ("/notes/2::body", ["second"]),
    ("/tags/red::colour", ["ff0000"]),
    ("/stock/2::qty", [5]),
    ("/orders/3::total", [5.25]),
    ("/users/43::email", [None]),
    ("/users/43/email::", []),
    ("/users/042::name", []),
    ("/users/99::name", []),
    ("/users/bob::name", []),
    ("/users::::columns", [["id", "name", "email", "manager"]]),
    ("/orders/4::customer-->", []),
    ("/orders/1::customer-->::name", ["Bob"]),
    ("/users/42::manager-->::name", ["Ann"]),
    ("/users/7::manager-->", []),
    ("/orders/* @| count", [4]),
    ("/orders/*::total @| sum", [35.75]),
]
SHOP_NODES = [
    ("/users/42/email", ["/users/42/email"]),
    ("/tags/*", ["/tags/blue", "/tags/red"]),
    ("/stock/*", ["/stock/1", "/stock/2"]),
    ("/notes/*", ["/notes/1", "/notes/2"]),
    ("/users/43/*", ["/users/43/id", "/users/43/name", "/users/43/manager"]),
    ('/users/*[::name = "Bob"]', ["/users/42"]),
    ('/orders/*[::customer = "42"]', ["/orders/1", "/orders/2"]),
    ("/orders/1::customer-->", ["/users/42"]),
    ("/orders/1->*", ["/users/7", "/users/42"]),
    ("/orders/1->agent", ["/users/7"]),
    ("/users/42<--", ["/orders/1", "/orders/2", "/orders/3"]),
    ("/users/7<--", ["/orders/1", "/users/42", "/users/43"]),
    ("/users/42<--(::customer)", ["/orders/1", "/orders/2"]),
    ("/users/7<--(/users/*::manager)", ["/users/42", "/users/43"]),
    ("/users/43<--(::agent)", []),
]


@pytest.mark.parametrize("backend", ["sqlite", "postgres"])
def test_the_shop_reads_alike(server, sqlite_shop, backend):
    doc = (lambda: _tolvo.open(sqlite_shop, no_graft=True)) if backend == "sqlite" else (lambda: fresh(server))
    for query, expected in SHOP_VALUES:
        assert doc().values(query) == expected, query
    for query, expected in SHOP_NODES:
        assert doc().nodes(query) == expected, query


def test_only_base_tables_of_schema_public_are_shown(server):
    doc = fresh(server)
    assert doc.format == "postgres"
    assert doc.nodes("/*") == ["/codes", "/docs", "/kinds", "/nocols", "/notes", "/orders", "/pair_refs", "/pairs",
                               "/stock", "/tags", "/users", "/visits", '/we"ird']
    assert fresh(server, "empty").nodes("/*") == []


@pytest.mark.parametrize("query, expected", [
    ("/kinds/1::n", ["12.50"]),
    ("/kinds/1::r", [1.100000023841858]),
    ("/kinds/1::d", [2.5]),
    ("/kinds/1::s", [3]),
    ("/kinds/1::b", [True]),
    ("/kinds/2::b", [False]),
    ("/kinds/1::big", [9007199254740993]),
    ("/kinds/1::day", ["2024-02-29"]),
    ("/kinds/1::j", ['{"a": 1}']),
    ("/kinds/1::arr", ["{1,2}"]),
    ("/kinds/1::c", ["ab "]),
    ("/kinds/1::vc", ["xyz"]),
    ("/kinds/2::n", [None]),
    ("/kinds/2::r", [None]),
    ("/kinds/2::day", [None]),
    ("/kinds/2/*", ["/kinds/2/id", "/kinds/2/b"]),
    # A key into another schema is no reference: it would reach public's users, another table.
    ("/visits/1->*", ["/tags/red"]),
    ("/visits/1::who", [42]),
    ("/visits/1::tag-->::colour", ["ff0000"]),
    ("/pairs/*", ["/pairs/1"]),
    ("/pairs/1::note", ["one-two"]),
    ("/nocols/* @| count", [2]),
    ("/nocols/1/* @| count", [0]),
    ("/'we\"ird'/'a\"b'::v", [1]),
    ("/'we\"ird'/*::'k\"ey'", ['a"b', "c"]),
    ("/codes/7::label", ["seven"]),
    ("/codes/\"O'Brien\"::label", ["quoted"]),
    ("/codes/\"x' OR 'a' = 'a\"::label", []),
])
def test_cells_and_names(server, query, expected):
    if query.endswith("->*"):
        assert fresh(server).nodes(query) == expected
    else:
        assert fresh(server).values(query) == expected


def test_text_cells_holding_documents_graft_unless_the_open_says_not(server):
    assert _tolvo.open(server.url("shop")).values("/docs/1/payload/k/*::") == [1, 2]
    assert fresh(server).values("/docs/1/payload/k/*::") == []


def test_a_two_column_foreign_key_is_a_reference_a_column(server):
    doc = fresh(server)
    assert doc.nodes("/pair_refs/10->*") == ["/pairs/1"]
    assert doc.nodes("/pairs/1<--(::pa)") == ["/pair_refs/10"]
    assert doc.nodes("/pairs/1<--(::pb)") == ["/pair_refs/10"]


def test_an_integer_looking_name_on_a_text_key_is_one_keyed_read(server):
    doc = fresh(server)
    assert doc.values("/codes/42::label") == ["forty-two"]
    assert doc.values("/codes::::loaded") == [False]
    assert doc.values("/codes::::n-loaded") == [1]
    assert doc.values("/codes/\"O'Brien\"::label") == ["quoted"]
    assert doc.values("/codes::::n-loaded") == [2]
    assert doc.values("/codes::::loaded") == [False]


@pytest.mark.parametrize("name", ["bob", "99999999999", "4.5"])
def test_a_name_no_integer_key_can_hold_reads_nothing_and_keeps_keyed_reads(server, name):
    doc = fresh(server)
    assert doc.values(f"/users/{name}::name") == []
    assert doc.values("/users/42::name") == ["Bob"]
    assert doc.values("/users::::loaded") == [False]
    assert doc.values("/users::::n-loaded") == [1]


def test_plan_estimates_come_from_the_server(server):
    text = fresh(server).plan("/orders/*")
    assert "nodes-min=0\n!int\nnodes-max=4\n" in text
    assert "requests=1\nlatency=remote\nconfidence=guess\n" in text
    assert "bytes-max=" in text
    filtered = fresh(server).plan('/orders/*[::customer = "42"]')
    assert 'conjunct=::customer = "42" (pushed)\n' in filtered
    assert "requests=1\nlatency=remote\nconfidence=guess\n" in filtered
    # A filter value with quotes travels as a parameter: the server still plans it.
    quoted = fresh(server).plan("/tags/*[::colour = \"x' OR ''='\"]")
    assert "latency=remote" in quoted


def test_connections_over_a_socket_and_refused_ones(server):
    over_socket = (f"host={server.dir} port={server.port} user={pg_server.USER} "
                   f"password={pg_server.PASSWORD} dbname=shop")
    assert _tolvo.open(over_socket, no_graft=True).values("/tags/red::colour") == ["ff0000"]
    port = pg_server._free_port()
    message = open_refusal(f"postgresql://{pg_server.USER}:{pg_server.PASSWORD}@127.0.0.1:{port}/shop")
    assert message.startswith("connecting to PostgreSQL: postgres: connection to server at \"127.0.0.1\"")
    assert "Connection refused" in message
    assert pg_server.PASSWORD not in message


def test_a_wrong_password_is_not_shown(server):
    message = open_refusal(f"postgresql://{pg_server.USER}:Wrong-Secret-77@127.0.0.1:{server.port}/shop")
    assert message.startswith("connecting to PostgreSQL: postgres: ")
    assert "password authentication failed" in message
    assert "Wrong-Secret-77" not in message


def test_tls_is_used_as_the_target_asks(server):
    message = open_refusal(server.url("tlsdb"))
    assert message.startswith("connecting to PostgreSQL: postgres: ")
    assert "no encryption" in message
    doc = fresh(server, "tlsdb", sslmode="verify-full", sslrootcert=server.ca)
    assert doc.values("/t/*::v") == [5]
    # Verification is real: another authority's certificate is refused.
    message = open_refusal(server.url("tlsdb", sslmode="verify-full", sslrootcert=pg_server.__file__))
    assert message.startswith("connecting to PostgreSQL: postgres: ")


def test_keyword_text_naming_the_database_first_is_no_postgres_target(server):
    message = open_refusal(f"dbname=shop host=127.0.0.1 port={server.port}")
    assert "PostgreSQL" not in message


def test_a_closed_connection_fails_later_reads(server):
    doc = fresh(server)
    assert doc.values("/tags/red::colour") == ["ff0000"]
    server.psql("postgres", "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                            "WHERE datname = 'shop' AND application_name = ''")
    with pytest.raises(ValueError) as raised:
        doc.values("/users/* @| count")
    assert "loading table 'users': " in str(raised.value)


# What the server filters or counts must be what the language makes of the test: the same test
# joined with `&& true` is not offered to the server and is judged row by row.
@pytest.mark.parametrize("table", ["people", "loose"])
@pytest.mark.parametrize("test", [
    '::country = "NO"', '::country = "42"', '::country = ""', '::country = "N\u00f6"', "::country = 42",
    "::age = 42", "::age = 99999999999", '::age = "42"', "::age > 41", '::country != "NO"', '::tag = "abc"',
    '::pad = "ab"', "::big = 9007199254740993", "::small = 70000", "::small = -32768", "::r = 1",
])
def test_a_filter_the_server_applies_answers_as_the_language_does(server, table, test):
    judged = fresh(server, "filters").nodes(f"/{table}/*[{test} && true]")
    doc = fresh(server, "filters")
    assert doc.nodes(f"/{table}/*[{test}]") == judged
    assert fresh(server, "filters").values(f"/{table}/*[{test}] @| count") == [len(judged)]
    doc.nodes(f"/{table}/*")
    assert doc.values(f"/{table}/*[{test}] @| count") == [len(judged)]


@pytest.mark.parametrize("reference", ["buyer", "seller"])
@pytest.mark.parametrize("test", ['::country = "NO"', "::age = 42", "::age > 41", '::tag != "abc"'])
def test_a_count_through_a_reference_answers_as_the_walk_does_on_the_server(server, reference, test):
    condition = test.replace("::", f"::{reference}-->::", 1)
    walked = fresh(server, "filters").values(f"/bought/*[{condition} && true] @| count")
    doc = fresh(server, "filters")
    assert doc.values(f"/bought/*[{condition}] @| count") == walked
    assert doc.values("/bought::::loaded") == [False]


def test_an_equality_the_server_applies_reads_only_the_rows_that_pass(server):
    doc = fresh(server, "filters")
    assert doc.nodes('/people/*[::country = "NO"]') == ["/people/1"]
    assert doc.values("/people::::loaded") == [False]
    assert doc.values("/people::::n-loaded") == [1]
    assert doc.nodes("/people/*[::age = 42]") == ["/people/1", "/people/4", "/people/6", "/people/7"]
    assert doc.values("/people::::n-loaded") == [4]
    # A table without a key names its rows by position, which only a whole read gives.
    assert doc.values('/loose/*[::country = "NO"] @| count') == [2]
    assert doc.nodes('/loose/*[::country = "NO"]') == ["/loose/1", "/loose/2"]
    assert doc.values("/loose::::loaded") == [True]


# Comparisons of number columns with number literals, of text columns with texts that read as no
# number, counts and the aggregates the server computes: each gives on a fresh document what the
# same document gives once its table is read whole, and the pushed ones read no row. Where the
# server could not give the language's answer (an end among NaNs, a sum whose partial sums may
# overflow, a text literal that reads as a number) the rows are read.
@pytest.mark.parametrize("query, pushed", [
    ("/m/*[::i > 900] @| count", True),
    ("/m/*[::i != 5] @| count", True),
    ("/m/*[::i <= 900.5] @| count", True),
    ('/m/*[::i > "900"] @| count', True),
    ("/m/*[::b >= 9007199254740993] @| count", True),
    ("/m/*[::b > 9007199254740992.0] @| count", True),
    ("/m/*[::s < 0] @| count", True),
    ("/m/*[::d > 1] @| count", True),
    ("/m/*[::d != 1.5] @| count", True),
    ("/m/*[::d >= 0] @| count", True),
    ("/m/*[::d < 0.5] @| count", True),
    ("/m/*[::r = 1.1] @| count", True),
    ("/m/*[::r > 1] @| count", True),
    ("/m/*[::n > 12] @| count", True),
    ("/m/*[::n = 9007199254740993] @| count", True),
    ("/m/*[::n != 0.1] @| count", True),
    ("/m/*[::n < 1] @| count", True),
    ('/m/*[::t > "apple"] @| count', True),
    ('/m/*[::t != "apple"] @| count', True),
    ('/m/*[::t < "Zebra"] @| count', True),
    ('/m/*[::v <= "b"] @| count', True),
    ('/m/*[::t >= "12"] @| count', False),
    ("/m/*::i @| sum", True),
    ("/m/*::i @| min", True),
    ("/m/*::i @| max", True),
    ("/m/*::b @| min", True),
    ("/m/*::b @| sum", False),
    ("/m/*::s @| max", True),
    ("/m/*::d @| sum", True),
    ("/m/*::d @| max", False),
    ("/m/*::r @| sum", True),
    ("/m/*::n @| sum", True),
    ("/m/*::n @| max", False),
    ("/m/*::t @| sum", False),
    ("/m/*[::i > 0]::i @| sum", True),
    ("/m/*[::i > 0]::d @| sum", True),
    # No cell to sum: the rows that pass are read, none of them.
    ("/m/*[::i > 5000]::i @| sum", True),
    ("/nums/*::n @| max", True),
    ("/nums/*::n @| min", True),
    ("/nums/*[::n < 12.0]::n @| max", True),
    ("/nums/*[::n >= 12]::n @| min", True),
    ("/zeros/*::d @| max", True),
    ("/zeros/*::d @| min", True),
    ("/zeros/*::d @| sum", True),
    ("/over/*::b @| sum", False),
    ("/over/*::d @| sum", False),
])
def test_what_the_server_counts_and_aggregates_is_what_the_rows_give(server, query, pushed):
    table = query.split("/")[1]
    doc = fresh(server, "numbers")
    answer = doc.values(query)
    assert doc.values(f"/{table}::::loaded") == [not pushed]
    doc.nodes(f"/{table}/*")
    assert repr(doc.values(query)) == repr(answer)
    if "count" in query:
        walked = fresh(server, "numbers").nodes(query.split(" @|")[0].replace("]", " && true]", 1))
        assert answer == [len(walked)]


# A text literal that reads as a number, against every number kind and the cells that read as no
# number (NaN and the infinities of numeric, which compare with a text by their bytes): each
# comparison counts, sums and picks on a fresh document what it does once the table is read whole,
# and what the walk itself judges.
@pytest.mark.parametrize("column", ["i", "b", "s", "d", "r", "n"])
@pytest.mark.parametrize("literal", ["12", " 12", "1e5", "+5", ".5", "5.", "inf", "-inf", "-0", "12.50", "NaN"])
def test_a_text_that_reads_as_a_number_answers_as_the_rows_do(server, column, literal):
    forms = [f'/specials/*[::{column} {op} "{literal}"]' for op in ("=", "!=", "<", "<=", ">", ">=")]

    def answers(doc):
        return [(doc.values(f + " @| count"), doc.values(f + "::id @| sum"), doc.nodes(f)) for f in forms]

    sent = answers(fresh(server, "numbers"))
    whole = fresh(server, "numbers")
    whole.nodes("/specials/*")
    assert sent == answers(whole)
    walked = [fresh(server, "numbers").nodes(f.replace("]", " && true]")) for f in forms]
    assert [nodes for _, _, nodes in sent] == walked


def test_a_numeric_nan_or_infinity_beside_a_text_is_counted_on_the_server_by_its_bytes(server):
    doc = fresh(server, "numbers")
    assert doc.values('/specials/*[::n > "12"] @| count') == [4]
    assert doc.values('/specials/*[::n > "12"]::id @| sum') == [14]
    assert doc.values("/specials::::loaded") == [False]


# A statement the client gives up (Ctrl-C, or the idle limit after which a pushed count falls back
# to reading the rows) is cancelled at the server: a statement left waiting for a lock would hold
# its backend and its snapshot until the lock is let go, long after the client went.
HELD_CALL = """
import os, time
os.environ["TOLVO_HTTP_TIMEOUT"] = {timeout!r}
os.environ["TOLVO_POSTGRES_TEST_NO_COPY"] = {no_copy!r}
doc = _tolvo.open({url!r}, no_graft=True)
print("started", flush=True)
try:
    doc.values({query!r})
    print("finished")
except KeyboardInterrupt:
    print("interrupted")
except ValueError:
    print("failed")
print(time.monotonic())
# Processes this one started that are still there, ended or not: none may outlive the call.
def parent(stat):
    try:
        with open(stat) as f:
            return int(f.read().rsplit(")", 1)[1].split()[1])
    except OSError:
        return 0
print(sum(1 for p in os.listdir("/proc") if p.isdigit() and parent("/proc/" + p + "/stat") == os.getpid()))
"""


def waiting_for_the_lock(server):
    return int(server.query("locks", "SELECT count(*) FROM pg_stat_activity WHERE datname = 'locks' AND "
                                     "wait_event_type = 'Lock'")[0])


# A server that takes no cancel (its postmaster frozen, a host gone) must not hold Ctrl-C: the
# cancel is given up after a moment and the connection closed all the same.
@pytest.mark.parametrize("label, query, timeout, interrupt, frozen, ends, no_copy", [
    ("a pushed count stopped by Ctrl-C", "/held/* @| count", "30", True, False, "interrupted", "0"),
    ("a cursor read stopped by Ctrl-C", "/held/*::v", "30", True, False, "interrupted", "1"),
    ("a copy stopped by Ctrl-C while it learns the result's shape", "/held/*::v", "30", True, False, "interrupted",
     "0"),
    ("a pushed count past the idle limit", "/held/*[::v > 1] @| count", "1", False, False,
     "failed", "0"),
    ("a pushed count stopped by Ctrl-C while the server takes no cancel", "/held/* @| count", "30", True, True,
     "interrupted", "0"),
])
def test_a_statement_given_up_is_cancelled_on_the_server(server, label, query, timeout, interrupt, frozen, ends,
                                                         no_copy):
    holder = subprocess.Popen(
        ["psql", "-X", "-q", "-h", "127.0.0.1", "-p", str(server.port), "-U", pg_server.USER, "-d", "locks", "-c",
         "BEGIN; LOCK TABLE held IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep(600);"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        env=dict(os.environ, PGPASSWORD=pg_server.PASSWORD, PGAPPNAME="tolvo-holder"))
    held = ("SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation JOIN pg_stat_activity a "
            "ON a.pid = l.pid WHERE c.relname = 'held' AND l.mode = 'AccessExclusiveLock' AND l.granted "
            "AND a.application_name = 'tolvo-holder'")
    try:
        for _ in range(200):
            if server.query("locks", held)[0] != "0":
                break
            time.sleep(0.05)
        process = child(HELD_CALL.format(timeout=timeout, url=server.url("locks"), query=query, no_copy=no_copy),
                        memory_mib=300, cpu_seconds=60)
        assert process.stdout.readline() == "started\n"
        stopped = None
        try:
            if interrupt:
                for _ in range(200):
                    if waiting_for_the_lock(server):
                        break
                    time.sleep(0.05)
                assert waiting_for_the_lock(server) == 1, label
                if frozen:
                    # The postmaster takes the cancel's connection into its backlog and never answers it.
                    stopped = server.postmaster_pid()
                    os.kill(stopped, signal.SIGSTOP)
                sent = time.monotonic()
                process.send_signal(signal.SIGINT)
            # A frozen server is woken only after the child ended: the interrupt must come without it.
            lines = finish(process, wall_seconds=15 if frozen else 60)
        finally:
            if stopped is not None:
                os.kill(stopped, signal.SIGCONT)
        assert lines[0] == ends, label
        if interrupt:
            # The cancel a frozen server never answers is given up at once (it took a second).
            assert float(lines[1]) - sent < (0.5 if frozen else 1.0), label
        assert lines[2] == "0", label
        # The server ends a cancelled statement at once (a woken one when it reads the cancel sent
        # while it was frozen); give it a moment on a loaded machine.
        for _ in range(200):
            if waiting_for_the_lock(server) == 0:
                break
            threading.Event().wait(0.05)
        assert waiting_for_the_lock(server) == 0, label
        assert holder.poll() is None and server.query("locks", held) == ["1"], label
    finally:
        server.query("locks", "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                              "WHERE application_name = 'tolvo-holder'")
        holder.wait(timeout=30)


def test_ctrl_c_during_a_streamed_read_stops_the_copy_on_the_server(server):
    server.create_database("streams", "CREATE TABLE big (id int PRIMARY KEY, t text); "
                                      "INSERT INTO big SELECT i, repeat('x', 40) FROM generate_series(1, 1500000) i;")
    copying = ("SELECT count(*) FROM pg_stat_activity WHERE datname = 'streams' AND state = 'active' "
               "AND query LIKE 'COPY (%'")
    process = child(HELD_CALL.format(timeout="30", no_copy="0", url=server.url("streams"),
                                     query="/big/* | %(id = ::id; t = ::t) @| jsonl"), memory_mib=600, cpu_seconds=60)
    assert process.stdout.readline() == "started\n"
    for _ in range(3000):
        if server.query("streams", copying) != ["0"]:
            break
        time.sleep(0.01)
    else:
        pytest.fail("no copy was seen under way")
    log = os.path.join(server.dir, "log")
    logged = os.path.getsize(log)
    process.send_signal(signal.SIGINT)
    lines = finish(process, wall_seconds=60)
    assert lines[0] == "interrupted"
    assert lines[2] == "0"
    for _ in range(200):
        if server.query("streams", copying) == ["0"]:
            break
        threading.Event().wait(0.05)
    assert server.query("streams", copying) == ["0"]
    # The copy itself was cancelled at the server, not ended before the stop reached it.
    with open(log, encoding="utf-8", errors="replace") as text:
        text.seek(logged)
        assert "canceling statement due to user request" in text.read()


LOCK_HOLDER = "BEGIN; LOCK TABLE held IN ACCESS EXCLUSIVE MODE; SELECT pg_sleep(600);"


def hold_the_lock(server):
    """A psql session holding the table `held` of the database locks, once it holds it."""
    holder = subprocess.Popen(
        ["psql", "-X", "-q", "-h", "127.0.0.1", "-p", str(server.port), "-U", pg_server.USER, "-d", "locks", "-c",
         LOCK_HOLDER], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        env=dict(os.environ, PGPASSWORD=pg_server.PASSWORD, PGAPPNAME="tolvo-holder"))
    held = ("SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation JOIN pg_stat_activity a "
            "ON a.pid = l.pid WHERE c.relname = 'held' AND l.granted AND a.application_name = 'tolvo-holder'")
    for _ in range(200):
        if server.query("locks", held)[0] != "0":
            break
        time.sleep(0.05)
    return holder


def let_go(server, holder):
    server.query("locks", "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                          "WHERE application_name = 'tolvo-holder'")
    holder.wait(timeout=30)


def lock_waiters(server):
    return set(server.query("locks", "SELECT pid FROM pg_stat_activity WHERE datname = 'locks' AND "
                                     "wait_event_type = 'Lock'"))


def await_one_lock_waiter(server):
    """Waits until the child's statement waits on the held lock; fails unless one does."""
    for _ in range(200):
        if lock_waiters(server):
            break
        time.sleep(0.05)
    assert len(lock_waiters(server)) == 1


def await_no_lock_waiter(server):
    """A cancelled statement ends at once; a loaded machine is given a moment before it fails."""
    for _ in range(100):
        if not lock_waiters(server):
            break
        threading.Event().wait(0.05)
    assert lock_waiters(server) == set()


# A process that may start no other (a process limit, here one of an unprivileged user who has a
# process already: the fork below fails) still cancels the statement Ctrl-C gave up: the cancel is one connection of its
# own, not a child.
NO_PROCESSES = """
# The process limit does not hold for the superuser: the child becomes nobody first.
if os.geteuid() == 0:
    os.setgid(65534)
    os.setuid(65534)
resource.setrlimit(resource.RLIMIT_NPROC, (1, 1))
try:
    pid = os.fork()
except OSError:
    pass
else:
    if pid == 0:
        os._exit(0)
    os.waitpid(pid, 0)
    print("forked", flush=True)
"""


def test_ctrl_c_cancels_the_statement_where_no_process_may_start(server):
    holder = hold_the_lock(server)
    try:
        process = child(HELD_CALL.format(timeout="30", no_copy="0", url=server.url("locks"), query="/held/* @| count"),
                        memory_mib=300, cpu_seconds=60, setup=NO_PROCESSES)
        assert process.stdout.readline() == "started\n"
        await_one_lock_waiter(server)
        sent = time.monotonic()
        process.send_signal(signal.SIGINT)
        lines = finish(process, wall_seconds=60)
        assert lines[0] == "interrupted"
        assert float(lines[1]) - sent < 2.0
        # Gone from the server, its lock wait with it, while the holder still holds the table.
        await_no_lock_waiter(server)
        assert holder.poll() is None
    finally:
        let_go(server, holder)


# A worker waiting on the lock stops at Ctrl-C too (only the main thread runs the interpreter's
# handlers), its statement cancelled; the main thread's KeyboardInterrupt follows.
def test_ctrl_c_stops_a_worker_waiting_on_the_server(server):
    holder = hold_the_lock(server)
    try:
        # A document answers on the thread that opened it: the worker opens its own.
        call = f'_tolvo.open({server.url("locks")!r}, no_graft=True).values("/held/* @| count")'
        process = child(THREADED.format(call=call, after=""), memory_mib=300, cpu_seconds=60)
        assert process.stdout.readline() == "started\n"
        await_one_lock_waiter(server)
        sent = time.monotonic()
        process.send_signal(signal.SIGINT)
        lines = finish(process, wall_seconds=60)
        assert lines[1] == "stopped: Ctrl-C (SIGINT) stopped this call on a thread other than the main one"
        assert float(lines[2]) - sent < 2.0 and float(lines[0]) - sent < 2.5
        await_no_lock_waiter(server)
    finally:
        let_go(server, holder)


# A count given up at the idle limit fails the query: no fallback (the rows read instead) sends
# the work again on a new connection to wait on the same lock, and the next query asks again.
IDLE_LIMIT = """
import os
os.environ["TOLVO_HTTP_TIMEOUT"] = "1"
doc = _tolvo.open({url!r}, no_graft=True)
print("started", flush=True)
for query in ("/held/*[::v > 1] @| count", "/held/*::v"):
    try:
        print(doc.values(query))
    except ValueError as e:
        print(e)
"""


def test_a_statement_given_up_at_the_idle_limit_is_not_sent_again(server):
    holder = hold_the_lock(server)
    try:
        process = child(IDLE_LIMIT.format(url=server.url("locks")), memory_mib=300, cpu_seconds=60)
        assert process.stdout.readline() == "started\n"
        # Every backend that waits on the lock while the two queries run.
        seen = set()
        while process.poll() is None:
            seen |= lock_waiters(server)
            time.sleep(0.02)
        lines = finish(process, wall_seconds=60)
        assert lines == ["refused: loading table 'held': no answer from the server within 1 s"] * 2
        assert len(seen) == 2, seen
        await_no_lock_waiter(server)
    finally:
        let_go(server, holder)


# A whole read comes in batches sized by the bytes of the rows read before: every row once, in key
# order, whether the rows are wide or narrow.
@pytest.mark.parametrize("table, column, rows, last", [("wide", "t", 5000, "i" * 3000), ("narrow", "v", 30000, 5)])
def test_a_whole_read_in_batches_keeps_every_row_in_key_order(server, table, column, rows, last):
    doc = fresh(server, "batches")
    assert doc.nodes(f"/{table}/*") == [f"/{table}/{i}" for i in range(1, rows + 1)]
    assert doc.values(f"/{table}::::loaded") == [True]
    assert doc.values(f"/{table}/{rows}::{column}") == [last]


def test_a_role_that_may_only_select_sees_keys_references_and_key_order(server):
    """The catalogue shows a reader role (no owner of any table) the keys and references the owner sees."""
    server.psql("shop", "DO $$ BEGIN CREATE ROLE reader LOGIN PASSWORD 'read-Pw1'; "
                        "EXCEPTION WHEN duplicate_object THEN NULL; END $$;\n"
                        "GRANT USAGE ON SCHEMA public TO reader; GRANT SELECT ON ALL TABLES IN SCHEMA public TO reader;")
    reader = _tolvo.open(f"postgresql://reader:read-Pw1@127.0.0.1:{server.port}/shop", no_graft=True)
    owner = fresh(server)
    assert reader.values("/users/42::name") == owner.values("/users/42::name") == ["Bob"]
    # Read by its key alone, as the owner reads it.
    assert reader.values("/users::::loaded") == [False]
    for query in ["/orders/1::customer-->::name", "/codes/*::label", "/pair_refs/10::pa"]:
        assert reader.values(query) == owner.values(query), query
    assert reader.nodes("/users/42<--") == owner.nodes("/users/42<--") != []


@pytest.mark.parametrize("cursor", [False, True])
def test_floats_read_exactly_whatever_the_database_sets(server, monkeypatch, cursor):
    database = "rounded_" + ("cursor" if cursor else "copy")
    server.create_database(database, "CREATE TABLE f (id int PRIMARY KEY, d double precision, r real);\n"
                                     "INSERT INTO f VALUES (1, 0.1::float8 + 0.2::float8, 0.1), (2, 1.7976931348623157e308, 3.4028235e38);")
    server.psql("postgres", f"ALTER DATABASE {database} SET extra_float_digits = 0")
    if cursor:
        monkeypatch.setenv("TOLVO_POSTGRES_TEST_NO_COPY", "1")
    else:
        monkeypatch.delenv("TOLVO_POSTGRES_TEST_NO_COPY", raising=False)
    doc = fresh(server, database)
    assert doc.values("/f/* | %(d = ::d; r = ::r)") == [
        {"d": 0.1 + 0.2, "r": 0.10000000149011612}, {"d": 1.7976931348623157e308, "r": 3.4028234663852886e38}]
    assert doc.values("/f/*[::d > 0.3]::id") == [1, 2]


def test_a_sql_ascii_database_reads_its_bytes_as_text(server):
    """Bytes of no one encoding: UTF-8 reads as itself, any other byte as U+FFFD."""
    server.psql("postgres", "CREATE DATABASE raw ENCODING 'SQL_ASCII' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C'")
    server.psql("raw", "CREATE TABLE t (id int PRIMARY KEY, s text);\n"
                       "INSERT INTO t VALUES (1, E'caf\\xe9'), (2, E'caf\\xc3\\xa9'), (3, 'plain');")
    doc = fresh(server, "raw")
    assert doc.values("/t/*::s") == ["caf\ufffd", "café", "plain"]
    assert doc.values('/t/*[::s = "café"]::id') == [2]


def logged_statements(server, since):
    """The statements the server logged since the log's size `since`, simple and extended alike, and
    those it failed before it ran them (a statement waiting on a lock to be parsed)."""
    out = []
    with open(os.path.join(server.dir, "log"), encoding="utf-8", errors="replace") as f:
        f.seek(since)
        for line in f:
            for marker in ("statement: ", "execute <unnamed>: ", "STATEMENT:  "):
                if marker not in line:
                    continue
                text = line.split(marker, 1)[1].strip()
                # The statement an error names was logged as it came, unless it failed before.
                if marker != "STATEMENT:  " or not out or out[-1] != text:
                    out.append(text)
    return out


def statements_on_held(server, since):
    return [s for s in logged_statements(server, since) if '"held"' in s]


# A statement the server cancelled (a statement timeout) or whose connection it ended fails the
# call: nothing of the table is sent again, neither the read nor the whole table as a fallback, nor
# anything on a new connection; the next call asks once again.
@pytest.mark.parametrize("ends", ["timeout", "terminated"])
def test_a_statement_the_server_ends_is_not_sent_again_in_the_call(server, ends):
    holder = hold_the_lock(server)
    server.psql("postgres", "ALTER DATABASE locks SET log_statement = 'all'")
    try:
        since = os.path.getsize(os.path.join(server.dir, "log"))
        if ends == "timeout":
            doc = _tolvo.open(server.url("locks", options="-c%20statement_timeout%3D150"), no_graft=True)
            for query in ["/held/*::v", "/held/* | %(id = ::id; v = ::v)"]:
                with pytest.raises(ValueError, match="statement timeout"):
                    doc.values(query)
            assert len(statements_on_held(server, since)) == 2, logged_statements(server, since)
        else:
            process = child(HELD_CALL.format(timeout="30", no_copy="0", url=server.url("locks"), query="/held/*::v"),
                            memory_mib=300, cpu_seconds=60)
            assert process.stdout.readline() == "started\n"
            await_one_lock_waiter(server)
            waiter = lock_waiters(server).pop()
            server.query("locks", f"SELECT pg_terminate_backend({waiter})")
            assert finish(process, wall_seconds=60)[0] == "failed"
            # No other backend came to wait on the table in that call.
            assert lock_waiters(server) == set()
            assert len(statements_on_held(server, since)) == 1, statements_on_held(server, since)
    finally:
        server.psql("postgres", "ALTER DATABASE locks RESET log_statement")
        let_go(server, holder)


# Every read of a query is made in one transaction of repeatable read, read only and not deferrable,
# whatever the database's defaults: a default of serializable deferrable makes no read wait.
def test_a_query_reads_in_one_repeatable_read_transaction(server):
    server.create_database("isolated", "CREATE TABLE t (id int PRIMARY KEY, v int); INSERT INTO t VALUES (1, 5), (2, 7);")
    server.psql("postgres", "ALTER DATABASE isolated SET default_transaction_isolation = 'serializable';"
                            "ALTER DATABASE isolated SET default_transaction_deferrable = on;"
                            "ALTER DATABASE isolated SET log_statement = 'all';")
    since = os.path.getsize(os.path.join(server.dir, "log"))
    doc = fresh(server, "isolated")
    assert doc.values("/t/*[::v > 1] | %(id = ::id; n = (^/t/* @| count); s = (^/t/*::v @| sum))") == [
        {"id": 1, "n": 2, "s": 12}, {"id": 2, "n": 2, "s": 12}]
    logged = logged_statements(server, since)
    reads = logged[logged.index(next(s for s in logged if s.startswith("BEGIN ISOLATION LEVEL REPEATABLE READ"))):]
    assert reads[0].startswith("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY, NOT DEFERRABLE")
    assert sum(s.startswith("BEGIN") for s in reads) == 1, reads
    assert reads[-1] == "ROLLBACK" and any('"t"' in s for s in reads[1:-1]), reads


# A copy the server cancels after it began (a statement timeout met while rows come, slowly here by
# a row policy that waits on each row) fails the call: it is not sent again, nor the whole table
# as a fallback.
def test_a_copy_cancelled_while_it_runs_is_sent_once(server):
    server.create_database("slowrows", """
        CREATE TABLE slow (id int PRIMARY KEY, note text, extra text);
        INSERT INTO slow SELECT i, 'note ' || i, 'x' FROM generate_series(1, 40) i;
        CREATE FUNCTION pass_slowly(int) RETURNS boolean LANGUAGE plpgsql AS
            'BEGIN PERFORM pg_sleep(0.02); RETURN true; END';
        ALTER TABLE slow ENABLE ROW LEVEL SECURITY;
        ALTER TABLE slow FORCE ROW LEVEL SECURITY;
        CREATE POLICY slowly ON slow USING (pass_slowly(id));
        DO $$ BEGIN CREATE ROLE slow_owner LOGIN PASSWORD 'own-Pw1';
        EXCEPTION WHEN duplicate_object THEN NULL; END $$;
        ALTER TABLE slow OWNER TO slow_owner;""")
    server.psql("postgres", "ALTER DATABASE slowrows SET log_statement = 'all'")
    since = os.path.getsize(os.path.join(server.dir, "log"))
    # The table's owner, held to the policy, reads it by its key: the column asked, the key.
    doc = _tolvo.open(f"postgresql://slow_owner:own-Pw1@127.0.0.1:{server.port}/slowrows"
                      "?options=-c%20statement_timeout%3D150", no_graft=True)
    with pytest.raises(ValueError, match="statement timeout"):
        doc.values("/slow/*::note")
    copies = [s for s in logged_statements(server, since) if s.startswith("COPY")]
    assert len(copies) == 1, copies
