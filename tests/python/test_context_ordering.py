import json
import os
import resource
import subprocess
import sys

import pytest

import _tolvo
from conftest import run_refusal

# Three nodes whose names (c, a, b) are out of the order of their values.
NODES = '{"o": {"c": {"v": 3, "k": "x"}, "a": {"v": 1, "k": "y"}, "b": {"v": 2, "k": "x"}}}'
TEN = json.dumps({"n": list(range(1, 11))})


# Each command moves whole capsae: the node a capsa stands at (read back by '::v'), the register
# filed on it (read back by '$.n') and the members of a group (opened by ungroup) all stay with it.
@pytest.mark.parametrize("command, order", [
    ("sort", ["1", "2", "3"]),        # by the node names a, b, c
    ("reverse", ["2", "1", "3"]),
    ("first(2)", ["3", "1"]),
    ("last(2)", ["1", "2"]),
    ("unique", ["3", "1", "2"]),      # three different nodes
])
@pytest.mark.parametrize("query", [
    "/o/* @| {} | ::v",
    "/o/* | .n(::v) @| {} | $.n",
])
def test_capsae_keep_their_node_and_registers(query, command, order):
    assert _tolvo.run(query.format(command), NODES, "json") == order


@pytest.mark.parametrize("command, values", [
    # The groups are x (c, b) and y (a); their topics are the lists of the members' names.
    ("sort", ["1", "3", "2"]),
    ("reverse", ["1", "3", "2"]),
    ("first", ["3", "2"]),
    ("last", ["1"]),
    ("unique", ["3", "2", "1"]),
])
def test_groups_keep_their_members(command, values):
    assert _tolvo.run(f"/o/* @| group(::k) @| {command} @| ungroup | ::v", NODES, "json") == values


@pytest.mark.parametrize("query, lines", [
    # A capsa at a node shows the node's name after any of the commands.
    ("/o/* @| reverse", ["b", "a", "c"]),
    ("/o/* @| first", ["c"]),
    ("/o/* @| last", ["b"]),
    ("/none/* @| first", []),
    ("/none/* @| last", []),
    ("/none/* @| sort", []),
    # A text that reads as a number sorts among the numbers.
    ("/s/*:: @| sort", ["", "true", "9", "10", "x"]),
    ("/a/*:: @| sort(atergo)", ["ba", "b", "ab"]),
    # Under atergo numbers compare as their display texts.
    ("/i/*:: @| sort(atergo)", ["10", "9"]),
    # Equal sort keys keep their input order.
    ("/eq/*:: @| sort | json", ['2', '"2"']),
    ("/qe/*:: @| sort | json", ['"2"', '2']),
    # Nodes are the same only when they are the same node, whatever their names.
    ("/*/k @| unique", ["k", "k"]),
    ("/kk/*/k @| window(0..1) @| ungroup @| unique | ::", ["1", "2"]),
    # 1, 1.0 and "1" are one value, and so are -0.0 and 0.
    ("/u/*:: @| unique", ["1", "", "-0"]),
], ids=repr)
def test_ordering_results(query, lines):
    data = json.dumps({"o": {"c": 1, "a": 2, "b": 3}, "none": [], "s": ["10", 9, "x", None, True],
                       "a": ["ab", "b", "ba"], "i": [9, 10], "eq": [2, "2"], "qe": ["2", 2],
                       "x": {"k": 1}, "y": {"k": 2},
                       "kk": [{"k": 1}, {"k": 2}], "u": [1, 1.0, "1", None, None, -0.0, 0]})
    assert _tolvo.run(query, data, "json") == lines


@pytest.mark.parametrize("command, items", [
    ("first", [1]), ("first(3)", [1, 2, 3]), ("first(0)", []), ("first(-2)", [9, 10]),
    ("first(2..4)", [2, 3, 4]), ("first(..3)", [1, 2, 3]), ("first(8..20)", [8, 9, 10]),
    ("first(5..2)", []), ("first(-20)", list(range(1, 11))), ("first(-3..-2)", [8, 9]),
    ("last", [10]), ("last(3)", [8, 9, 10]), ("last(-2)", [1, 2]), ("last(-1)", [1]),
    ("last(2..4)", [7, 8, 9]), ("last(2..)", list(range(1, 10))), ("last(20)", list(range(1, 11))),
    # An argument that is no integer counts as none.
    ('first("x")', [1]), ("first(1.5)", [1]), ("last(null)", [10]), ("first(::v)", [1]),
    # Ranks at the ends of the integers are clamped, never overflow.
    ("first(9223372036854775807)", list(range(1, 11))), ("first(-9223372036854775808)", list(range(1, 11))),
    ("last(-9223372036854775808)", list(range(1, 11))), ("last(..-9223372036854775808)", []),
])
def test_first_and_last_counts(command, items):
    assert _tolvo.run(f"/n/*:: @| {command}", TEN, "json") == [str(i) for i in items]


# The locale is looked up before anything is sorted, so even a context too small to need ordering
# fails, after @| and after | alike.
@pytest.mark.parametrize("query, data", [
    ("/o/* @| sort(desc)", NODES),
    ("/w/*:: @| sort(ja)", '{"w": ["b", "a"]}'),
    ("/w/*:: @| sort(ja)", '{"w": ["b"]}'),
    ("/w/*:: @| sort(ja)", '{"w": []}'),
    ("/w | sort(ja)", '{"w": ["b"]}'),
    ("/w | sort(ja)", '{"w": []}'),
])
def test_sort_under_a_locale_without_collation_fails_the_run(query, data):
    locale = query.split("sort(")[1].rstrip(")")
    assert run_refusal(query, data, "json") == f"refused: sort: no collation for locale {locale}"


# Each command over 80,000 capsae runs in a child whose CPU time is capped: a command that finds
# each result's place by a scan of its whole input needs minutes, and the child is killed.
@pytest.mark.parametrize("query, lines", [
    ("/n/*:: @| sort @| first", ["1"]),
    ("/n/* @| sort @| last | ::", ["1"]),
    ("/n/*:: @| unique @| count", ["80000"]),
    ("/n/* @| reverse @| first | ::", ["1"]),
    ("/n/*:: @| first(79999) @| last", ["2"]),
    ("/n/* @| last(-79999) @| first | ::", ["80000"]),
])
def test_large_contexts_order_in_bounded_time(query, lines):
    script = (
        "import json, sys, _tolvo\n"
        "text = json.dumps({'n': list(range(80000, 0, -1))})\n"
        "print(json.dumps(_tolvo.run(sys.argv[1], text, 'json')))\n")

    def cap_cpu():
        resource.setrlimit(resource.RLIMIT_CPU, (20, 20))

    child = subprocess.run([sys.executable, "-c", script, query], capture_output=True, text=True,
                           preexec_fn=cap_cpu, env=dict(os.environ))
    assert child.returncode == 0, child.stderr
    assert json.loads(child.stdout) == lines
