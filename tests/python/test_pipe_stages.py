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
