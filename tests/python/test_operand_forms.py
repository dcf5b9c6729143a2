import pytest

import _tolvo

NUMBERS = '{"a": [{"n": 1}, {"n": 3}, {"n": 2}], "x": 5}'
TIMES = '{"a": [{"t": 1.5, "g": "p"}, {"t": 2.5, "g": "q"}, {"t": 4, "g": "p"}]}'


# Unary minus applies to a whole term, however it is glued to it: `-:n` is the negated field,
# not the backlink arrow, wherever a value is read.
@pytest.mark.parametrize("query, expected", [
    ("/a/* | %(n = ::n) | (-:n)", [-1, -3, -2]),
    ("/a/* | %(n = ::n) | (- :n)", [-1, -3, -2]),
    ("/a/* | %(n = ::n) | (-:n + 10)", [9, 7, 8]),
    ("/a/* | %(n = ::n) | (-:n * 2)", [-2, -6, -4]),
    ("/a/* | %(n = ::n) @| sort_by(-:n) | :n", [3, 2, 1]),
    ("/a/* | %(n = ::n) @| sort_by(:n) | :n", [1, 2, 3]),
    ("/a/* | %(n = ::n) | [-:n < -1] | :n", [3, 2]),
    ("/a/* | %(r = %(n = ::n)) | (-:r:n)", [-1, -3, -2]),
    ("/a/* | (-(::n))", [-1, -3, -2]),
    ("/a/* | (-::n)", [-1, -3, -2]),
    ("/a/* | (- ::n)", [-1, -3, -2]),
    ("/a/0 | .x(^/x::) | (-$.x)", [-5]),
    ("/a/0 | .x(^/x::) | (- $.x)", [-5]),
])
def test_unary_minus(query, expected):
    assert _tolvo.loads(NUMBERS, "json").values(query) == expected


def test_backlink_arrow_is_kept_on_paths():
    doc = _tolvo.loads('{"a": {"b": 1}}', "json")
    # In a navigation step the glued form is still the backlink axis, as '<-' is.
    assert doc.nodes("/a/b -:*") == doc.nodes("/a/b <-*")


# A statistic reads no expression argument: over nodes it would add up their names. The run is
# refused with the form that works, which the last rows check.
@pytest.mark.parametrize("query, form", [
    ("/a/* @| sum(::t)", "::t @| sum"),
    ("/a/* @| max(::t)", "::t @| max"),
    ("/a/* @| avg(::t)", "::t @| avg"),
    ("/a/* @| count(::t)", "::t @| count"),
    ("/a/* @| percentile(::t)", "::t @| percentile"),
    ("/a/* @| sum(::nosuch)", "::nosuch @| sum"),
    ("/a/* @| group(::g) | sum(::t)", "::t @| sum"),
    ("/a/* | %(t = ::t) @| sum(:t)", ":t @| sum"),
])
def test_statistic_with_an_expression_argument_is_refused(query, form):
    name = form.split("@| ")[1]
    with pytest.raises(ValueError) as raised:
        _tolvo.loads(TIMES, "json").values(query)
    assert str(raised.value) == (f"refused: '{name}' applies no argument to each item; "
                                 f"project the value first \u2014 '{form}'")


@pytest.mark.parametrize("query, expected", [
    ("/a/*::t @| sum", [8.0]),
    ("/a/*::t @| max", [4]),
    ("/a/*::t @| avg", [8.0 / 3]),
    ("/a/*::t @| group(::g) | sum", [5.5, 2.5]),
    ("/a/* | %(g = ::g; t = ::t) @| group(:g) | sum(:t)", [5.5, 2.5]),
    ("/a/*::t @| percentile(50)", [2.5]),
    ("/a/*::t @| std(sample)", [pytest.approx(1.2583057392117916)]),
])
def test_statistics_over_projected_values(query, expected):
    assert _tolvo.loads(TIMES, "json").values(query) == expected


# A member compared with a number reads as the number it is, or the number its text gives;
# objects, arrays, booleans, nulls and texts that read as no number compare as their values do
# (an array of numbers by its items).
MEMBERS = """{"a": [{"k": "i", "v": 60}, {"k": "f", "v": 50.5}, {"k": "t", "v": "70"}, {"k": "w", "v": "abc"},
                    {"k": "o", "v": {"x": 90}}, {"k": "l", "v": [90]}, {"k": "b", "v": true}, {"k": "n", "v": null},
                    {"k": "m"}, {"k": "e", "v": 50}, {"k": "s", "v": " 55 "}, {"k": "g", "v": -3}]}"""


@pytest.mark.parametrize("query, expected", [
    ("/a/*[::v > 50]::k", ["i", "f", "t", "l", "s"]),
    ("/a/*[::v = 50]::k", ["e"]),
    ("/a/*[::v = 50.5]::k", ["f"]),
    ("/a/*[::v != 50]::k", ["i", "f", "t", "w", "o", "l", "b", "n", "m", "s", "g"]),
    ("/a/*[::v < 0]::k", ["g"]),
    ("/a/*[::v >= 70] @| count", [2]),
    ("/a/*[::missing > 0] @| count", [0]),
    ("/a/*[::v > 50] | ::k", ["i", "f", "t", "l", "s"]),
    ("/a/*[::v > 50.25][::v < 60]::k", ["f", "s"]),
    ("/a/*[::k != \"f\"][::v > 50][::v <= 55]::k", ["s"]),
    ("/a/*[!(::v > 50)]::k", ["w", "o", "b", "n", "m", "e", "g"]),
    ("/a/*[::v > 50 && ::k != \"t\"]::k", ["i", "f", "l", "s"]),
    ("/a/*[::v > 50][1]::k", ["i"]),
])
@pytest.mark.parametrize("form", ["json", "json2"])
def test_members_compared_with_numbers(query, expected, form):
    assert _tolvo.loads(MEMBERS, form).values(query) == expected
