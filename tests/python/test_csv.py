# Delimited tables as rows: each data row is a node "row" whose properties
# are its cells under the header's column names.
import pytest

import _tolvo
from conftest import run_refusal

PEOPLE = "name,age,city\nann,41,Oslo\nbo,29,\ncy,35,Rome\n"


def test_rows_feed_filters():
    doc = _tolvo.loads(PEOPLE, "csv")
    assert doc.format == "csv"
    assert doc.values("/row[::age > 30]::name") == ["ann", "cy"]
    assert doc.values("^::::n-rows") == [3]
    assert doc.values("^::::columns") == [["name", "age", "city"]]
    assert doc.values("/row[2]::city") == [None]


PRICES = "name,price\na,10.5\nb,60\nc,\nd,abc\ne,50\nf,50.0\ng, 7 \nh,1e2\ni,-3\n"


@pytest.mark.parametrize("query, expected", [
    # a cell compared with a number reads as the number it gives; one that gives none never compares
    ("/row[::price > 20]::name", ["b", "e", "f", "h"]),
    ("/row[::price = 50]::name", ["e", "f"]),
    ("/row[::price != 50]::name", ["a", "b", "c", "d", "g", "h", "i"]),
    ("/row[::price <= 7]::name", ["g", "i"]),
    ("/row[::price < 10.75]::name", ["a", "g", "i"]),
    ("/row[::price > 20] @| count", [4]),
    ("/row[::price = \"50\"]::name", ["e", "f"]),
    ("/row[::price > 20]::price", ["60", "50", "50.0", "1e2"]),
])
def test_cells_compared_with_numbers(query, expected):
    assert _tolvo.loads(PRICES, "csv").values(query) == expected


def test_run_lists_row_locators():
    assert _tolvo.run("/row", "a\n1\n2\n", "csv") == ["/row[1]", "/row[2]"]
    assert _tolvo.run("^", "a\n1\n", "csv") == ["/"]
    assert _tolvo.loads("a\n1\n2\n", "csv").nodes("/row[2]") == ["/row[2]"]


def test_tsv_file_through_load_and_run_file(tmp_path):
    path = tmp_path / "people.tsv"
    path.write_text(PEOPLE.replace(",", "\t"))
    doc = _tolvo.load(str(path))
    assert doc.format == "tsv"
    assert doc.values("/row::name") == ["ann", "bo", "cy"]
    assert doc.values("^::::delimiter") == ["\t"]
    assert _tolvo.run_file("/row[::city == 'Rome']::age", str(path)) == ["35"]
    csv_path = tmp_path / "people.CSV"
    csv_path.write_text(PEOPLE)
    assert _tolvo.load(str(csv_path)).values("/row[1]::city") == ["Oslo"]


def test_table_of_rows():
    rows, text, html = _tolvo.loads(PEOPLE, "csv").table('/row @| table("name", "age")')
    assert rows == [{"name": "ann", "age": "41"}, {"name": "bo", "age": "29"}, {"name": "cy", "age": "35"}]
    assert text.splitlines() == ["name  age", "----  ---", "ann   41", "bo    29", "cy    35"]
    assert html.splitlines()[:4] == ['<table class="tolvo-table">', "<thead>", "<tr><th>name</th><th>age</th></tr>",
                                     "</thead>"]
    assert "<tr><td>bo</td><td>29</td></tr>" in html.splitlines()


def test_rows_are_not_tabula_nodes():
    message = run_refusal("/row | #", PEOPLE, "csv")
    assert message.startswith("refused: #: 'row' is not a table: ")


@pytest.mark.parametrize("fmt, text, query, expected", [
    # text given with a format name reads with its delimiter even when the header lacks it
    ("csv", "a;b\n1;2\n", "^::::columns", [["a;b"]]),
    ("csv", "a;b\n1;2\n", '/row::"a;b"', ["1;2"]),
    ("csv", "sep=;\na;b\n1;2\n", "/row::b", ["2"]),
    ("csv", "sep=;\na;b\n1;2\n", "^::::delimiter", [";"]),
    ("csv", " name , age\nx, 42 \n", "/row::age", [" 42 "]),
    ("csv", "a,b\n1,\n", "/row::::n-fields", [2]),
    ("csv", "x,x\n1,2\n", "/row::x_2", ["2"]),
    ("csv", "a,b\n", "^::::n-rows", [0]),
    ("tsv", "a\tb\n\"q\"\"t\"\t2\n", "/row::a", ['q"t']),
])
def test_reading_cases(fmt, text, query, expected):
    assert _tolvo.loads(text, fmt).values(query) == expected


def test_parse_errors():
    with pytest.raises(ValueError) as raised:
        _tolvo.loads("a;b\n1,2\n", "csv")
    assert str(raised.value) == ("parsing CSV: CSV error: record 1 (line: 2, byte: 4): found record with 2 fields, "
                                 "but the previous record has 1 fields")


MB = 1_000_000


# Texts are made when a case runs, so that collecting the tests stays cheap.
@pytest.mark.parametrize("make, query, expected", [
    pytest.param(lambda: 'a,b\n1,"' + 'x""' * (34 * MB) + '"\n', "/row::::n-fields", [2], id="a 100 MB quoted field"),
    pytest.param(lambda: 'a,b\n1,"open\n2,3', "/row::b", ["open\n2,3"], id="a quote left open at the end"),
    pytest.param(lambda: ",".join("c%d" % i for i in range(MB)) + "\n", "^::::n-rows", [0],
                 id="a 1,000,000-column header"),
    pytest.param(lambda: "," * MB, "^::::n-rows", [0], id="a text of delimiters only"),
    pytest.param(lambda: "," * MB + "\n" + "," * MB + "x\n", "/row::_1000001", ["x"], id="a million empty names"),
    pytest.param(lambda: "a\0,b\n\0,x\0\n", "/row::b", ["x\0"], id="NUL bytes"),
    pytest.param(lambda: "a,b,c\n1,2,3\n4,", None,
                 "parsing CSV: CSV error: record 2 (line: 3, byte: 12): found record with 2 fields, "
                 "but the previous record has 3 fields", id="a record cut in the middle"),
])
def test_hostile_inputs(make, query, expected):
    text = make()
    if query is None:
        with pytest.raises(ValueError) as raised:
            _tolvo.loads(text, "csv")
        assert str(raised.value) == expected
        return
    assert _tolvo.loads(text, "csv").values(query) == expected
