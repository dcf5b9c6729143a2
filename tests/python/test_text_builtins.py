"""The per-capsa text built-ins, checked against the case tables in tests/cases: each row
runs `/t:: | QUERY` over a JSON document {"t": T, "u": U} and gives the typed values or the
ValueError's text."""

import json
import pathlib

import pytest

import _tolvo

CASES = pathlib.Path(__file__).resolve().parent.parent / "cases"


def table(name):
    rows = json.loads((CASES / name).read_text(encoding="utf-8"))
    return [pytest.param(row, id=f"{name[:-5]}:{row['query']}:{json.dumps(row['t'], ensure_ascii=False)[:24]}")
            for row in rows]


ROWS = table("text_builtins.json") + table("text_positions.json") + table("text_tokens.json")


def values(query, t, u=None):
    doc = _tolvo.loads(json.dumps({"t": t, "u": u}), "json")
    return doc.values("/t:: | " + query)


@pytest.mark.parametrize("row", ROWS)
def test_case(row):
    if "error" in row:
        with pytest.raises(ValueError) as raised:
            values(row["query"], row["t"], row.get("u"))
        assert str(raised.value) == row["error"]
    else:
        assert values(row["query"], row["t"], row.get("u")) == row["values"]


def test_long_texts_are_refused_before_the_quadratic_work():
    a, b = "a" * 20000, "b" * 20000
    for name in ("levenshtein", "jaro_winkler"):
        with pytest.raises(ValueError) as raised:
            values(f"{name}(^::u)", a, b)
        assert str(raised.value) == (f"refused: {name}: texts of 20000 and 20000 characters are too long to compare")
    # Just under the bound the work is done.
    assert values("levenshtein(^::u)", "a" * 10000, "a" * 9999 + "b") == [1]


def test_a_substitution_that_grows_past_the_cap_is_refused():
    with pytest.raises(ValueError) as raised:
        values("s/a/" + "x" * 100 + "/g", "a" * 700000)
    assert str(raised.value) == "refused: s(/a/): the result would exceed 67108864 bytes"


def test_one_capsa_becomes_one_per_value_and_none_drops_it():
    doc = _tolvo.loads(json.dumps({"a": ["x y", "", "z"]}), "json")
    assert doc.values("/a/*:: | words") == ["x", "y", "z"]
    assert doc.values("/a/*:: | words @| count") == [3]


NAMES = ["upper", "lower", "title", "trim", "ltrim", "rtrim", "alpha", "digit", "alnum", "cc", "bc", "wc", "lc",
         "sc", "gc", "lines", "words", "ngrams", "split", "sentences", "s/a/b/", "pad(3)", "lpad(3)", "rpad(3)",
         "repeat(2)", "indent(1)", 'levenshtein("x")', 'jaro_winkler("x")', "casefold", "deaccent", "nfc", "nfd",
         "stem(en)", "tokens", "substr(1..2)", "vowels", "stress(1)", "stress_at", "unstress", "accent"]


@pytest.mark.parametrize("call", NAMES)
def test_every_text_name_answers(call):
    assert isinstance(values(call, "молоко cats. Two"), list)
