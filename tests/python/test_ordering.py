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
])
def test_keyed_command_refusals(query, message):
    assert message in run_refusal(query, PEOPLE, "json")


# A name before a key would be a text compared with it, the same for every item; a '|' in a key
# would end the operands. The refusal writes the call as it should be, every operand kept, and
# that call runs and answers what was meant.
NAMED = "names no keys: write the key alone, "
PIPED = "a key that is a pipeline stands in parentheses of its own: "


@pytest.mark.parametrize("query, advice, lines", [
    ("/people/* @| max_by(a = (::age | number)) | ::name", "max_by((::age | number))", ["Ann", "Cy"]),
    ("/people/* @| top(2; a = ::age) | ::name", "top(2; ::age)", ["Ann", "Cy"]),
    ("/people/* @| top(n = 2; ::age) | ::name", "top(2; ::age)", ["Ann", "Cy"]),
    ("/people/* @| sort_by(::team; a = ::age) | ::name", "sort_by(::team; ::age)", ["Bo", "Ed", "Ann", "Cy", "Di"]),
    ("/people/* @| sort_by(x = ::team; ::age) | ::name", "sort_by(::team; ::age)", ["Bo", "Ed", "Ann", "Cy", "Di"]),
    ("/people/* @| max_by(::age | number) | ::name", "max_by((::age | number))", ["Ann", "Cy"]),
    ("/people/* @| bottom(1; ::age | number) | ::name", "bottom(1; (::age | number))", ["Bo"]),
    ("/people/* @| sort_by(::age | number; ::name) | ::name", "sort_by((::age | number); ::name)",
     ["Bo", "Ed", "Ann", "Cy", "Di"]),
    ("/people/*::name @| group(a = ::age | number)", "group(a = (::age | number))",
     ['@("Ann"; "Cy")', '@("Bo")', '@("Ed")']),
    ("/people/*::name @| group(::team | upper; ::age)", "group(name = (::team | upper); ::age)",
     ['@("Ann"; "Cy")', '@("Bo")', '@("Ed")']),
    ("/people/* @| top(n = 2; ::age | number) | ::name", "top(2; (::age | number))", ["Ann", "Cy"]),
    ("/people/* @| bottom(2; ::team | upper; x = ::name) | ::name", "bottom(2; (::team | upper); ::name)",
     ["Bo", "Di"]),
])
def test_a_keyed_refusal_advises_a_call_that_runs(query, advice, lines):
    message = run_refusal(query, PEOPLE, "json")
    command = advice.split("(")[0]
    if "=" in query.split(command + "(")[1].split(")")[0] and command != "group":
        assert command + " " + NAMED + advice + "; only group reads" in message
    else:
        assert PIPED + advice + " (at character" in message
    head, rest = query.split(" @| " + command + "(", 1)
    depth, end = 1, 0
    while depth:
        depth += {"(": 1, ")": -1}.get(rest[end], 0)
        end += 1
    assert _tolvo.run(head + " @| " + advice + rest[end:], PEOPLE, "json") == lines


# Where the call would not read even as it should be written (a key's pipeline that does not read,
# an operand the command refuses without its name), the refusal says what fails and advises no call.
@pytest.mark.parametrize("query, failure", [
    ("/people/* @| sort_by(::age | ; ::n)",
     PIPED.removesuffix(": ") + ", and the one after ::age does not read: expected a command name after '|'"),
    ("/people/* @| group(::age | )", "the one after ::age does not read: expected a command name after '|'"),
    ("/people/* @| sort_by(::age | number ::n)", "does not read: ';' or ')' after the key's pipeline"),
    ("/people/* @| sort_by(x = ::n; ::age | nosuch)",
     "the one after ::age does not read: not yet supported: pipeline command 'nosuch'"),
    ('/people/* @| sort_by("a" | upper)', "the key before '|' is \"a\", which no pipeline continues"),
    ("/people/* @| top(n = 0.5; ::age)", "top names no keys: write the key alone; only group reads its keys back by "
     "name; without the name the call is refused too: top takes a count or a rank range first"),
    ('/people/* @| top(n = "x"; ::age | number)', "without the name the call is refused too: top takes a count"),
])
def test_a_keyed_refusal_whose_call_would_not_read_advises_none(query, failure):
    message = run_refusal(query, PEOPLE, "json")
    assert failure in message
    assert NAMED not in message and PIPED not in message and "\u2026" not in message
