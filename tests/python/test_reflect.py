"""Queries as sources: a query file opens as the reflected tree of its query,
and macro bodies run over the reflected trees of their arguments."""
import pytest

import _tolvo

QUERY = "/a/b[::x = 1] | .k | $.k @| count"
DASH = "\u2014"


@pytest.fixture
def lint(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "q.tolvo").write_text(QUERY, encoding="utf-8")
    return _tolvo.open("q.tolvo")


@pytest.mark.parametrize("query, values", [
    ("/query/branch/step::matcher", ["a", "b"]),
    ("/query/pipeline/*:::name", ["push", "expr", "agg"]),
    ("//recall::ref-->::name", ["k"]),
    ("^::::vocabulary", [2]),
    ("^::::source", [QUERY]),
    ("//*<x>", []),
    ("/query/branch/step[2]/predicate/compare::op", ["="]),
    ("//literal::type", ["int"]),
    ("/query/branch/step::leaf", [False, False]),
    ("//step::", ["a", "b"]),
])
def test_a_query_file_is_a_tree_of_its_constructs(lint, query, values):
    assert lint.format == "tolvo"
    assert lint.values(query) == values


def test_a_value_match_over_the_whole_query_is_refused(lint):
    with pytest.raises(ValueError) as raised:
        lint.values("//step::matcher=>(::matcher)")
    assert str(raised.value) == (
        f"refused: value match over the whole arbor: this source does not open to the walk {DASH} "
        "give the match a scope, '=>(/path/*::b)'")


@pytest.mark.parametrize("name, content", [
    ("Q.TOLVO", QUERY.encode()),
    ("bom.tolvo", b"\xef\xbb\xbf" + QUERY.encode()),
])
def test_file_names_and_byte_order_marks(tmp_path, monkeypatch, name, content):
    monkeypatch.chdir(tmp_path)
    (tmp_path / name).write_bytes(content)
    doc = _tolvo.open(name)
    assert doc.values("/query/pipeline/*:::name") == ["push", "expr", "agg"]
    assert doc.values("^::::source") == [QUERY]


def test_a_file_that_does_not_parse(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "bad.tolvo").write_text("/a[")
    with pytest.raises(ValueError, match="parsing Tolvo query: parse error:"):
        _tolvo.open("bad.tolvo")


@pytest.mark.parametrize("text", [
    " || ".join(["/a"] * 100_000),
    "(" * 10_000 + "/a" + ")" * 10_000,
    "/a | " + " + ".join(["1"] * 100_000),
    "/a[" + " || ".join(["::x = 1"] * 100_000) + "]",
])
def test_huge_queries_give_a_tree_or_a_value_error(tmp_path, monkeypatch, text):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "huge.tolvo").write_text(text)
    try:
        doc = _tolvo.open("huge.tolvo")
    except ValueError as error:
        assert "parsing Tolvo query" in str(error)
    else:
        assert doc.values("^::::vocabulary") == [2]


@pytest.mark.parametrize("query, data, values", [
    ('macro &m($a): /* @| count | "/x${$_}"; &m(1)', '{"x1": 10}', ["/x1"]),
    ('macro &m($a): /a::form | "${$_}::v"; &m(/k)', '{"k": {"v": 5}}', [5]),
    ('macro &m!($a): /* @| count | "/x${$_}"; &m!(1)', '{"x1": 1, "x2": 2}', ["/x2"]),
    ('macro &m: ^ | "@| .x(count)"; /n/*:: @| &m | $.x', '{"n": [1, 2, 3]}', [3, 3, 3]),
    # The argument's nodes: a path argument is a "path" node with its steps.
    ('macro &m($a): /a/path/step @| count | "/x${$_}"; &m(/k/v)', '{"x2": 1}', ["/x2"]),
])
def test_macro_bodies_see_their_arguments(query, data, values):
    assert _tolvo.loads(data, "json").values(query) == values


@pytest.mark.parametrize("query, lines", [
    ('macro &m($a): /* @| count | "/x${$_}"; &m(1)', ["/x1"]),
    ('macro &m($a): /a::form | "${$_}::v"; &m(/k)', ["5"]),
])
def test_macro_bodies_through_run(query, lines):
    data = '{"x1": 10, "k": {"v": 5}}'
    assert _tolvo.run(query, data, "json") == lines


def test_a_data_aware_body_may_not_bring_in_programs():
    with pytest.raises(ValueError, match="may not bring 'sh'"):
        _tolvo.loads('{"c": "| sh(\\"ls\\")"}', "json").values('macro &m!: /data/c::; /x | &m!')


def test_a_query_file_that_calls_a_macro_runs_nothing_while_it_opens(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    (tmp_path / "m.tolvo").write_text('macro &m: ^ | "/a"; &m')
    with pytest.raises(ValueError) as raised:
        _tolvo.open("m.tolvo")
    assert str(raised.value) == (
        "parsing Tolvo query: not yet supported: macro '&m' cannot expand here: this parse runs no queries")
