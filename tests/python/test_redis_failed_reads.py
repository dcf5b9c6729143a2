"""A Redis read that runs out of memory part-way leaves its document as it was: every later query
answers as a fresh document's, over a connection whose replies are all read."""
import pytest

import _tolvo
import redis_server
from failure_kit import (each_failed_read_leaves_a_fresh_document, failed_reads_one_after_another_leave_it_whole,
                          needs_injection, probe_answers)

pytestmark = needs_injection

PROBES = [
    "/* @| count",
    "/k/* @| count",
    "/k/*::",
    "/k/7::",
    "/h::f1",
    "/h/*::",
    "/l/*::",
    "/s/*::",
    "/z/*::::score",
    "/st/*/*::",
    "/doc/items/*::",
    "/** @| count",
]


@pytest.fixture(scope="module")
def server():
    s = redis_server.started()
    try:
        c = s.client()
        # Keys of one parent read one after another: their types and contents are asked ahead,
        # many to a pipeline.
        for i in range(1, 41):
            c.call("SET", f"k:{i}", f"value {i} " + "x" * (i % 5))
        c.call("HSET", "h", "f1", "one", "f2", '{"n": [1, 2]}', "f3", "three")
        c.call("RPUSH", "l", "a", "b", "c")
        c.call("SADD", "s", "x", "y", "z")
        c.call("ZADD", "z", 1, "c", 2, "a")
        c.call("XADD", "st", "1-0", "f", "v", "g", "w")
        c.call("SET", "doc", '{"items": [1, "two", {"three": 3}]}')
        c.close()
        yield s
    finally:
        s.stop()


# Each read road, with what the document holds before it.
ROADS = [
    (None, "/k/*::"),
    ("/k/3::", "/k/*::"),
    (None, "/k/* | %(v = ::)"),
    (None, "/h/*::"),
    (None, "/h::f2"),
    (None, "/l/* @| count"),
    (None, "/z/*::::score"),
    (None, "/st/*/*::"),
    (None, "/doc/items/*::"),
    (None, "/** @| count"),
    ("/k/*::", "/*<string> @| count"),
]


def primed(url, held):
    document = _tolvo.open(url)
    if held:
        document.values(held)
    return document


def answers(document):
    return probe_answers(document, PROBES)


@pytest.mark.parametrize("held, road", ROADS, ids=[f"{h} then {r}" for h, r in ROADS])
def test_a_read_that_runs_out_of_memory_leaves_the_document_as_it_was(server, held, road):
    """What a failed read left on its connection is met by the same document's next queries."""
    url = server.url()
    each_failed_read_leaves_a_fresh_document(lambda: _tolvo.open(url), lambda: primed(url, held), road, answers)


@pytest.mark.parametrize("held, road", ROADS, ids=[f"{h} then {r}" for h, r in ROADS])
def test_reads_that_fail_one_after_another_on_one_document_leave_it_whole(server, held, road):
    """Each failure meets what the ones before it left: a connection made again part-way among them."""
    url = server.url()
    failed_reads_one_after_another_leave_it_whole(lambda: _tolvo.open(url), primed(url, held), road, answers)
