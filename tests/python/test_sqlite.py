"""SQLite databases opened as tables, rows named by key and cells, with foreign keys as references."""

import os
import subprocess
import sys
import textwrap

import pytest

import _tolvo
from conftest import FIXTURES, build_sqlite



@pytest.fixture(scope="module")
def shop(tmp_path_factory):
    with open(os.path.join(FIXTURES, "sqlite", "shop.sql"), encoding="utf-8") as f:
        return build_sqlite(tmp_path_factory.mktemp("sqlite") / "shop.db", f.read())


def fresh(path):
    return _tolvo.open(path, no_graft=True)


def test_opens_as_sqlite_with_tables_in_name_order(shop):
    for doc in (fresh(shop), _tolvo.open(shop)):
        assert doc.format == "sqlite"
        # Only names beginning with "sqlite_" are SQLite's own.
        assert doc.nodes("/*") == ["/SQLiteData", "/big_orders", "/emails", "/files", "/notes", "/orders",
                                   "/sqlite1", "/stock", "/tags", "/users"]


@pytest.mark.parametrize("query, expected", [
    ("/users/42/email::", ["bob@example.com"]),
    ("/users/42::name", ["Bob"]),
    ("/users/*::name", ["Ann", "Bob", "Cy"]),
    ("/big_orders/2::total", [20.0]),
    ("/notes/2::body", ["second"]),
    ("/tags/red::colour", ["ff0000"]),
    ("/stock/2::qty", [5]),
    ("/files/1::data", ["<blob 3 bytes>"]),
    ("/files/1::label", ["A\ufffdB"]),
    ("/users/43::email", [None]),
    ("/users/43/email::", []),
    ("/users/042::name", []),
    ("/users/99::name", []),
    ("/sqlite1/*::v", [1]),
    ("/users::::columns", [["id", "name", "email", "manager"]]),
    ("/orders/4::customer-->", []),
    ("/orders/1::customer-->::name", ["Bob"]),
    ("/users/42::manager-->::name", ["Ann"]),
    ("/users/7::manager-->", []),
])
def test_values(shop, query, expected):
    assert fresh(shop).values(query) == expected


@pytest.mark.parametrize("query, expected", [
    ("/users/42/email", ["/users/42/email"]),
    ("/big_orders/*", ["/big_orders/1", "/big_orders/2", "/big_orders/3"]),
    ("/emails/*", ["/emails/ann@example.com", "/emails/bob@example.com"]),
    ("/notes/*", ["/notes/1", "/notes/2"]),
    ("/tags/*", ["/tags/blue", "/tags/red"]),
    ("/stock/*", ["/stock/1", "/stock/2"]),
    ("/users/43/*", ["/users/43/id", "/users/43/name", "/users/43/manager"]),
    ('/users/*[::name = "Bob"]', ["/users/42"]),
    ('/orders/*[::customer = "42"]', ["/orders/1", "/orders/2"]),
    # forwards: one reference, every link sorted by column name
    ("/orders/1::customer-->", ["/users/42"]),
    ("/orders/1->*", ["/users/7", "/users/42"]),
    ("/orders/1->agent", ["/users/7"]),
    ("/users/42--*", ["/users/7", "/orders/3", "/orders/1", "/orders/2"]),
    # backwards: every referring row, the declarations in the database's order
    ("/users/42<-*", ["/orders/3", "/orders/1", "/orders/2"]),
    ("/users/42<--", ["/orders/1", "/orders/2", "/orders/3"]),
    ("/users/7<--", ["/orders/1", "/users/42", "/users/43"]),
    ("/users/42<--(::customer)", ["/orders/1", "/orders/2"]),
    ("/users/42<--(/orders/*::customer)", ["/orders/1", "/orders/2"]),
    ("/users/7<--(/users/*::manager)", ["/users/42", "/users/43"]),
    ("/users/43<--(::agent)", []),
])
def test_nodes(shop, query, expected):
    assert fresh(shop).nodes(query) == expected


