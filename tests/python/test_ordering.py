import pytest

import _tolvo
from conftest import run_refusal

PEOPLE = ('{"people": [{"name": "Ann", "age": 41, "team": "red"}, {"name": "Bo", "age": 29, "team": "blue"},'
          ' {"name": "Cy", "age": 41, "team": "red"}, {"name": "Di", "team": "blue"},'
          ' {"name": "Ed", "age": "35", "team": "red"}]}')


@pytest.mark.parametrize("query, lines", [
    # The text "35" sorts as the number it reads as; the missing age goes last.
    ("/people/* @| sort_by(::age) | ::name", ["Bo", "Ed", "Ann", "Cy", "Di"]),
    ("/people/* @| top(2; ::age) | ::name", ["Ann", "Cy"]),
    ("/people/* @| bottom(1; ::age) | ::name", ["Bo"]),
    ("/people/* @| max_by(::age) | ::name", ["Ann", "Cy"]),
    ("/people/* @| unique_by(::team) | ::name", ["Ann", "Bo"]),
    ("/people/*::name @| group(::team)", ['@("Ann"; "Cy"; "Ed")', '@("Bo"; "Di")']),
    ("/people/* @| group(::team) | count", ["3", "2"]),
    ("/people/* @| group(::team) | count | $.team", ["red", "blue"]),
    ("/people/*::name @| group(::team) | top(1; ::age)", ['@("Ann")', '@("Bo")']),
    ("/people/*::name @| group(::team) | sort_by(::age)", ['@("Ed"; "Ann"; "Cy")', '@("Bo"; "Di")']),
    ("/nobody/* @| group(::team) | count", []),
    # Ungrouping gives back the members, group by group, in each group's order.
    ("/people/* @| group(::team) @| ungroup | ::name", ["Ann", "Cy", "Ed", "Bo", "Di"]),
    ("/people/* @| group(::team) | sort_by(::name) @| ungroup | ::age", ["41", "41", "35", "29", ""]),
    ("/people/* @| ungroup | ::name", ["Ann", "Bo", "Cy", "Di", "Ed"]),
])
def test_keyed_commands(query, lines):
    assert _tolvo.run(query, PEOPLE, "json") == lines


@pytest.mark.parametrize("query, message", [
    ("/people/* @| top(::age)",
     "top takes a count or a rank range first: top(3; ::key), top(11..20; ::key), top(-10; ::key)"),
    ("/people/* @| min_by(\"age\")", "min_by needs value-expression keys, e.g. min_by(::age)"),
])
def test_keyed_command_refusals(query, message):
    assert message in run_refusal(query, PEOPLE, "json")
