"""What a PostgreSQL document holds between calls survives a failed read, a fork and changes other
sessions make: every read answers as a fresh document's, or fails clearly, and leaves its session
clean."""

import itertools
import os
import signal
import subprocess
import time

import pytest

import _tolvo
import pg_server
from failure_kit import failing_each_allocation, needs_injection, probe_answers
from hostile_kit import child, finish

ROWS_SQL = """
CREATE TABLE t (id int PRIMARY KEY, v int, w text, x double precision);
INSERT INTO t SELECT i, i % 17, repeat(chr(97 + i % 26), i % 9), i / 4.0 FROM generate_series(1, 300) i;
CREATE TABLE loose (v int, w text);
INSERT INTO loose SELECT i % 5, 'w' || i FROM generate_series(1, 40) i;
"""

PROBES = ["/t/* @| count", "/t/*::v @| sum", "/t/*[::v > 8] @| count", "/t/5::w", "/t/299 | %(v = ::v; x = ::x)",
          "/t/*::w @| count", "/loose/*::v @| sum", "/loose/* @| count"]


@pytest.fixture(scope="module")
def server():
    s = pg_server.started_server()
    try:
        s.create_database("rows", ROWS_SQL)
        s.create_database("tlsdb", "CREATE TABLE t (v int); INSERT INTO t VALUES (5);")
        yield s
    finally:
        s.stop()


def fresh(server, database="rows", **options):
    return _tolvo.open(server.url(database, **options), no_graft=True)


def answers(doc, probes=PROBES):
    return probe_answers(doc, probes)