def test_a_keyed_read_leaves_the_table_unread(shop):
    doc = fresh(shop)
    assert doc.values("/users::::loaded") == [False]
    assert doc.values("/users/42::name") == ["Bob"]
    assert doc.values("/users::::loaded") == [False]
    assert doc.values("/users::::n-loaded") == [1]
    assert doc.values("/users::::n-rows") == [3]
    assert doc.values("/users::::loaded") == [True]
    assert doc.values("/users::::n-loaded") == [3]
    assert doc.values("/users/* @| count") == [3]


MIXED = """CREATE TABLE t (id INTEGER PRIMARY KEY, v, w TEXT COLLATE NOCASE);
INSERT INTO t (v, w) VALUES (42, 'Bob'), (42.0, 'bob'), ('042', 'B'), (' 42', NULL), ('42', 'abc'), ('abc', 'ABC'),
    (NULL, ''), (42.5, '42'), (7, 7), ('Bob', x'00'), (x'00', 'a'), (1e300, 'z'), (9007199254740993, 'Z'),
    ('4.2e1', '042'), ('', 'b'), (CAST(x'41ff42' AS TEXT), CAST(x'41ff42' AS TEXT)), ('A' || char(0) || 'B', 'A');
CREATE TABLE named (k TEXT PRIMARY KEY, v); INSERT INTO named VALUES ('a', 42), ('b', 7), (NULL, 42), ('', 42);
CREATE VIEW seen AS SELECT v FROM t;"""


@pytest.fixture(scope="module")
def mixed(tmp_path_factory):
    return build_sqlite(tmp_path_factory.mktemp("sqlite") / "mixed.db", MIXED)


# What the database filters while it reads must be what the language makes of the test: the
# same test joined with `&& true` is not offered to the database and is judged row by row.
@pytest.mark.parametrize("table", ["t", "named", "seen"])
@pytest.mark.parametrize("test", [
    "::v = 42", '::v = "42"', '::v = "042"', '::v = "abc"', "::v != 42", "::v < 42", "::v <= 42", "::v > 42",
    "::v >= 42.5", '::v > "B"', '::v < "b"', '::v != "abc"', '::v = "<blob 1 bytes>"', "::v > 9007199254740992.0",
    "::v = 9007199254740992", "::v > 1e299", '::v = ""', '::w = "bob"', '::w > "B"', "::w = 7", "::w < 100",
    '::w != "abc"', '::v = "AB"', '::w = "A\ufffdB"', '::w = "A"', '::v = "A"',
])
@pytest.mark.parametrize("graft", [False, True])
def test_a_filter_the_database_applies_answers_as_the_language_does(mixed, table, test, graft):
    judged = _tolvo.open(mixed, no_graft=not graft).nodes(f"/{table}/*[{test} && true]")
    doc = _tolvo.open(mixed, no_graft=not graft)
    assert doc.nodes(f"/{table}/*[{test}]") == judged
    assert doc.values(f"/{table}/*[{test}] @| count") == [len(judged)]
    doc.nodes(f"/{table}/*")
    assert doc.values(f"/{table}/*[{test}] @| count") == [len(judged)]


# Under a join each row the test keeps holds with the joined rows, so the database must not
# answer the step for the executor.
@pytest.mark.parametrize("graft", [False, True])
def test_a_filtered_step_under_a_join_keeps_the_joined_rows(mixed, graft):
    doc = _tolvo.open(mixed, no_graft=not graft)
    judged = doc.values("/t/*[::v > 42 && true] | $$1::v <=> /t/*[::v < 42 && true]")
    assert judged != []
    assert doc.values("/t/*[::v > 42] | $$1::v <=> /t/*[::v < 42]") == judged


def test_a_filtered_step_reads_only_the_rows_that_may_pass(mixed):
    for graft in (False, True):
        doc = _tolvo.open(mixed, no_graft=not graft)
        assert doc.values("/t/*[::v > 42]::v") == [42.5, 1e300, 9007199254740993]
        assert doc.values("/t::::loaded") == [False]
        assert doc.values("/t::::n-loaded") == [3]
        # The keyed view and the table whose key repeats a name are read whole.
        assert doc.values("/seen/*[::v > 42] @| count") == [3]
        assert doc.values("/seen::::loaded") == [True]
        assert doc.values("/named/*[::v = 42] @| count") == [3]
        assert doc.values("/named::::loaded") == [True]


