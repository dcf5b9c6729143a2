"""A bracket comparing a member of each item with a number, answered by the JSON document
itself (the kept items, or only their count), gives the answers of the executor's own walk."""
import json
import re

import pytest

import _tolvo


def doc_of(items):
    return json.dumps({"items": items, "other": {"p": 1}})


# More items than a provenance names, so that the elided rest is compared too.
MANY = [{"id": i, "p": v, "c": "ab"[i % 2]} for i, v in enumerate(
    [60, 10.5, 70, 50, -3, 50.0, 1e2, 80, 90, 100, 5, 51, 49, 50, 0, -0.0, 1000, 7, 8, 9, 55, 65,
     9007199254740993, -9007199254740993, 1e308, -1e308, 5e-324, 2147483648, -2147483649], 1)]

DOCS = {
    "many": doc_of(MANY),
    # the member after others, first of two with its key, beside containers
    "shapes": doc_of([{"a": [1, {"p": 99}], "p": 51, "p2": 1}, {"q": {"p": 70}, "p": 49.5},
                      {"p": 50, "p": 80}]),
    # texts that read as numbers are compared as those numbers
    "texts": doc_of([{"p": "60"}, {"p": " 7 "}, {"p": 50}, {"p": "1e2"}]),
    # any item without a number there leaves the whole step to the walk
    "a word": doc_of([{"p": 60}, {"p": "abc"}]),
    "a null": doc_of([{"p": 60}, {"p": None}]),
    "a boolean": doc_of([{"p": 60}, {"p": True}]),
    "a list": doc_of([{"p": 60}, {"p": [70]}]),
    "an object": doc_of([{"p": 60}, {"p": {"v": 70}}]),
    "absent": doc_of([{"p": 60}, {"q": 70}]),
    "an array item": doc_of([{"p": 60}, [70]]),
    "a scalar item": doc_of([{"p": 60}, 70]),
    "empty": doc_of([]),
    # short decimals, held in their nodes, among floats that are not: near the literals compared
    "decimals": '{"items": [' + ", ".join('{"p": %s}' % t for t in (
        "50.01", "49.99", "50.0000001", "49.9999999", "50.00", "-50.5", "-0.0", "0.0", "1e-7", "0.1",
        "26843545.5", "26843546.5", "-26843545.5", "50.000000001", "5.0e1", "500e-1", "-3.0")) + '], "other": {}}',
}

# TOML documents are read into the same tree: its own floats nan, inf and -inf among ints and floats.
TOML_DOCS = {
    "toml numbers": "[other]\np = 1\n" + "".join(
        f"[[items]]\nid = {i}\np = {v}\n" for i, v in enumerate(
            ["nan", "inf", "-inf", "50", "50.0", "60", "-3", "1e2", "+nan", "-0.0", "51", "9007199254740993",
             "49.5", "0", "2147483648"])),
    "toml with a text": '[[items]]\np = 60\n[[items]]\np = "70"\n[[items]]\np = inf\n',
    "toml with a date": "[[items]]\np = 60\n[[items]]\np = 1979-05-27\n",
}

TESTS = ["[::p > 50]", "[::p >= 50]", "[::p = 50]", "[::p != 50]", "[::p < 50.5]", "[::p <= -3]",
         "[::p > 1e300]", "[::p > 9007199254740992]", "[::p = 9007199254740993]", "[::p < -2147483648]",
         "[::p > 0.0]", "[::c > 1]", "[::q > 1]", '[::p = "50"]', "[::p]"]


def answer(values):
    # A provenance names the moment of access, to the second: two reads may fall either side of one.
    return [re.sub(r"@\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", "@<accessed>", v) if isinstance(v, str) else v
            for v in values]


# (format, document name) for every document and the format it is read as
READINGS = [(fmt, name) for fmt in ("json", "json2") for name in DOCS] + [("toml", name) for name in TOML_DOCS]


def load(fmt, name):
    return _tolvo.loads(TOML_DOCS[name] if fmt == "toml" else DOCS[name], fmt)


@pytest.mark.parametrize("fmt,name", READINGS)
@pytest.mark.parametrize("test", TESTS)
@pytest.mark.parametrize("tail", ["", " | $_:::@origin", " | $_:::elided", " | $_:::provenance"])
def test_counts_equal_the_walked_ones(fmt, name, test, tail):
    doc = load(fmt, name)
    # behind a first bracket the document cannot apply the test: the executor walks every item
    walked = answer(doc.values(f"/items/*[true]{test} @| count{tail}"))
    assert answer(doc.values(f"/items/*{test} @| count{tail}")) == walked


@pytest.mark.parametrize("fmt,name", READINGS)
@pytest.mark.parametrize("test", TESTS)
def test_kept_items_equal_the_walked_ones(fmt, name, test):
    doc = load(fmt, name)
    assert doc.nodes(f"/items/*{test}") == doc.nodes(f"/items/*[true]{test}")


@pytest.mark.parametrize("fmt", ["json", "json2"])
def test_counts_the_kept_items(fmt):
    doc = _tolvo.loads(DOCS["many"], fmt)
    for op, holds in ((">", lambda p, v: p > v), ("<=", lambda p, v: p <= v), ("=", lambda p, v: p == v)):
        for literal in (50, 0, -3, 1e300, 9007199254740992):
            expected = sum(1 for item in MANY if holds(item["p"], literal))
            assert doc.values(f"/items/*[::p {op} {literal}] @| count") == [expected], (op, literal)
