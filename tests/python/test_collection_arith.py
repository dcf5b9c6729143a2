"""Arithmetic over lists, records and tables, and the matrix product `x`."""
import json
import pathlib

import pytest

import _tolvo
from conftest import run_refusal

CASES = json.loads((pathlib.Path(__file__).resolve().parent.parent / "cases" / "collection_arith.json")
                   .read_text(encoding="utf-8"))


@pytest.mark.parametrize("case", CASES, ids=lambda c: c["q"])
def test_collection_arithmetic(case):
    query = f"^ | {case['q']} | json"
    if "error" in case:
        assert run_refusal(query, "{}", "json") == case["error"]
    else:
        assert _tolvo.run(query, "{}", "json") == case["lines"]


def test_a_large_product_is_exact():
    # Every row is 0, 1, …, n-1, so cell (i, j) of the square is j times the sum of 0 … n-1.
    n = 60
    row = "; ".join(str(i) for i in range(n))
    matrix = "#(" + "; ".join(f"%({row})" for _ in range(n)) + ")"
    cells = json.loads(_tolvo.run(f"^ | ({matrix} x {matrix}) | json", "{}", "json")[0])
    total = sum(range(n))
    assert cells == [[j * total for j in range(n)] for _ in range(n)]
