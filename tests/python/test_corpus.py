"""Corpus statistics and generators over a stream: frequencies, hapax, ttr, entropy, yule_k,
n-grams, skip-grams, combinations, jaccard, mtld and the collocation measures."""
import json
import pathlib

import pytest

import _tolvo
from conftest import run_refusal

CASES = json.loads((pathlib.Path(__file__).resolve().parent.parent / "cases" / "corpus.json")
                   .read_text(encoding="utf-8"))
DOC = json.dumps({
    "t": ["a", "b", "a", "c"], "m": ["a", "b", "a", "c", None], "u": ["a", "b", "c", "d"],
    "c": [1, 1], "z": [0, -3], "a1": ["a", 1], "two": [2], "cab": ["c", "a", "b", "a"], "ab": ["a", "b"],
    "n": list(range(300)), "ac": ["a", "c"], "w": ["a", "b", "c", "a", "b", "a"], "f": [2], "g": [5], "h": [10], "p": {"fxy": 2, "fx": 4, "fy": 4},
})


@pytest.mark.parametrize("case", CASES, ids=lambda c: c["q"])
def test_corpus(case):
    if "error" in case:
        assert run_refusal(case["q"], DOC, "json") == case["error"]
    else:
        assert _tolvo.run(case["q"], DOC, "json") == case["lines"]


def test_long_skipgrams_walk_without_recursion():
    doc = json.dumps({"w": list(range(2000))})
    # With no skips, grams of 1500 are the 501 windows of that length.
    assert _tolvo.run("/w/*:: @| skipgrams(1500; 0) @| count", doc, "json") == ["501"]


def test_skipgrams_past_the_cap_are_refused():
    doc = json.dumps({"w": list(range(3000))})
    assert run_refusal("/w/*:: @| skipgrams(3; 50)", doc, "json") == (
        "refused: skipgrams: the result would hold more than 10000000 values")
