import json

import pytest

import _tolvo

DATA = {
    "people": [{"name": "Ann", "age": 31}, {"name": "Bo"}],
    "mixed": [{"v": 2}, {"v": "x"}, {"v": None}, {"v": [1, "b"]}, {"v": 2.5}],
    "odd": [{"<b>\"x\"": "O'Hara & <Co>"}],
    "wide": [{"name": "Zoe\u0301", "city": "東京"}, {"name": "Al", "city": "Oslo"}],
}

PEOPLE_TEXT = "name  age\n----  ---\nAnn   31\nBo"
PEOPLE_HTML = (
    '<table class="tolvo-table">\n<thead>\n<tr><th>name</th><th class="num">age</th></tr>\n</thead>\n<tbody>\n'
    '<tr><td>Ann</td><td class="num">31</td></tr>\n'
    '<tr><td>Bo</td><td class="null"></td></tr>\n'
    "</tbody>\n</table>"
)


def grid(header, body):
    return f'<table class="tolvo-table">\n<thead>\n<tr>{header}</tr>\n</thead>\n<tbody>\n{body}</tbody>\n</table>'


@pytest.fixture
def doc():
    return _tolvo.loads(json.dumps(DATA), "json")


@pytest.mark.parametrize("query", [
    "/people/* | %(name = ::name; age = ::age) @| table",
    "/people/* | %(name = ::name; age = ::age) @| pretty",
    # Node rows read as records of the properties the closing names.
    '/people/* @| table("name", "age")',
    '/people/* @| pretty("name"; "age")',
])
def test_records_with_a_missing_field(doc, query):
    rows, text, html = doc.table(query)
    assert rows == [{"name": "Ann", "age": 31}, {"name": "Bo", "age": None}]
    assert text == PEOPLE_TEXT
    assert html == PEOPLE_HTML


def test_the_result_is_a_tuple_of_list_and_texts(doc):
    result = doc.table(query="/people/* @| table")
    assert type(result) is tuple and [type(part) for part in result] == [list, str, str]


def test_nodes_without_columns_are_their_locators(doc):
    rows, text, html = doc.table("/people/* @| table")
    assert rows == ["/people/0", "/people/1"]
    assert text == "value\n---------\n/people/0\n/people/1"
    assert html == grid("<th>value</th>", "<tr><td>/people/0</td></tr>\n<tr><td>/people/1</td></tr>\n")


def test_mixed_values_share_the_value_column(doc):
    rows, text, html = doc.table("/mixed/*::v @| table")
    assert rows == [2, "x", None, [1, "b"], 2.5]
    assert text == 'value\n---------\n2\nx\n\n@(1; "b")\n2.5'
    # One text among the numbers keeps the header plain.
    assert html == grid("<th>value</th>",
                        '<tr><td class="num">2</td></tr>\n<tr><td>x</td></tr>\n<tr><td class="null"></td></tr>\n'
                        '<tr><td class="nested">@(1; &quot;b&quot;)</td></tr>\n<tr><td class="num">2.5</td></tr>\n')


@pytest.mark.parametrize("query", ["/nothing @| table", "/nothing/* @| pretty"])
def test_empty_result(doc, query):
    assert doc.table(query) == ([], "value\n-----", grid("<th>value</th>", ""))


def test_empty_result_under_named_columns(doc):
    assert doc.table('/nothing @| table("a", "b")') == ([], "a  b\n-  -", grid("<th>a</th><th>b</th>", ""))


def test_markup_in_names_and_cells_is_escaped(doc):
    rows, text, html = doc.table("/odd/* @| table('<b>\"x\"')")
    assert rows == [{'<b>"x"': "O'Hara & <Co>"}]
    assert text == '<b>"x"\n-------------\nO\'Hara & <Co>'
    assert html == grid("<th>&lt;b&gt;&quot;x&quot;</th>", "<tr><td>O&#39;Hara &amp; &lt;Co&gt;</td></tr>\n")
    assert "<b>" not in html and "<Co>" not in html


def test_wide_cells_pad_by_grapheme_clusters(doc):
    rows, text, html = doc.table('/wide/* @| table("name", "city")')
    assert rows[0] == {"name": "Zoe\u0301", "city": "東京"}
    # Three clusters in a column four wide: one space of padding, then two.
    assert text.splitlines() == ["name  city", "----  ----", "Zoe\u0301   東京", "Al    Oslo"]
    assert "<tr><td>Zoe\u0301</td><td>東京</td></tr>" in html


@pytest.mark.parametrize("query", [
    "/people/* @| count",
    "/people/*",
    "/people/* @| table | ::name",
    "/people/*::name @| sort",
])
def test_a_query_that_does_not_close_in_a_table(doc, query):
    with pytest.raises(ValueError) as raised:
        doc.table(query)
    assert str(raised.value) == "the query does not close in @| table"


def test_run_still_runs_the_closing_as_a_stage(doc):
    query = "/people/* | %(name = ::name; age = ::age) @| table"
    assert _tolvo.run(query, json.dumps(DATA), "json") == [PEOPLE_TEXT]
    assert doc.values(query) == [PEOPLE_TEXT]


def test_query_errors_and_budgets(doc):
    with pytest.raises(ValueError) as raised:
        doc.table("/people[ @| table")
    assert str(raised.value).startswith("parse error: ") and " (at character " in str(raised.value)
    with pytest.raises(ValueError) as raised:
        doc.table("/people/*::name | substr(0) @| table")
    assert str(raised.value) == "refused: substr(0): positions are 1-based — 1 is the first character, -1 the last"
    with pytest.raises(ValueError) as raised:
        doc.table("//* @| table", budget="nodes=1")
    assert str(raised.value).startswith("refused: ")
    with pytest.raises(ValueError) as raised:
        doc.table("/people/* @| table", "strict=true")
    assert str(raised.value) == "budget takes nodes=N, bytes=N, requests=N and strict, comma-separated; got 'strict=true'"
    assert doc.table("/people/* @| table", budget="nodes=1M")[0] == ["/people/0", "/people/1"]


@pytest.mark.parametrize("method", ["table", "plan"])
@pytest.mark.parametrize("args, kwargs, message", [
    ((), {}, "Document.{}() missing 1 required positional argument: 'query'"),
    (("/a", None, 3), {}, "Document.{}() takes from 1 to 2 positional arguments but 3 were given"),
    (("/a",), {"limit": 1}, "Document.{}() got an unexpected keyword argument 'limit'"),
    (("/a",), {"query": "/b"}, "Document.{}() got multiple values for argument 'query'"),
    ((5,), {}, "argument 'query': 'int' object is not an instance of 'str'"),
    (("/a", 5), {}, "argument 'budget': 'int' object is not an instance of 'str'"),
])
def test_argument_messages(doc, method, args, kwargs, message):
    with pytest.raises(TypeError) as raised:
        getattr(doc, method)(*args, **kwargs)
    assert str(raised.value) == message.format(method)


def test_signature_and_docstring():
    assert _tolvo.Document.table.__text_signature__ == "(query, budget=None)"
    doc_lines = _tolvo.Document.table.__doc__.splitlines()
    assert doc_lines[0] == "Run a query whose closing command is `@| table` and return"
    assert doc_lines[-1] == "another table beside its rows."
    assert "browser host renders (dress it with `tolvo.TABLE_CSS`)." in doc_lines