LINKED = """CREATE TABLE people (id INTEGER PRIMARY KEY, country TEXT, age);
INSERT INTO people VALUES (1, 'NO', 30), (2, 'no', 41), (3, 'SE', NULL), (4, 'NO', '42'), (5, NULL, 42.0);
CREATE TABLE codes (code PRIMARY KEY, country, age);
INSERT INTO codes VALUES ('a', 'NO', 42), ('42', 'SE', 7), (7, 'NO', 'x'), ('7', 'DK', 42), ('1.0', 'NO', 1);
CREATE TABLE orders (id INTEGER PRIMARY KEY, buyer REFERENCES people(id), code REFERENCES codes(code),
    who REFERENCES people, boss REFERENCES orders(id), country, age, note);
INSERT INTO orders VALUES (1, 1, 'a', 1, NULL, 'NO', 42, 'x'), (2, 2, '42', 2, 1, 'SE', 41, 'y'),
    (3, '1', 42, 3, 2, NULL, NULL, NULL), (4, 1.0, 7, 4, 99, 'NO', '42', 'z'), (5, NULL, '7', 5, 3, 'no', 30, 'x'),
    (6, 99, 'zz', 99, 6, 'DK', 42.0, 'y'), (7, x'01', 1.0, '4', 5, 'NO', 1, NULL), (8, 4, NULL, 4.0, '1', 'SE', 7, 'x');"""


@pytest.fixture(scope="module")
def linked(tmp_path_factory):
    return build_sqlite(tmp_path_factory.mktemp("sqlite") / "linked.db", LINKED)


def outcome(doc, query):
    try:
        return doc.values(query)
    except ValueError as failure:
        return str(failure)


# A count through a reference answers as the walk that follows each row's reference does: the
# same test joined with `&& true` is not offered to the database.
@pytest.mark.parametrize("reference", ["buyer", "code", "who", "boss", "note"])
@pytest.mark.parametrize("test", ['::country = "NO"', '::country != "NO"', '::country > "M"', "::age = 42",
                                  "::age != 42", "::age < 42", '::age >= "42"', "::age = true", "::nope = 1"])
@pytest.mark.parametrize("listed", ["", "/orders/*", "/people/* /codes/*"])
@pytest.mark.parametrize("graft", [False, True])
def test_a_count_through_a_reference_answers_as_the_walk_does(linked, reference, test, listed, graft):
    condition = test.replace("::", f"::{reference}-->::", 1)
    query = f"/orders/*[{condition}] @| count"
    walked = outcome(_tolvo.open(linked, no_graft=not graft), f"/orders/*[{condition} && true] @| count")
    doc = _tolvo.open(linked, no_graft=not graft)
    for path in listed.split():
        doc.nodes(path)
    assert outcome(doc, query) == walked
    assert outcome(doc, query) == walked


@pytest.mark.parametrize("reference, target, count", [("buyer", "people", 4), ("code", "codes", 3), ("who", "people", 4)])
def test_a_count_through_a_reference_reads_one_column_of_the_rows(linked, reference, target, count):
    doc = fresh(linked)
    assert doc.values(f'/orders/*[::{reference}-->::country = "NO"] @| count') == [count]
    assert doc.values("/orders::::loaded") == [False]
    assert doc.values(f"/{target}::::loaded") == [True]


def test_plan_prices_steps_from_the_statistics(shop, tmp_path):
    doc = fresh(shop)
    text = doc.plan('/orders/*[::customer = "42"]')
    assert 'conjunct=::customer = "42" (pushed)\n' in text
    assert "nodes-min=0\n!int\nnodes-max=2\n" in text and "confidence=guess\n" in text
    assert "nodes-min=3\n!int\nnodes-max=3\n" in fresh(shop).plan("/users/*")
    plain = build_sqlite(tmp_path / "plain.db", "CREATE TABLE t (id INTEGER PRIMARY KEY); INSERT INTO t VALUES (1);")
    assert "(/plan/estimate)" not in fresh(plain).plan("/t/*")


