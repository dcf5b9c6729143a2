# Readers that once spun without end on a small hostile file: an SQLite view that computes rows
# for ever, and a DjVu bundle the decoder leaves started for good. Each case runs in a child
# process under an address-space and a processor-time limit, and must end in well under a second.
import os
import sqlite3

import pytest

from test_bounded_cost import run_limited

# What the child prints: the answer or the error, then the seconds the call took.
CALL = """
import time
started = time.monotonic()
try:
    print(repr(_tolvo.open({target!r}, no_graft=True).values({query!r})))
except ValueError as error:
    print("ValueError:", error)
print(time.monotonic() - started)
"""

# Far below the half minute a hostile case took, far above what a refusal takes on a loaded machine.
SECONDS = 3


def database(path, sql):
    connection = sqlite3.connect(path)
    connection.executescript(sql)
    connection.commit()
    connection.close()
    return str(path)


ENDLESS = "CREATE VIEW v AS WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x FROM c;"
# The work a read may take: a floor, and a share for each byte of the database, counted by thousands.
STEPS = "the read needs more than {steps} steps of work"


def steps_allowed(path):
    return (2**23 + 256 * os.path.getsize(path)) // 1000 * 1000


@pytest.mark.parametrize("sql, query, expected", [
    (ENDLESS, "/v/* @| count", "ValueError: refused: loading table 'v': " + STEPS),
    (ENDLESS + "CREATE TABLE t(a); INSERT INTO t VALUES (1), (2); CREATE VIEW w AS SELECT * FROM v AS a, v AS b;",
     "//* @| count", "ValueError: refused: loading table 'v': " + STEPS),
    (ENDLESS + "CREATE VIEW w AS SELECT * FROM v AS a, v AS b;", "/w/* @| count",
     "ValueError: refused: loading table 'w': " + STEPS),
    # A join whose rows are many times the database's own stays within the work it may take.
    ("CREATE TABLE t(a); WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c LIMIT 400) "
     "INSERT INTO t SELECT x FROM c; CREATE VIEW pairs AS SELECT l.a AS l, r.a AS r FROM t AS l, t AS r;",
     "/pairs/* @| count", "[160000]"),
])
def test_sqlite_reads_are_bounded_in_work(tmp_path, sql, query, expected):
    path = database(tmp_path / "hostile.db", sql)
    answer, seconds = run_limited(CALL.format(target=path, query=query), memory_mib=300, cpu_seconds=20)
    assert answer == expected.format(steps=steps_allowed(path))
    assert float(seconds) < SECONDS


def test_a_large_table_reads_whole_within_its_work(tmp_path):
    # The work a read may take grows with the database: 300,000 rows sorted twice through a view.
    path = database(tmp_path / "large.db", "CREATE TABLE t(a, b); WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                    "SELECT x+1 FROM c LIMIT 300000) INSERT INTO t SELECT x, printf('row %d', x) FROM c; "
                    "CREATE VIEW backwards AS SELECT b FROM t ORDER BY a DESC;")
    body = f"""
        doc = _tolvo.open({path!r})
        print(doc.values("/backwards/* @| count"), doc.values("/backwards/*[1]::b"))
    """
    assert run_limited(body, memory_mib=800, cpu_seconds=60) == ["[300000] ['row 1']"]


# A bundle with two directories and components named "/../": the decoder reports the damage and
# then leaves its job started, posting nothing more.
STUCK_BUNDLE = bytes.fromhex(
    "41542654464f524d000001ef4d4d44444e44495200000042810004000000900000011a00200168000001b268000001"
    "b2ffffc6bf8a1a53620a8a7e0a2f2e2e2f8eb44e41564d0000002effffc549ffffff434c0000000f31034e44495200"
    "000042810004000000900000011a00200168000001b268000001b2ffffc6bf8a1a53620a8a7e0aef4ca2ad8eb44e41"
    "564d0000002effffc549ffffff434c0000000f3103000000000000732f2e")


def test_a_djvu_bundle_the_decoder_cannot_finish_is_refused_at_once(tmp_path):
    path = tmp_path / "hang.djvu"
    path.write_bytes(STUCK_BUNDLE)
    answer, seconds = run_limited(CALL.format(target="text:" + str(path), query="//* @| count"),
                                  memory_mib=300, cpu_seconds=20)
    assert answer == (f"ValueError: reading {path} as DjVu: not a DjVu document: "
                      "Corrupted IFF file (Mangled chunk boundaries).")
    assert float(seconds) < SECONDS
