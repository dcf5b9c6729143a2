import pytest

import _tolvo
from conftest import run_refusal

SERIES = ('[{"g": "a", "v": 1, "t": "Intro"}, {"g": "b", "v": 2, "t": "Scope"},'
          ' {"g": "a", "v": 3, "t": "Terms"}, {"g": "b", "v": 5, "t": "Use"}]')


@pytest.mark.parametrize("query, lines", [
    ("/*::v @| shift(1)", ["", "1", "2", "3"]),
    ("/*::v @| shift(-1, ::g)", ["3", "5", "", ""]),
    ("/*::v @| window(2)", ["@(1)", "@(1; 2)", "@(2; 3)", "@(3; 5)"]),
    ("/*::v @| window(0.., ::g) | sort_by(-$_)", ["@(3; 1)", "@(5; 2)", "@(3)", "@(5)"]),
    ("/*::v @| zscore(::g)", ["-1", "-1", "1", "1"]),
    ("/*::v @| zscore(sample)", ["-1.02469507659596", "-0.43915503282683993",
                                  "0.14638501094227999", "1.3174650984805198"]),
    ("/* @| number(::v)", ["1", "1.1", "1.1.1", "1.1.1.1.1"]),
    ('/* @| outline(::v; ::t; "1.")', ["1 Intro", "  1.1 Scope", "    1.1.1 Terms", "        1.1.1.1.1 Use"]),
    # Capsae that stand for their nodes read as the nodes' names: the array indexes.
    ("/* @| shift(0)", ["0", "1", "2", "3"]),
    ("/none/* @| zscore", []),
])
def test_context_commands(query, lines):
    assert _tolvo.run(query, SERIES, "json") == lines


@pytest.mark.parametrize("query, message", [
    ("/*::v @| shift(x)", "parse error: shift takes an integer distance, then an optional partition key: shift(1), "
                          "shift(1, ::group) (at character 17)"),
    ("/*::v @| window(2..1)", "parse error: window(2..1) is empty: the range needs start <= end (at character 21)"),
])
def test_context_command_refusals(query, message):
    assert run_refusal(query, SERIES, "json") == message


def test_levels_saturate_and_their_span_is_refused():
    # Levels beyond the 64-bit range are held at its bounds, and the span between them cannot wrap.
    message = ("refused: number: level 9223372036854775807 is more than 64 levels below the shallowest "
               "(-9223372036854775808)")
    assert run_refusal("/*:: @| number", "[1e300, -1e300]", "json") == message
