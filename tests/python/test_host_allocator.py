# The module is a guest in a process whose allocator may be its own: a program or a preloaded
# library may replace operator new and operator delete, as the standard allows, with functions
# that keep their own bookkeeping beside each block. Every block the module and the libraries
# beside it take must go back to the function that pairs with the one that gave it: two checkers
# watch a short session, an allocator with a header (a fixture the test builds) that ends the
# process on the first block given back otherwise, and valgrind.
import os
import shutil
import subprocess
import sys

import pytest

from conftest import FIXTURES
from memory_limit import LIMIT_SOURCE, SANITIZED

# Reads of several kinds, the PDF ones through the library beside the module, and a refusal.
SESSION = """
import json, sys
import _tolvo
doc = _tolvo.loads(json.dumps([{"a": i, "b": "x" * (i % 50)} for i in range(2000)]), "json")
print(doc.values("/*[::a > 1990]::a @| sum"))
print(doc.values("/* @| sort_by(::a) @| last"))
print(_tolvo.loads("a,c\\n1,2\\n3,4\\n", "csv").values("/*[2]::c"))
print(_tolvo.loads('<r><e k="1"/><e k="2"/></r>', "xml").values("/r/e::k"))
print(_tolvo.loads("a: [1, 2]", "yaml").values("/a/*::"))
try:
    doc.values("/*[")
except ValueError:
    print("refused")
print(len(_tolvo.open(sys.argv[1]).nodes("//*")) > 0)
print(len(_tolvo.open("text:" + sys.argv[1]).nodes("//*")) > 0)
"""
ANSWERS = ["[17955]", "['1999']", "['4']", "['1', '2']", "[1, 2]", "refused", "True", "True"]

# Under the allocator the session's blocks are counted (the module's allocations reach it), and
# then it runs out of memory: the failure thrown by the allocator's own operator new is told with
# the size asked.
UNDER_ALLOCATOR = LIMIT_SOURCE + SESSION + """
import ctypes
print(ctypes.CDLL(None).header_allocator_blocks() > 1000)
limit_memory(30)
try:
    doc.values("/* @| sort_by(::a) @| window(0..) @| count")
except MemoryError as failure:
    print(str(failure).startswith("out of memory") and "bytes" in str(failure))
"""


@pytest.fixture(scope="module")
def header_allocator(tmp_path_factory):
    compiler = shutil.which("g++")
    assert compiler, "g++ builds the test's allocator"
    library = tmp_path_factory.mktemp("allocator") / "header_allocator.so"
    subprocess.run([compiler, "-std=c++20", "-O2", "-shared", "-fPIC", "-o", str(library),
                    str(FIXTURES / "host" / "header_allocator.cpp")], check=True)
    return library


PDF = str(FIXTURES / "pdf" / "objects.pdf")


@pytest.mark.skipif(SANITIZED, reason="the sanitizer's runtime holds the allocation functions")
def test_blocks_go_back_to_a_preloaded_allocator(header_allocator):
    env = dict(os.environ, LD_PRELOAD=str(header_allocator))
    done = subprocess.run([sys.executable, "-c", UNDER_ALLOCATOR, PDF], capture_output=True, text=True, env=env,
                          timeout=120)
    assert done.returncode == 0, done.stderr[-3000:]
    assert done.stdout.splitlines() == ANSWERS + ["True", "True"], done.stderr[-3000:]


# Valgrind replaces the allocation functions of the C++ runtime and of the C library, and tells
# every block given back to a function of another family.
@pytest.mark.skipif(SANITIZED, reason="the sanitizer's runtime holds the allocation functions")
def test_valgrind_sees_no_block_given_back_to_another_allocator():
    valgrind = shutil.which("valgrind")
    assert valgrind, "valgrind checks the session (apt-get install valgrind)"
    env = dict(os.environ, PYTHONMALLOC="malloc")
    done = subprocess.run([valgrind, "--error-limit=no", sys.executable, "-c", SESSION, PDF], capture_output=True,
                          text=True, env=env, timeout=600)
    assert done.returncode == 0, done.stderr[-3000:]
    assert done.stdout.splitlines() == ANSWERS
    assert "Mismatched free() / delete" not in done.stderr and "Invalid free() / delete" not in done.stderr, \
        done.stderr[-3000:]
