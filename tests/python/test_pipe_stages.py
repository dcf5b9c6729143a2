import pytest

import _tolvo

NESTED = '{"a": {"b": 5, "c": {"d": 2}}}'
MISSING = '{"a": [{"v": null, "w": 7}, {"w": 8}, {"v": 0, "w": 9}]}'


@pytest.mark.parametrize("query, lines", [
    # A path after '|' that an operator follows is the left operand of a value expression; a path
    # without a projection stands for its node's existence (true), which has no sum.
    ("/a | /b + 1", [""]),
    ("/a | /c/d:: * 2 + 1", ["5"]),
    ("/a | /b ? 1 : 2", ["1"]),
    ("/a | /x ? 1 : 2", ["2"]),
    ("/a | /c/d ? ::b : 0", ["5"]),
    ("/a | ::b ? ::b - 1 : 0", ["4"]),
    # Without an operator the path is a hop.
    ("/a | /c/d", ["/a/c/d"]),
], ids=repr)
def test_pipe_paths(query, lines):
    assert _tolvo.run(query, NESTED, "json") == lines


@pytest.mark.parametrize("query, lines", [
    # The default sees no position and no topic; it reads the capsa's node.
    ("/a/*::v | default($ord)", ["", "", "0"]),
    ("/a/* | default($ord)", ["", "", ""]),
    ("/a/*::v | default($_)", ["", "", "0"]),
    ("/a/* | default(::w)", ["7", "8", "9"]),
    ("/a/*::v | default(5)", ["5", "5", "0"]),
    ("/a/*::v | default", ["", "", "0"]),
], ids=repr)
def test_default(query, lines):
    assert _tolvo.run(query, MISSING, "json") == lines


ITEMS = ('{"items": [{"id": 1, "name": "a", "p": 5}, {"id": 2, "p": 60.5, "tags": [1, 2]},'
         ' {"id": 3, "name": "c\u00e9", "p": 70}, 7, {"id": "4", "name": null, "p": 90}]}')


def answer(doc, query):
    try:
        return doc.values(query)
    except ValueError as error:
        return ("ValueError", str(error))


# A record stage over the nodes a path reaches, closed by a `@| …` that reads only the records,
# answers as the stages run one after the other do (a stage after the closing keeps the query
# on that road; the answers are the same with and without it).
@pytest.mark.parametrize("query, expected", [
    ("/items/* | %(id = ::id; name = ::name) @| count", [5]),
    ("/items/*[::p > 50] | %(id = ::id; name = ::name) @| count", [3]),
    ("/items/*[::p > 50] | %(id = ::id; n = ::name) @| jsonl",
     ['{"id": 2, "n": null}\n{"id": 3, "n": "c\u00e9"}\n{"id": "4", "n": null}']),
    # fields that are more than a field of the node
    ("/items/*[::p > 50] | %(id = ::id; twice = ::p * 2) @| json", None),
    ("/items/* | %%(id = ::id; t = ::tags) @| json", None),
    ("/items/* | %(n = ::name) @| count", [5]),
    ("/items/* | %(id = ::id) @| sum", None),
    ("/items/* | %(id = ::id) @| first", None),
    ("/items/* | %(bad = ::name + 1) @| count", None),
    ("/items/* | %(id = ::id) @| count(::id)", None),
], ids=repr)
def test_record_stage_closed_over_its_records(query, expected):
    doc = _tolvo.loads(ITEMS, "json")
    direct = answer(doc, query)
    assert direct == answer(doc, query + " | $_")
    if expected is not None:
        assert direct == expected
