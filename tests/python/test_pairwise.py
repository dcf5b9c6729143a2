import pytest

import _tolvo
from conftest import run_refusal

# Rows with numbers, a text and a missing field; numeric measures leave the last two out.
ROWS = '{"a": 1, "b": 2}\n{"a": 2, "b": 4}\n{"a": "x", "b": 1}\n{"a": 4, "b": 5}\n{"b": 9}\n'
# Predictions against truths: precision is over the predicted positives, recall over the true
# ones.
LABELS = ('[{"p": true, "t": true}, {"p": true, "t": false}, {"p": false, "t": false},'
          ' {"t": true}]')


@pytest.mark.parametrize("query, fmt, text, lines", [
    ("/* @| corr(::a; ::b)", "jsonl", ROWS, ["0.9285714285714288"]),
    ("/* @| spearman(::a; ::b)", "jsonl", ROWS, ["1"]),
    ("/* @| cosine(::a; ::b)", "jsonl", ROWS, ["0.9759000729485332"]),
    ("/* @| delta(::a; ::b)", "jsonl", ROWS, ["1.3333333333333333"]),
    ("/* @| dp(::a; ::b)", "jsonl", ROWS, ["0.1168831168831169"]),
    ("/* | ::a | .x | ::b | .y @| corr($.x; $.y)", "jsonl", ROWS, ["0.9285714285714288"]),
    ("/* @| kappa(::a; ::a)", "jsonl", ROWS, ["1"]),
    ("/* @| precision(::p; ::t)", "json", LABELS, ["0.5"]),
    ("/* @| recall(::p; ::t)", "json", LABELS, ["1"]),
    ("/* @| f1(::p; ::t)", "json", LABELS, ["0.6666666666666666"]),
    ("/0 @| corr(::a; ::b)", "jsonl", ROWS, [""]),
    ("/* | corr(::a; ::b)", "jsonl", ROWS, ["", "", "", "", ""]),
])
def test_pairwise_measures(query, fmt, text, lines):
    assert _tolvo.run(query, text, fmt) == lines


@pytest.mark.parametrize("query, message", [
    ("/* | #", "refused: #: '0' is not a table: '//*<tabula>' finds the tables of a document, "
               "'@| #' reads a stream of rows as one"),
    ("/* @| corr(::a)", "parse error: corr needs two value-expression keys: corr(:a; :b), corr(::x; ::y) "
                        "(at character 15)"),
])
def test_pairwise_and_table_failures(query, message):
    assert run_refusal(query, ROWS, "jsonl") == message
