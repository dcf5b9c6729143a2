"""Running out of memory is a MemoryError, whatever the call was doing when it happened. The loader
gives a library's thread-local storage to a thread on first use and ends the whole process when it
finds no memory then; so the first query of a fresh interpreter, exhausting memory at once, is run
in many children, and none may end otherwise than with the exception."""
import json
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import pytest

from memory_limit import LIMIT_SOURCE, SANITIZED, child_env

ROOM_MIB = 400

FIRST_QUERY = LIMIT_SOURCE + """
import json, sys
import _tolvo
limit_memory({room})
try:
    _tolvo.run({query!r}, json.dumps(list(range(20000))), "json")
    print("finished")
except MemoryError:
    print("MemoryError")
"""


def first_query(query):
    code = FIRST_QUERY.format(room=ROOM_MIB, query=query)
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=300,
                          env=child_env(ROOM_MIB))
    return done.returncode, done.stdout.strip(), done.stderr[-300:]


@pytest.mark.skipif(SANITIZED, reason="the sanitizer's allocator, not an address-space limit, holds the "
                    "children's memory there, and it ends a child past its resident limit with a report")
@pytest.mark.parametrize("query, runs", [
    # Every window of 20,000 items: far more than the room.
    ("/*:: @| window(0..) @| count", 20),
])
def test_the_first_query_out_of_memory_raises_memory_error(query, runs):
    with ThreadPoolExecutor(max_workers=4) as pool:
        outcomes = list(pool.map(first_query, [query] * runs))
    assert outcomes == [(0, "MemoryError", "")] * runs