def idle_in_transaction(ask):
    """How many sessions of ours (psql names its own) hold a transaction open with nothing running,
    asked with `ask(sql)`. A session whose connection was closed (what a read that cannot even end
    its transaction does) is ended by the server as it notices: it is given a few seconds to go,
    while one left open stays."""
    deadline = time.monotonic() + 5
    while True:
        count = ask("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                    "application_name = '' AND state LIKE 'idle in transaction%'")[0]
        if count == "0" or time.monotonic() > deadline:
            return count
        time.sleep(0.01)


# Each read road with its nth allocation failing: afterwards no session of the document's is left in
# its transaction, and the probes answer as a fresh document's. `held` is read first, so that the
# road meets rows already held (read at another moment where a write came between).
ROADS = [
    ("whole rows by copy", "0", None, "/t/* | %(v = ::v; w = ::w)"),
    ("whole rows by cursor", "1", None, "/t/* | %(v = ::v; w = ::w)"),
    ("a column by cursor over held rows", "1", "/t/5::v", "/t/*::w"),
    ("a table without a key by cursor", "1", None, "/loose/*::w"),
    ("a pushed count", "0", None, "/t/*[::v > 3] @| count"),
    ("a count over held rows", "0", "/t/* | %(v = ::v)", "/t/* @| count"),
    ("a pushed sum", "0", None, "/t/*::v @| sum"),
    ("a float sum", "1", None, "/t/*::x @| sum"),
    ("keyed rows", "0", None, "/t/7::w"),
    ("keyed rows after a write", "1", "/t/7::w", "/t/8 | %(w = ::w; v = ::v)"),
]


@needs_injection
@pytest.mark.parametrize("label, no_copy, held, query", ROADS, ids=[r[0] for r in ROADS])
def test_a_read_that_runs_out_of_memory_leaves_the_session_clean(server, monkeypatch, label, no_copy, held, query):
    monkeypatch.setenv("TOLVO_POSTGRES_TEST_NO_COPY", no_copy)
    expected = answers(fresh(server))
    doc = fresh(server)
    if held:
        doc.values(held)

    # One session for the checks and the writes: a run of psql for each would take most of the time.
    with server.session("rows") as session:
        def after(n, error):
            assert error is None or isinstance(error, (MemoryError, ValueError)), \
                f"{label}, allocation {n}: {error!r}"
            # Asked before the document's next query, which would clean up what the failed one left.
            assert idle_in_transaction(session.query) == "0", f"{label}, allocation {n}"
            assert answers(doc) == expected, f"{label}, allocation {n}"
            if held:
                # A write between queries: the next run meets held rows of another moment.
                session.query("UPDATE t SET v = v WHERE id = 1")
                doc.values(held)

        assert failing_each_allocation(lambda: doc.values(query), after) > 0, label
    assert answers(doc) == expected


# Another session empties the table (or drops it and makes it again) and fills it in one
# transaction, again and again: no committed state is empty, and no read answers as if one were.
@pytest.mark.parametrize("rewrite", [
    "TRUNCATE r",
    "DROP TABLE r; CREATE TABLE r (id int PRIMARY KEY, v int)",
])
def test_a_table_emptied_and_filled_again_by_another_session_is_never_read_empty(server, rewrite):
    database = "rewritten_" + rewrite.split()[0].lower()
    server.create_database(database, "CREATE TABLE r (id int PRIMARY KEY, v int); "
                                     "INSERT INTO r SELECT i, i FROM generate_series(1, 50) i; CREATE SEQUENCE rounds;")
    # One transaction a round, until the writer is ended; the sequence counts the rounds.
    loop = (f"DO $$ BEGIN FOR i IN 1..10000000 LOOP EXECUTE '{rewrite}'; "
            "INSERT INTO r SELECT g, g FROM generate_series(1, 50) g; PERFORM nextval('rounds'); COMMIT; END LOOP; "
            "END $$")
    writer = subprocess.Popen(
        ["psql", "-X", "-q", "-h", "127.0.0.1", "-p", str(server.port), "-U", pg_server.USER, "-d", database,
         "-c", loop], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
        env=dict(os.environ, PGPASSWORD=pg_server.PASSWORD, PGAPPNAME="tolvo-writer"))
    rounds = "SELECT last_value FROM rounds"
    try:
        doc = fresh(server, database)
        queries = {"/r/* @| count": [50], "/r/*::v @| sum": [1275], "/r/*[::v > 25] @| count": [25],
                   "/r/* | %(v = ::v) @| count": [50], "/r/40::v": [40]}
        first = int(server.query(database, rounds)[0])
        for _ in range(40):
            for query, answer in queries.items():
                # Each query reads one table: its first read may take a new snapshot, and does.
                assert doc.values(query) == answer, query
        assert writer.poll() is None, writer.stderr.read()
        # The writer's rounds ran while the reads were made.
        assert int(server.query(database, rounds)[0]) - first > 100
    finally:
        server.query(database, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                               "WHERE application_name = 'tolvo-writer'")
        writer.wait(timeout=30)


@pytest.mark.parametrize("query", ["/q/* @| count", "/q/*::v @| sum", "/q/3::v", "/q/* | %(v = ::v) @| count"])
def test_a_server_that_stops_answering_fails_a_query_over_held_rows(server, monkeypatch, query):
    database = "silent"
    if not server.query("postgres", "SELECT 1 FROM pg_database WHERE datname = 'silent'"):
        server.create_database(database, "CREATE TABLE q (id int PRIMARY KEY, v int); "
                                         "INSERT INTO q SELECT i, i FROM generate_series(1, 1000) i;")
    monkeypatch.setenv("TOLVO_HTTP_TIMEOUT", "2")
    doc = fresh(server, database)
    before = doc.values(query)
    server.psql(database, "DELETE FROM q WHERE id = (SELECT max(id) FROM q); UPDATE q SET v = v + 1")
    after = fresh(server, database).values(query)
    assert after != before
    backend = int(server.query(database, "SELECT pid FROM pg_stat_activity WHERE datname = current_database() AND "
                                         "application_name = ''")[0])
    # The backend that serves the document's session freezes: it takes the statement and never answers.
    os.kill(backend, signal.SIGSTOP)
    try:
        started = time.monotonic()
        with pytest.raises(ValueError, match="no answer from the server within 2 s"):
            doc.values(query)
        assert time.monotonic() - started < 10
    finally:
        os.kill(backend, signal.SIGCONT)
    # Back to the usual limit: on a loaded machine the session made again may take more than 2 s.
    monkeypatch.setenv("TOLVO_HTTP_TIMEOUT", "30")
    assert doc.values(query) == after


CHANGED_SQL = """
CREATE TABLE u (id int PRIMARY KEY, label text);
INSERT INTO u VALUES (1, 'L1'), (2, 'L2'), (3, 'L3');
CREATE TABLE t (id int PRIMARY KEY, v int, w int, name text, ref int REFERENCES u (id));
INSERT INTO t SELECT i, i * 10, i * 7 % 5, CASE WHEN i % 4 = 0 THEN NULL ELSE 'n' || i END, 1 + i % 3
    FROM generate_series(1, 12) i;
CREATE TABLE scratch (id serial PRIMARY KEY, note text);
"""

# What another session changes between two queries of a long-lived document.
CHANGES = [
    "ALTER TABLE t DROP COLUMN name",
    "ALTER TABLE t DROP COLUMN w",
    "ALTER TABLE t RENAME COLUMN name TO title",
    "ALTER TABLE t ADD COLUMN extra text DEFAULT 'x'",
    "ALTER TABLE t ALTER COLUMN w TYPE text",
    "ALTER TABLE t DROP CONSTRAINT t_pkey",
    "ALTER TABLE t RENAME TO t2",
    "DROP TABLE t; CREATE TABLE t (id int PRIMARY KEY, name text, v double precision);"
    "INSERT INTO t VALUES (1, 'one', 1.5), (5, 'five', 5.5), (9, NULL, 9.5);",
    "ALTER TABLE t DROP CONSTRAINT t_ref_fkey; DROP TABLE u; CREATE TABLE u (id int PRIMARY KEY, label text, rank int);"
    "INSERT INTO u VALUES (2, 'M2', 7);",
    "DROP TABLE scratch",
    "CREATE TABLE late (id int PRIMARY KEY, n int); INSERT INTO late VALUES (1, 4);",
]

CHANGE_PROBES = [
    "/t/*::w",
    "/t/*::w @| sum",
    "/t/*::v @| sum",
    "/t/* @| count",
    "/t/5::name",
    '/t/*[::name = "n3"]::v',
    "/t/*[::w > 2] @| count",
    "/t/* | %(id = ::id; label = ::ref-->::label)",
    "/u/2<--(/t/*::ref) @| count",
    "/t/*/*::",
    "/t/*::name",
    "/t/*::title",
    "/t/*::extra",
    "/t/* | %(id = ::id; title = ::title; name = ::name)",
    '/t/*[::title = "n3"] @| count',
    '/t/*[::name = "n3"] @| count',
    "/t/9/*::",
    "/t2/*::w @| sum",
    "/*/* @| count",
    "/* | %(t = :::name)",
    "/*::::columns",
    "/late/*::n",
    "/u/*::rank",
]

_databases = itertools.count()


@pytest.mark.parametrize("change", CHANGES)
@pytest.mark.parametrize("first", [None, "/t/5::v", "/t/*::v", "/t/*/*::", "/u/*/*::", "/t/* @| count"])
def test_a_change_another_session_made_is_answered_as_a_fresh_document_answers(server, change, first):
    database = f"changed_{next(_databases)}"
    server.create_database(database, CHANGED_SQL)
    doc = fresh(server, database)
    if first:
        doc.values(first)
    server.psql(database, change)
    assert answers(doc, CHANGE_PROBES) == answers(fresh(server, database), CHANGE_PROBES)
    # And again after a write to another table, once the document holds what the probes read.
    server.psql(database, "INSERT INTO u VALUES (4, 'L4')")
    assert answers(doc, CHANGE_PROBES) == answers(fresh(server, database), CHANGE_PROBES)


@needs_injection
@pytest.mark.parametrize("road", ["/t/* | %(id = ::id; name = ::name; title = ::title)", "/t/5::title",
                                  "/t/*::v @| sum", "/*::::columns"])
def test_a_query_that_runs_out_of_memory_as_it_meets_a_change_leaves_it_to_the_next(server, road):
    database = f"changed_{next(_databases)}"
    server.create_database(database, CHANGED_SQL)
    doc = fresh(server, database)
    doc.values("/t/*/*::")
    names = ["name", "title"]
    # One session for the changes and the checks: a run of psql for each would take most of the time.
    with server.session(database) as session:
        def change():
            # Every run meets a change: the column renamed, and back.
            session.query(f"ALTER TABLE t RENAME COLUMN {names[0]} TO {names[1]}")
            names.reverse()

        change()
        # A failed read writes nothing: the database is in one of the two states the renames
        # give, and a fresh document's answers in each are asked once.
        fresh_answers = {}

        def after(n, error):
            assert isinstance(error, (MemoryError, ValueError)), f"allocation {n}: {error!r}"
            assert idle_in_transaction(session.query) == "0", f"allocation {n}"
            if names[0] not in fresh_answers:
                fresh_answers[names[0]] = answers(fresh(server, database), CHANGE_PROBES)
            assert answers(doc, CHANGE_PROBES) == fresh_answers[names[0]], f"allocation {n}"
            change()

        assert failing_each_allocation(lambda: doc.values(road), after) > 0
    assert answers(doc, CHANGE_PROBES) == answers(fresh(server, database), CHANGE_PROBES)


FORKED = """
import gc
doc = _tolvo.open({url!r}, no_graft=True)
# Asked of the server, holding no rows: every later count is asked again on the document's session.
print(doc.values("/t/* @| count"), flush=True)
pid = os.fork()
if pid == 0:
    if {child_reads!r}:
        print(doc.values("/t/*::v"), flush=True)
    del doc
    gc.collect()
    sys.exit(0)
_, status = os.waitpid(pid, 0)
print(status, flush=True)
print(doc.values("/t/* @| count"), flush=True)
print(doc.values("/t/*::v"), flush=True)
"""


@pytest.mark.parametrize("tls", [False, True], ids=["plain", "tls"])
@pytest.mark.parametrize("child_reads", [False, True], ids=["child exits", "child reads"])
def test_a_forked_child_leaves_the_parents_session_alone(server, tls, child_reads):
    database, options = ("tlsdb", {"sslmode": "verify-full", "sslrootcert": server.ca}) if tls else ("rows", {})
    reference = fresh(server, database, **options)
    rows, counted = str(reference.values("/t/*::v")), str(reference.values("/t/* @| count"))
    lines = finish(child(FORKED.format(url=server.url(database, **options), child_reads=child_reads),
                         memory_mib=300, cpu_seconds=30), wall_seconds=60)
    assert lines == [counted] + ([rows] if child_reads else []) + ["0", counted, rows]


def test_names_a_sql_ascii_database_keeps_in_no_encoding_read_with_replacement_characters(server):
    server.psql("postgres", "CREATE DATABASE rawnames ENCODING 'SQL_ASCII' TEMPLATE template0 LC_COLLATE 'C' "
                            "LC_CTYPE 'C'")
    done = subprocess.run(
        ["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p", str(server.port), "-U", pg_server.USER,
         "-d", "rawnames"],
        input=b'CREATE TABLE "caf\xe9" (id int PRIMARY KEY, "n\xe9" text, plain int);\n'
              b'INSERT INTO "caf\xe9" VALUES (1, \'x\xe9\', 10), (2, \'y\', 20);\n',
        capture_output=True, env=dict(os.environ, PGPASSWORD=pg_server.PASSWORD, PGCLIENTENCODING="SQL_ASCII"))
    assert done.returncode == 0, done.stderr
    doc = fresh(server, "rawnames")
    assert doc.nodes("/*") == ["/caf\ufffd"]
    assert doc.values("/*::::columns") == [["id", "n\ufffd", "plain"]]
    assert doc.values("/*/1/*::") == [1, "x\ufffd", 10]
    assert doc.values("/*/2::plain") == [20]
    assert doc.values("/*/*::plain @| sum") == [30]
    assert doc.values("/*/*[::plain > 10] @| count") == [1]
