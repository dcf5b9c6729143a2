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
    ("/people/* @| min_by((::age | number)) | ::name", ["Bo"]),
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
    # A name before a key would be a text compared with it, the same for every item.
    ("/people/* @| max_by(a = (::age | number))",
     "max_by names no keys: write the key alone, max_by((::age | number)); only group reads its keys back by name"),
    ("/people/* @| top(2; a = ::age)",
     "top names no keys: write the key alone, top(2; ::age); only group reads its keys back by name"),
    ("/people/* @| sort_by(::team; a = ::age)",
     "sort_by names no keys: write the key alone, sort_by(::team; ::age); only group reads its keys back by name"),
    # A '|' in a key would end the operands: the pipeline takes parentheses of its own.
    ("/people/* @| max_by(::age | number)",
     "a key that is a pipeline stands in parentheses of its own: max_by((::age | \u2026))"),
    ("/people/* @| bottom(1; ::age | number)",
     "a key that is a pipeline stands in parentheses of its own: bottom(1; (::age | \u2026))"),
    ("/people/* @| group(a = ::age | number)",
     "a key that is a pipeline stands in parentheses of its own: group(a = (::age | \u2026))"),
    ("/people/* @| group(::age | number)",
     "a key that is a pipeline stands in parentheses of its own: group(name = (::age | \u2026))"),
])
def test_keyed_command_refusals(query, message):
    assert message in run_refusal(query, PEOPLE, "json")
