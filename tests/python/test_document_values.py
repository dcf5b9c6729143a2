import pytest

import _tolvo

SHOP = """{"store": {"book": [{"title": "A", "price": 8},
                          {"title": "B", "price": 12.5},
                          {"title": "C", "price": 15}],
           "open": "2024-05-01T10:00:00+02:00"}}"""


@pytest.fixture
def doc():
    return _tolvo.loads(SHOP, "json")


@pytest.mark.parametrize("query, expected", [
    ("/store/book/*::title", ["A", "B", "C"]),
    ("/store/book/*::price", [8, 12.5, 15]),
    ("/store/book/*::price @| count", [3]),
    ("/store/book/*::price @| sum", [35.5]),
    ("/store/book/*[::price > 10]", ["/store/book/1", "/store/book/2"]),
    ("/store/missing", []),
])
def test_values_are_typed(doc, query, expected):
    got = doc.values(query)
    assert got == expected
    assert [type(v) for v in got] == [type(v) for v in expected]


def test_value_gives_one_item_or_none(doc):
    assert doc.value("/store/book/0::title") == "A"
    assert doc.value("/store/missing") is None
    assert doc.value("/store/book/0") == "/store/book/0"


@pytest.mark.parametrize("query, count", [
    ("/store/book/*::title", 3),
    ("/store/book/*[::price > 10]", 2),
])
def test_value_refuses_streams(doc, query, count):
    with pytest.raises(ValueError, match=f"^query returned {count} values; use values\\(\\) for streams$"):
        doc.value(query)


def test_records(doc):
    assert doc.records("/store/book/0 | %(t = ::title; p = ::price)") == [{"t": "A", "p": 8}]
    with pytest.raises(TypeError, match="^records\\(\\) expects record results; the query returned nodes$"):
        doc.records("/store/book/*")
    with pytest.raises(TypeError, match="^records\\(\\) expects record results \\(rec\\(\\.\\.\\.\\)\\); got A$"):
        doc.records("/store/book/*::title")


# Answers a path and one stage make node by node are converted as they come; a later
# node's failure, or a value that is no record, still decides the call.
MIXED = """{"a": [{"b": "abc", "n": 1}, {"b": "xyz", "n": 2}, {"b": "uvw", "n": 0}]}"""


@pytest.mark.parametrize("method, query, expected", [
    ("records", "/a/* | %(c = (::b | substr(::n)))", ValueError("^refused: substr\\(0\\): positions are 1-based")),
    ("records", "/a/* | (::b | substr(::n))", ValueError("^refused: substr\\(0\\)")),
    ("values", "/a/* | (::b | substr(::n))", ValueError("^refused: substr\\(0\\)")),
    ("records", "/a/*[::n > 0] | (::b | substr(::n))",
     TypeError("^records\\(\\) expects record results \\(rec\\(\\.\\.\\.\\)\\); got a$")),
    ("records", "/a/* | %(n = ::n; c = (::b | substr(::n + 1)))",
     [{"n": 1, "c": "b"}, {"n": 2, "c": "z"}, {"n": 0, "c": "u"}]),
    ("values", "/a/*[::n > 0] | (::b | substr(::n))", ["a", "y"]),
])
def test_node_by_node_answers(method, query, expected):
    doc = _tolvo.loads(MIXED, "json")
    if isinstance(expected, Exception):
        with pytest.raises(type(expected), match=expected.args[0]):
            getattr(doc, method)(query)
    else:
        assert getattr(doc, method)(query) == expected


def test_errors_and_budgets(doc):
    with pytest.raises(ValueError, match="^parse error: .* \\(at character \\d+\\)$"):
        doc.values("/store[")
    with pytest.raises(ValueError, match="^refused: "):
        doc.values("/store//*", budget="nodes=1")
    with pytest.raises(TypeError, match="query"):
        doc.values(7)
    assert doc.values("/store/book/0::title", budget="nodes=1M,bytes=2GiB,strict") == ["A"]



# Every query method prices its query on the one road of the run: the budget's text is read first,
# then the query, then what the query may run is admitted, and only then is the plan priced.
@pytest.mark.parametrize("method", ["nodes", "values", "records", "table"])
@pytest.mark.parametrize("query, budget, message", [
    ("/a/*", "nodes=x", "budget nodes: a count with an optional k/M/G/T or Ki/Mi/Gi/Ti unit; got 'x'"),
    ("/a/*[", "nodes=x", "budget nodes: a count with an optional k/M/G/T or Ki/Mi/Gi/Ti unit; got 'x'"),
    ("/a/*[", "nodes=1", "parse error: expected a value or path in a predicate, found None (at character 5)"),
    ("/a/* | sh(\"cat\")", "nodes=1",
     "not yet supported: the sh(...) command runs external commands; from Python no call allows them, so "
     "sh(...) cannot run here"),
    ("/a/* | zz:prog", "nodes=1", "not yet supported: environment 'zz' is not mounted; from Python no call "
                                  "mounts an environment, so 'zz:' commands cannot run here"),
    ("/a/* @| table", "nodes=1", "refused: the plan reaches at least 2 nodes; the budget allows 1"),
    ("/a/* @| table", "nodes=2,strict", "refused: the plan reaches at least 3 nodes; the budget allows 2"),
])
def test_budget_refusals_in_order(method, query, budget, message):
    doc = _tolvo.loads('{"a": [1, 2, 3]}', "json")
    with pytest.raises(ValueError) as raised:
        getattr(doc, method)(query, budget=budget)
    assert str(raised.value) == message


@pytest.mark.parametrize("method, query, expected", [
    ("nodes", "/a/*", ["/a/0", "/a/1", "/a/2"]),
    ("values", "/a/*::", [1, 2, 3]),
    ("records", "/a/* | %(n = ::)", [{"n": 1}, {"n": 2}, {"n": 3}]),
])
def test_a_budget_the_plan_keeps_to_runs_the_query(method, query, expected):
    doc = _tolvo.loads('{"a": [1, 2, 3]}', "json")
    assert getattr(doc, method)(query, budget="nodes=3,strict") == expected
