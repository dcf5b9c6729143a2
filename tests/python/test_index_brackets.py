"""Index brackets on values (`$_[i; j]`), the `[]` built-in (`| [n]`) and `cell(i; j)`."""
import json
import pathlib

import pytest

import _tolvo
from conftest import run_refusal

CASES = json.loads((pathlib.Path(__file__).resolve().parent.parent / "cases" / "index_brackets.json")
                   .read_text(encoding="utf-8"))
TABLES = {"T": "#(@(x; y; z); %(1; 2; 3); %(4; 5; 6))", "A": "#(%(1; 2); %(3; 4))"}


def expand(query):
    for name, literal in TABLES.items():
        query = query.replace(f"^ | {name} |", f"^ | {literal} |")
    return query


@pytest.mark.parametrize("case", CASES, ids=lambda c: c["q"])
def test_index(case):
    query = expand(case["q"])
    if "error" in case:
        assert run_refusal(query, "{}", "json") == case["error"]
    else:
        assert _tolvo.run(query, "{}", "json") == case["lines"]
