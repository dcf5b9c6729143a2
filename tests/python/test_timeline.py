import pytest

import _tolvo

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
    with pytest.raises(ValueError) as raised:
        _tolvo.run("/* @| timeline(::t; ::d; ::t)", EVENTS, "jsonl")
    assert str(raised.value) == (
        "parse error: timeline takes the time expression, an optional anchor, and the optional word "
        "forward: timeline($_), timeline($_; $.d), timeline($_; $.d; forward) (at character 29)")
