"""Importing the module binds none of the libraries that only some sources need: each is
opened the first time a query needs it."""

import json
import subprocess
import sys

import pytest

# Libraries opened on first use, by the start of their file name.
LAZY = ("libcurl.so", "libpq.so", "libarchive.so", "libchm.so", "libdjvulibre.so", "libssl.so", "libcrypto.so",
        "libldap", "liblber", "librdkafka.so", "libsqlite3.so",
        "libstemmer.so")

MAPPED = """
import json, sys
import _tolvo
def mapped():
    return sorted({line.split()[-1].rsplit("/", 1)[-1] for line in open("/proc/self/maps") if ".so" in line})
before = mapped()
answer = None
if sys.argv[1]:
    answer = _tolvo.loads('{"a": "x"}', "json").values(sys.argv[1])
print(json.dumps({"before": before, "after": mapped(), "answer": answer}))
"""


def run(query):
    out = subprocess.run([sys.executable, "-c", MAPPED, query], capture_output=True, text=True, check=True)
    return json.loads(out.stdout)


def loaded(names, prefix):
    return any(name.startswith(prefix) for name in names)


def test_import_binds_no_lazy_library():
    result = run("")
    for prefix in LAZY:
        assert not loaded(result["before"], prefix), prefix
    # The module itself and what every document needs are there.
    assert loaded(result["before"], "_tolvo")
    assert loaded(result["before"], "libicuuc.so")


@pytest.mark.parametrize(
    "query, library, answer",
    [
        ("/a | sha256", "libcrypto.so", ["e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"]),
        ("/a:: | stem(en)", "libstemmer.so", ["x"]),
        ("/a @| count", None, [1]),
    ],
)
def test_a_library_is_opened_when_a_query_needs_it(query, library, answer):
    result = run(query)
    assert result["answer"] == answer
    for prefix in LAZY:
        assert not loaded(result["before"], prefix), prefix
        assert loaded(result["after"], prefix) == (prefix == library), prefix
