"""translate: jq filters as query text, checked against the case table,
against the query engine, and against Debian's jq on the same file."""

import json
import pathlib
import shutil
import subprocess

import pytest

import _tolvo
from conftest import FIXTURES

CASES = pathlib.Path(__file__).resolve().parent.parent / "cases"
PEOPLE = FIXTURES / "translate" / "people.json"
STORE = FIXTURES / "translate" / "store.json"


def table(name):
    return json.loads((CASES / name).read_text(encoding="utf-8"))


JQ_CASES = table("translate_jq.json")


@pytest.mark.parametrize("case", JQ_CASES, ids=[c["source"] for c in JQ_CASES])
def test_jq_case(case):
    if "error" in case:
        with pytest.raises(ValueError) as raised:
            _tolvo.translate(case["source"], "jq")
        assert str(raised.value) == case["error"]
    else:
        assert _tolvo.translate(case["source"], "jq") == case["text"]


@pytest.mark.parametrize("fixture", [PEOPLE, STORE], ids=["array", "object"])
def test_every_jq_translation_runs(fixture):
    doc = _tolvo.load(str(fixture))
    for case in JQ_CASES:
        if "text" in case:
            doc.values(case["text"])  # raises when the text does not parse or run


# (filter, file, whether jq boxes into one array what the query streams)
AGAINST_JQ = [
    (".[] | .name", PEOPLE, False),
    (".[2].name", PEOPLE, False),
    (".[-1].name", PEOPLE, False),
    (".[1:3] | map(.name)", PEOPLE, True),
    (".[-2:] | map(.age)", PEOPLE, True),
    (".[:2] | map(.age)", PEOPLE, True),
    (".[2:4][] | .name", PEOPLE, False),
    (".[] | select(.age > 30) | .name", PEOPLE, False),
    (".[] | select(.a == 1 and .b != 2 or .c == 0) | .name", PEOPLE, False),
    (".[] | select(.price <= 7) | .name", PEOPLE, False),
    (".[] | select(.name == \"Cy\") | .age", PEOPLE, False),
    (".[] | select(has(\"tags\")) | .name", PEOPLE, False),
    ("map(.price) | add", PEOPLE, False),
    ("map(.age) | max", PEOPLE, False),
    ("map(.age) | min", PEOPLE, False),
    ("[.[] | .a] | unique", PEOPLE, True),
    ("[.[] | .a] | length", PEOPLE, False),
    (".[0].tags | length", PEOPLE, False),
    (".[0].name | length", PEOPLE, False),
    (".[0].tags[]", PEOPLE, False),
    (".a.b", STORE, False),
    (".a.n[1:]", STORE, True),
    (".a.n | sort", STORE, True),
    (".items[] | .name", STORE, False),
    ("keys", STORE, True),
    (".title", STORE, False),
]


def jq_values(source, path):
    lines = subprocess.run(["jq", "-c", source, str(path)], check=True, capture_output=True,
                           text=True).stdout.splitlines()
    return [json.loads(line) for line in lines]


@pytest.mark.skipif(shutil.which("jq") is None, reason="Debian's jq is not installed")
@pytest.mark.parametrize("source,path,boxed", AGAINST_JQ, ids=[c[0] for c in AGAINST_JQ])
def test_same_answer_as_jq(source, path, boxed):
    expected = jq_values(source, path)
    if boxed:
        assert len(expected) == 1 and isinstance(expected[0], list)
        expected = expected[0]
    query = _tolvo.translate(source, "jq")
    assert _tolvo.load(str(path)).values(query) == expected


@pytest.mark.parametrize("source", [
    "(" * 100_000,
    ".[] | select(" + "(" * 100_000,
    ".[] | select(" + "(" * 65 + ".a" + ")" * 65 + ")",
])
def test_deep_nesting_is_refused(source):
    with pytest.raises(ValueError):
        _tolvo.translate(source, "jq")


def test_nesting_limit_names_the_depth():
    with pytest.raises(ValueError, match="nested more than 64 levels deep"):
        _tolvo.translate(".[] | select(" + "(" * 65 + ".a" + ")" * 65 + ")", "jq")
    inside = ".[] | select(" + "(" * 64 + ".a" + ")" * 64 + ")"
    assert _tolvo.translate(inside, "jq") == "/*[" + "(" * 64 + "/a::" + ")" * 64 + "]::"


def test_ten_megabyte_literal():
    text = "x" * 10_000_000
    assert _tolvo.translate('.[] | select(.a == "' + text + '")', "jq") == '/*[/a:: = "' + text + '"]::'
    with pytest.raises(ValueError, match="unterminated string"):
        _tolvo.translate('"' + text, "jq")


@pytest.mark.parametrize("lang,name", [("sql", "SQL"), ("xpath", "XPath")])
def test_languages_not_built_are_refused_by_name(lang, name):
    with pytest.raises(ValueError, match=f"^translating {name} is not available yet$"):
        _tolvo.translate("x", lang)


def test_unknown_language():
    with pytest.raises(ValueError, match="unknown source language"):
        _tolvo.translate(".", "awk")
