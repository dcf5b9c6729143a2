"""Importing the module binds none of the libraries that only some sources need: each is
opened the first time a query needs it, or is linked into the module itself."""

import json
import os
import pathlib
import subprocess
import sys
import zipfile

import pytest

import _tolvo

# Libraries opened on first use, by the start of their file name. The PDF reader and time zone
# libraries are our own, beside the module; the libraries they call come with them (the time
# zone library is opened by a named zone of a Bolt date-time: test_memgraph.py).
LAZY = ("libcurl.so", "libpq.so", "libarchive.so", "libchm.so", "libdjvulibre.so", "libssl.so", "libcrypto.so",
        "libldap", "liblber", "librdkafka.so", "libsqlite3.so",
        "libstemmer.so", "libfyaml.so", "libbz2.so", "libicuuc.so", "_tolvo_pdf.so", "libqpdf.so", "libgnutls.so",
        "_tolvo_zones.so", "libdate-tz.so")

# Libraries linked into the module from their static archives: never mapped on their own, even
# when a query uses them.
LINKED_IN = ("libgumbo.so", "libcmark-gfm", "libtree-sitter.so", "libpcre2-8.so", "liblzma.so", "libzstd.so")

FIXTURES = pathlib.Path(__file__).resolve().parents[1] / "fixtures"

MAPPED = """
import json, sys
import _tolvo
def mapped():
    return sorted({line.split()[-1].rsplit("/", 1)[-1] for line in open("/proc/self/maps") if ".so" in line})
before = mapped()
answer = None
if sys.argv[2]:
    answer = _tolvo.open(sys.argv[1]).values(sys.argv[2])
print(json.dumps({"before": before, "after": mapped(), "answer": answer}))
"""


def run(target, query):
    out = subprocess.run([sys.executable, "-c", MAPPED, target, query], capture_output=True, text=True,
                         check=True)
    return json.loads(out.stdout)


def loaded(names, prefix):
    return any(name.startswith(prefix) for name in names)


def write_zip(path, compression):
    with zipfile.ZipFile(path, "w", compression=compression) as z:
        z.writestr("t.txt", "x")


# Each source by its file name: what the file holds (text, or a function that writes it).
SOURCES = {
    "a.json": '{"a": "x"}',
    "a.yaml": "a: x\n",
    "a.html": "<p>x</p>",
    "a.md": "# T\n\nx\n",
    "a.py": "def f():\n    return 1\n",
    "bzip2.zip": lambda path: write_zip(path, zipfile.ZIP_BZIP2),
    "lzma.zip": lambda path: write_zip(path, zipfile.ZIP_LZMA),
}


def source(tmp_path, target):
    """The target to open: the file written under its name, after the reader's prefix if any."""
    prefix, _, name = target.rpartition(":")
    if name.endswith(".pdf"):
        path = FIXTURES / "pdf" / name
    else:
        path = tmp_path / name
        content = SOURCES[name]
        if callable(content):
            content(path)
        else:
            path.write_text(content, encoding="utf-8")
    return f"{prefix}:{path}" if prefix else str(path)


def test_import_binds_no_lazy_library(tmp_path):
    result = run(source(tmp_path, "a.json"), "")
    for prefix in LAZY + LINKED_IN:
        assert not loaded(result["before"], prefix), prefix
    assert loaded(result["before"], "_tolvo")


@pytest.mark.parametrize(
    "target, query, libraries, answer",
    [
        ("a.json", "/a | sha256", {"libcrypto.so"},
         ["e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"]),
        ("a.json", "/a:: | stem(en)", {"libstemmer.so", "libicuuc.so"}, ["x"]),
        ("a.yaml", "/a::", {"libfyaml.so"}, ["x"]),
        ("a.json", "/a:: | nfd", {"libicuuc.so"}, ["x"]),
        ("bzip2.zip", '/"t.txt"::', {"libbz2.so"}, ["x"]),
        ("objects.pdf", "/trailer @| count", {"_tolvo_pdf.so", "libqpdf.so", "libgnutls.so"}, [1]),
        ("a.json", "/a @| count", set(), [1]),
    ],
)
def test_a_library_is_opened_when_a_query_needs_it(tmp_path, target, query, libraries, answer):
    result = run(source(tmp_path, target), query)
    assert result["answer"] == answer
    for prefix in LAZY:
        assert not loaded(result["before"], prefix), prefix
        assert loaded(result["after"], prefix) == (prefix in libraries), prefix


@pytest.mark.parametrize(
    "target, query, answer",
    [
        ("a.html", "//p::", ["x"]),
        ("text:a.md", "//* @| count", [2]),
        ("a.py", "//* @| count", [6]),
        ("lzma.zip", '/"t.txt"::', ["x"]),
        ("a.json", '/a:: | s("x+", "y")', ["y"]),
    ],
)
def test_a_library_linked_in_is_never_mapped(tmp_path, target, query, answer):
    result = run(source(tmp_path, target), query)
    assert result["answer"] == answer
    for prefix in LINKED_IN:
        assert not loaded(result["after"], prefix), prefix


MISSING = """
import sys
import _tolvo
try:
    _tolvo.open(sys.argv[1]).values(sys.argv[2])
except ImportError as error:
    print(error)
print(_tolvo.loads('{"a": 1}', "json").values("/a::"))
"""


def test_a_missing_library_fails_the_query_that_needs_it_by_name(tmp_path):
    # The module alone, without the libraries that sit beside it.
    alone = tmp_path / "alone"
    alone.mkdir()
    (alone / "_tolvo.abi3.so").symlink_to(pathlib.Path(_tolvo.__file__).resolve())
    out = subprocess.run([sys.executable, "-c", MISSING, str(FIXTURES / "pdf" / "objects.pdf"), "/trailer @| count"],
                         capture_output=True, text=True, check=True, env={**os.environ, "PYTHONPATH": str(alone)})
    failure, other = out.stdout.splitlines()
    assert failure.startswith("the shared library _tolvo_pdf.so (package libqpdf29) cannot be loaded: ")
    assert other == "[1]"
