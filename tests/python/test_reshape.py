"""`pivot` and `melt` between the long and the wide form of records."""
import json
import pathlib

import pytest

import _tolvo
from conftest import run_refusal

CASES = json.loads((pathlib.Path(__file__).resolve().parent.parent / "cases" / "reshape.json")
                   .read_text(encoding="utf-8"))
LONG = '@(%(r = 1; c = "x"; v = 10); %(r = 1; c = "y"; v = 20); %(r = 2; c = "x"; v = 30))'


@pytest.mark.parametrize("case", CASES, ids=lambda c: c["q"])
def test_reshape(case):
    query = case["q"].replace("^ | L |", f"^ | {LONG} |")
    if "error" in case:
        assert run_refusal(query, "{}", "json") == case["error"]
    else:
        assert _tolvo.run(query, "{}", "json") == case["lines"]


def test_a_pivot_past_the_cap_is_refused_at_once():
    # 20,000 rows by 20,000 columns along the diagonal: the wide form would hold 400 million values.
    n = 20000
    rows = ";".join(f"%(r = {i}; c = {i}; v = 1)" for i in range(n))
    message = run_refusal(f"^ | @({rows}) | pivot", "{}", "json")
    assert message == "refused: pivot: the result would hold more than 10000000 values"
