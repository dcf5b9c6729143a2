"""A long-lived PostgreSQL document over a table other sessions write between its queries: every
query answers as a fresh document (and as psql) does, and what the server can answer (counts,
sums) is asked of it rather than made from the table read whole again."""

import os

import pytest

import _tolvo
import pg_server

ROWS_SQL = """
CREATE TABLE t (id int PRIMARY KEY, v int, w text);
INSERT INTO t SELECT i, i % 17, repeat(chr(97 + i % 3), i % 4) FROM generate_series(1, 400) i;
"""

PROBES = ["/t/7::v", "/t/* @| count", "/t/*[::v > 8] @| count", "/t/*::v @| sum", "/t/*[::v = 3]::id",
          '/t/*[::w = "bb"]::id', "/t/*::w @| count", "/t/* | %(v = ::v; w = ::w) @| jsonl", "/t/398 | %(w = ::w)"]

# What the document holds before the writes begin.
HELD = [None, "/t/7::v", "/t/* | %(v = ::v)", "/t/*[::v = 3]::w", "/t/*::w", "/t/* @| count"]


def writes(n):
    """The nth write: rows updated (the keyed row 7 among them), added and deleted in turn."""
    return [f"UPDATE t SET v = (v + 5) % 17, w = w || 'b' WHERE id IN (7, {n % 400 + 1})",
            f"INSERT INTO t VALUES ({1000 + n}, 3, 'bb')",
            f"DELETE FROM t WHERE id = (SELECT max(id) FROM t WHERE id < 400 AND id <> 7)",
            f"UPDATE t SET v = NULL WHERE id = {n % 400 + 2}"][n % 4]


@pytest.fixture(scope="module")
def server():
    s = pg_server.started_server()
    try:
        yield s
    finally:
        s.stop()


def fresh(server, database):
    return _tolvo.open(server.url(database), no_graft=True)


def database_for(server, label):
    name = "held_" + "".join(c if c.isalnum() else "_" for c in label)[:50]
    server.psql("postgres", f'DROP DATABASE IF EXISTS "{name}"')
    server.create_database(name, ROWS_SQL)
    return name


@pytest.mark.parametrize("held", HELD, ids=[h or "nothing" for h in HELD])
def test_after_writes_between_queries_every_query_answers_as_a_fresh_document(server, held):
    database = database_for(server, held or "nothing")
    doc = fresh(server, database)
    if held:
        doc.values(held)
    n = 0
    # One session for the writes and psql's answers: a run of psql for each would take most of the time.
    with server.session(database) as session:
        for _ in range(2):
            for probe in PROBES:
                session.query(writes(n))
                n += 1
                expected = fresh(server, database).values(probe)
                assert doc.values(probe) == expected, (probe, n)
                # Asked again with no write between, from what the query before left held.
                assert doc.values(probe) == expected, (probe, n, "again")
        # The server's own answers, as psql gives them.
        assert doc.values("/t/* @| count") == [int(session.query("SELECT count(*) FROM t")[0])]
        assert doc.values("/t/*::v @| sum") == [int(session.query("SELECT sum(v) FROM t")[0])]
        assert doc.values("/t/*[::v > 8] @| count") == [int(session.query("SELECT count(*) FROM t WHERE v > 8")[0])]


def whole_reads(log, start):
    """The statements the server logged from `start` on that read table t without a condition."""
    with open(log, encoding="utf-8", errors="replace") as f:
        f.seek(start)
        statements = [line for line in f if "statement:" in line and '"t"' in line]
    return [line for line in statements if "WHERE" not in line and "count(" not in line and "sum(" not in line]


# Counts, sums and lookups by key after a write, more times than a document's budget of calls by
# key: a table the document listed before is never read whole again for them.
@pytest.mark.parametrize("held", ["/t/* | %(v = ::v)", "/t/*::w", "/t/5::v"])
def test_counts_sums_and_keys_after_writes_are_asked_of_the_server(server, held):
    database = database_for(server, "asked " + held)
    server.psql("postgres", f'ALTER DATABASE "{database}" SET log_statement = \'all\'')
    log = os.path.join(server.dir, "log")
    doc = fresh(server, database)
    doc.values(held)
    start = os.path.getsize(log)
    with server.session(database) as session:
        for n in range(70):
            session.query(writes(n))
            expected = fresh(server, database)
            for probe in ["/t/* @| count", "/t/*::v @| sum", "/t/*[::v > 8] @| count", f"/t/{n % 5 + 3}::v"]:
                assert doc.values(probe) == expected.values(probe), (probe, n)
    assert whole_reads(log, start) == []
    # A query that needs the rows still reads them.
    doc.values("/t/* | %(v = ::v) @| count")
    assert whole_reads(log, start) != []
