"""The record and table built-ins: `#` and its layout form, `@`, `%`, `transpose`, `dim`,
`types`, `header`, `keys`, `values`, `flatten`, `row-to-header`, `header-to-row`."""
import json
import pathlib

import pytest

import _tolvo
from conftest import run_refusal

CASES = json.loads((pathlib.Path(__file__).resolve().parent.parent / "cases" / "table_builtins.json")
                   .read_text(encoding="utf-8"))


@pytest.mark.parametrize("case", CASES, ids=lambda c: c["q"])
def test_table_builtin(case):
    if "error" in case:
        assert run_refusal(case["q"], "{}", "json") == case["error"]
    else:
        assert _tolvo.run(case["q"], "{}", "json") == case["lines"]


def test_the_aggregate_form_reads_the_stream_as_one_list():
    doc = json.dumps({"t": [1, 2, 3, 4, 5, 6]})
    assert _tolvo.run("/t/*:: @| #(3) | json", doc, "json") == ["[[1, 2, 3], [4, 5, 6]]"]
    assert _tolvo.run("/t/*:: @| #(3) | dim | json", doc, "json") == ["[2, 3]"]
    assert run_refusal("/t/*:: @| #(4)", doc, "json") == "refused: #: #(4): 6 items do not divide into rows of 4"


def test_flatten_opens_a_deep_list_without_recursion():
    deep = "@(" * 30 + "1" + ")" * 30
    assert _tolvo.run(f"^ | {deep} | flatten | json", "{}", "json") == ["[1]"]