@pytest.mark.parametrize("sql, query, message", [
    ("CREATE VIEW v AS SELECT abs(-9223372036854775807 - 1) AS x;", "/v/*", "loading table 'v': sqlite: integer overflow"),
    # Views of an untrusted file may call only innocuous functions.
    ("CREATE VIEW v AS SELECT load_extension('x') AS x; CREATE TABLE t (a); INSERT INTO t VALUES (1);", "/v/*",
     "loading table 'v': sqlite: unsafe use of load_extension()"),
])
def test_failing_reads_end_the_run(tmp_path, sql, query, message):
    doc = fresh(build_sqlite(tmp_path / "v.db", sql))
    with pytest.raises(ValueError) as raised:
        doc.values(query)
    assert message in str(raised.value)
    assert doc.nodes("/*")[-1] == "/v"
    if doc.nodes("/t"):
        assert doc.values("/t/*::a") == [1]


def test_opening_failures(tmp_path):
    junk = tmp_path / "junk.db"
    junk.write_bytes(b"this is no database at all, only text" * 100)
    with pytest.raises(ValueError) as raised:
        fresh(str(junk))
    assert str(raised.value) == "opening SQLite database: file is not a database"
    missing = tmp_path / "missing.db"
    with pytest.raises(ValueError):
        fresh(str(missing))
    assert not missing.exists()


def test_file_names_are_never_uris(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    build_sqlite(tmp_path / "file:x.db", "CREATE TABLE t (v); INSERT INTO t VALUES (5);")
    assert fresh("file:x.db").values("/t/*::v") == [5]


def test_damaged_files_fail_cleanly(shop, tmp_path):
    data = open(shop, "rb").read()
    truncated = tmp_path / "truncated.db"
    truncated.write_bytes(data[: len(data) // 2])
    damaged = tmp_path / "damaged.db"
    damaged.write_bytes(data[:4096] + b"\xff" * 4096 + data[8192:])
    for path in (truncated, damaged):
        with pytest.raises(ValueError) as raised:
            doc = fresh(str(path))
            for table in doc.nodes("/*"):
                doc.values(table + "/*/*")
        assert "malformed" in str(raised.value) or "not a database" in str(raised.value)


HOSTILE = textwrap.dedent("""
    import os, resource, sys
    # The address sanitizer's shadow memory does not fit under a memory limit.
    if "asan" not in os.environ.get("LD_PRELOAD", ""):
        resource.setrlimit(resource.RLIMIT_AS, ({limit} << 20, {limit} << 20))
    import _tolvo
    doc = _tolvo.open(sys.argv[1], no_graft=True)
    try:
        print(doc.values(sys.argv[2]))
    except ValueError as e:
        print("ValueError:", e)
""")


@pytest.mark.parametrize("sql, query, limit, expected", [
    ("CREATE VIEW endless AS WITH RECURSIVE r(i, pad) AS (SELECT 1, printf('%.*c', 1000000, 'x') "
     "UNION ALL SELECT i + 1, pad FROM r) SELECT i, pad FROM r;", "/endless/*::i @| count", 3500,
     "ValueError: refused: loading table 'endless': the read needs more than 1073741824 bytes of memory"),
    ("CREATE TABLE big (v TEXT); INSERT INTO big VALUES (printf('%.*c', 100000000, 'x'));",
     "/big/1::v | bc", 1500, "[100000000]"),
])
def test_hostile_databases_stay_in_bounded_memory(tmp_path, sql, query, limit, expected):
    path = build_sqlite(tmp_path / "hostile.db", sql)
    script = HOSTILE.format(limit=limit)
    done = subprocess.run([sys.executable, "-c", script, path, query], capture_output=True, text=True,
                          env={**os.environ}, timeout=120)
    assert done.stdout.strip() == expected, done.stderr
