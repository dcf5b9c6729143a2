import pytest

import _tolvo
from conftest import run_refusal

# A date, a day offset from it, and a weekday offset; the last row carries another anchor date.
EVENTS = ('{"t": "2024-05-01", "d": "2024-05-15"}\n'
          '{"t": "+P1D", "d": "2024-05-15"}\n'
          '{"t": "-1FR", "d": "2024-06-01"}\n')
# The middle date lies before the first: without forward the anchor follows it back.
BACKWARDS = '["2024-05-10", "2024-05-01", "+P1D", "XXXX-01-01"]'


@pytest.mark.parametrize("query, text, lines", [
    ("/* @| timeline(::t)", EVENTS,
     ['%(value = "2024-05-01"; when = 2024-05-01; from = null)',
      '%(value = "+P1D"; when = 2024-05-02; from = 1)',
      '%(value = "-1FR"; when = 2024-04-26; from = 2)']),
    # The first anchor value gives way to the first time; the changed one resets the anchor.
    ("/* | ::d | .d | ::t @| timeline($_; $.d)", EVENTS,
     ['%(value = "2024-05-01"; when = 2024-05-01; from = null)',
      '%(value = "+P1D"; when = 2024-05-02; from = 1)',
      '%(value = "-1FR"; when = 2024-05-31; from = 0)']),
    ("/* | :: @| timeline", BACKWARDS,
     ['%(value = "2024-05-10"; when = 2024-05-10; from = null)',
      '%(value = "2024-05-01"; when = 2024-05-01; from = null)',
      '%(value = "+P1D"; when = 2024-05-02; from = 2)',
      '%(value = "XXXX-01-01"; when = 2024-01-01; from = 3)']),
    ("/* @| timeline(::; ::nothing; forward) @| json", BACKWARDS,
     ['[{"value": "2024-05-10", "when": "2024-05-10", "from": null}, '
      '{"value": "2024-05-01", "when": "2024-05-01", "from": null}, '
      '{"value": "+P1D", "when": "2024-05-11", "from": 1}, '
      '{"value": "XXXX-01-01", "when": "2025-01-01", "from": 3}]']),
    ("/nothing @| timeline", EVENTS, []),
])
def test_timeline(query, text, lines):
    fmt = "jsonl" if text is EVENTS else "json"
    assert _tolvo.run(query, text, fmt) == lines


def test_timeline_refuses_a_third_argument():
    assert run_refusal("/* @| timeline(::t; ::d; ::t)", EVENTS, "jsonl") == (
        "parse error: timeline takes the time expression, an optional anchor, and the optional word "
        "forward: timeline($_), timeline($_; $.d), timeline($_; $.d; forward) (at character 29)")


# Times of several forms, each row with its own anchor (a year anchor has no day for a clock
# time, and a text that is no time gives no anchor).
ANCHORED = ('[{"t": "+P1D", "d": "2024-05-15"}, {"t": "T10", "d": 2024}, {"t": "2024-05-17", "d": "x"},'
            ' {"t": "XXXX-12-25", "d": "2024-05-15"}, {"t": "-1FR", "d": "x"}]')


@pytest.mark.parametrize("query, lines", [
    ("/* | ::d | .d | ::t | time_anchor($.d)", ["2024-05-16", "", "2024-05-17", "2024-12-25", ""]),
    ('/* | ::t | time_anchor("2024-05-15")',
     ["2024-05-16", "2024-05-15T10", "2024-05-17", "2024-12-25", "2024-05-10"]),
    ("/* | ::t | time_anchor(1899-10-06)", ["1899-10-07", "1899-10-06T10", "2024-05-17", "1899-12-25", "1899-09-29"]),
    # No topic gives no time text.
    ('/0 | time_anchor("2024-05-15")', [""]),
])
def test_time_anchor(query, lines):
    assert _tolvo.run(query, ANCHORED, "json") == lines


def test_time_anchor_needs_its_anchor():
    assert run_refusal("/* | ::t | time_anchor", ANCHORED, "json") == (
        "refused: time_anchor takes the anchor \u2014 time_anchor(1899-10-06), time_anchor($.d)")
