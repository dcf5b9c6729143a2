# Delimited tables as rows: each data row is a node "row" whose properties
# are its cells under the header's column names.
import re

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



# Columns read as numbers throughout, or with an empty cell or a text among them; grouped columns
# whose cells differ in bytes but read alike, hold quoted delimiters and line breaks, or carry a
# name the header gives twice.
TABLES = {
    "ints": "id,p,c\n1,60,a\n2,10,b\n3,70,a\n4,50,c\n5,-3,b\n",
    "numbers": "id,p,c\n1,60.5,a\n2,1e2,b\n3,50,a\n4,50.0,c\n5,-0,b\n6,nan,a\n7,inf,b\n8, 7 ,a\n",
    "empties": "id,p,c\n1,60,a\n2,,b\n3,70,\n4,50,a\n5,,\n",
    "texts": "id,p,c\n1,60,1\n2,abc,1.0\n3,70,1\n4,x,01\n5,80,abc\n6,90,ABC\n7,1,1e0\n8,2,\n",
    "quoted": 'id,p,c\n1,"60","a,b"\n2,"7""0","a\nb"\n3,40,"a,b"\n4,"5,5",a\n5,90,"a\nb"\n',
    "twice": "c,p,c\n1,60,x\n2,10,x\n1,70,y\n2,80,y\n",
    "large": "id,p,c\n9007199254740993,9007199254740993,a\n2,9007199254740992.0,b\n3,1e308,a\n4,-1e400,b\n",
}


def rows_of(nodes):
    return [[{"id": n, "command": 1} for n in group] for group in nodes]


@pytest.mark.parametrize("table, query, expected", [
    ("ints", "/row[::p > 50] @| count", [2]),
    ("ints", "/row[::p != 50]::id", ["1", "2", "3", "5"]),
    ("ints", "/row[::p > 50] @| count | $_:::@origin", rows_of([[1, 3]])),
    # inside a value, every row whose number the test read is of its provenance
    ("ints", "^ | %(n = /row[::p > 50]::id) | $_:::@origin", rows_of([[1, 2, 3, 4, 5]])),
    # under a join, each row the test keeps holds with the joined rows
    ("ints", "/row[::p > 50] | $$1::id <=> /row[::p < 20]", ["2", "2"]),
    ("numbers", "/row[::p = 50] @| count", [2]),
    ("numbers", "/row[::p >= 60][::id > 1]::id", ["2", "7"]),
    ("numbers", "/row[::p < 50.5]::id", ["3", "4", "5", "8"]),
    ("numbers", "/row[::p != 50]::id", ["1", "2", "5", "6", "7", "8"]),
    ("empties", "/row[::p <= 9007199254740992]::id", ["1", "3", "4"]),
    ("empties", "/row[::p != 50]::id", ["1", "2", "3", "5"]),
    ("texts", "/row[::p > 50] @| count", [4]),
    ("quoted", "/row[::p >= 60][::id > 1]::id", ["5"]),
    ("large", "/row[::p <= 9007199254740992]::id", ["2"]),
    ("large", "/row[::p > 1e300]::id", ["3"]),
])
def test_filters_over_columns(table, query, expected):
    doc = _tolvo.loads(TABLES[table], "csv")
    assert doc.values(query) == expected
    # behind a first bracket the table cannot apply, the executor tests every row itself
    assert doc.values(query.replace("/row[", "/row[true][", 1)) == expected


@pytest.mark.parametrize("table, column, expected", [
    ("ints", "c", [("a", 2), ("b", 2), ("c", 1)]),
    # an empty cell is no key
    ("empties", "c", [("a", 2), ("b", 1)]),
    ("empties", "p", [("60", 1), ("70", 1), ("50", 1)]),
    # texts that read as one number are one key, under the first one's text
    ("texts", "c", [("1", 5), ("abc", 1), ("ABC", 1)]),
    ("numbers", "p", [("60.5", 1), ("1e2", 1), ("50", 2), ("-0", 1), ("nan", 1), ("inf", 1), (" 7 ", 1)]),
    ("large", "p", [("9007199254740993", 2), ("1e308", 1), ("-1e400", 1)]),
    ("quoted", "c", [("a,b", 2), ("a\nb", 2), ("a", 1)]),
    ("twice", "c", [("1", 2), ("2", 2)]),
    ("twice", "c_2", [("x", 2), ("y", 2)]),
    ("twice", "d", []),
])
def test_groups_over_columns(table, column, expected):
    doc = _tolvo.loads(TABLES[table], "csv")
    query = f"/row @| group(::{column}) | count | %(k = $.{column}; n = $_)"
    assert [(r["k"], r["n"]) for r in doc.records(query)] == expected
    # a key in brackets is read row by row
    assert doc.values(query.replace(f"(::{column})", f"((::{column}))", 1)) == doc.values(query)


# More rows than a provenance names, so that the elided rest is compared too.
MANY = "id,p,c\n" + "".join(f"{i},{v},{'ab'[i % 2]}\n" for i, v in enumerate(
    [60, 10.5, 70, 50, -3, 50.0, 1e2, 80, 90, 100, 5, 51, 49, 50, 0, -0.0, 1000, 7, 8, 9, 55, 65], 1))


@pytest.mark.parametrize("table", ["ints", "numbers", "empties", "texts", "quoted", "large", "many"])
@pytest.mark.parametrize("step", ["/row", "/*", "//row"])
@pytest.mark.parametrize("test", ["", "[::p > 50]", "[::p >= 50]", "[::p = 50]", "[::p != 50]", "[::p < 50.5]",
                                  "[::p <= -3]", "[::p > 1e300]", "[::p > 1000]", "[::c > 1]", "[::q > 1]",
                                  '[::c = "a"]', '[::p = "50"]', '[::c != "a,b"]', "[::p]"])
@pytest.mark.parametrize("tail", ["", " | $_:::@origin", " | $_:::elided", " | $_:::provenance"])
def test_counts_the_table_answers_equal_the_walked_ones(table, step, test, tail):
    text = MANY if table == "many" else TABLES[table]
    query = f"{step}{test} @| count{tail}"
    # behind a first bracket the table cannot apply, the executor counts every row it keeps itself
    doc = _tolvo.loads(text, "csv")

    # A provenance names the moment of access, to the second: two reads may fall either side of one.
    def answer(values):
        return [re.sub(r"@\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", "@<accessed>", v) if isinstance(v, str) else v
                for v in values]

    walked = answer(doc.values(f"{step}[true]{test} @| count{tail}"))
    # once with the column's numbers read by the walk and kept, once on a table that has read none
    assert answer(doc.values(query)) == walked
    assert answer(_tolvo.loads(text, "csv").values(query)) == walked


def test_counts_follow_the_file_each_open_reads(tmp_path):
    # Large enough to be mapped rather than read into memory.
    def table(rows, offset):
        return "id,p,c\n" + "".join(f"{i},{(i * 7 + offset) % 100},{'ab'[i % 2]}\n" for i in range(1, rows + 1))

    path = tmp_path / "t.csv"
    queries = ["/row @| count", "/row[::p > 50] @| count", "/row[::p > 50] @| count | $_:::elided",
               '/row[::c = "a"] @| count']

    def answers(doc, general):
        return [doc.value(q.replace("/row", "/row[true]", 1) if general else q) for q in queries]

    def check(doc, rows, offset):
        fast, general = answers(doc, False), answers(doc, True)
        assert fast == general
        kept = sum(1 for i in range(1, rows + 1) if (i * 7 + offset) % 100 > 50)
        assert [fast[0], fast[1], fast[3]] == [rows, kept, rows // 2]

    path.write_text(table(120_000, 0))
    first = _tolvo.open(str(path))
    check(first, 120_000, 0)
    # rewritten in place, shorter and with other numbers: a new open reads the new rows
    with open(path, "r+") as f:
        f.write(table(90_000, 13))
        f.truncate()
    again = _tolvo.open(str(path))
    check(again, 90_000, 13)
    # the first document still answers from the rows it read, on either road
    assert answers(first, False) == answers(first, True)
    # replaced by another file under the same name
    (tmp_path / "u.csv").write_text(table(100_001, 29))
    (tmp_path / "u.csv").replace(path)
    check(_tolvo.open(str(path)), 100_001, 29)


def test_group_provenance_covers_every_row_of_a_group():
    doc = _tolvo.loads(TABLES["texts"], "csv")
    groups = rows_of([[1, 2, 3, 4, 7], [5], [6]])
    assert doc.values("/row @| group(::c) | count | $_:::@origin") == groups
    assert doc.values("/row @| group(::c) | count | $.c:::@origin") == groups


def test_decimal_comma_table_filters_and_groups(tmp_path, monkeypatch):
    (tmp_path / "t.csv").write_text("id;p;c\n1;60,5;1,5\n2;1.000,5;1.5\n3;50;1,50\n4;7;x\n")
    monkeypatch.chdir(tmp_path)
    doc = _tolvo.open("t.csv?delimiter=;&decimal=comma")
    assert doc.values("/row[::p > 50]::id") == ["1", "2"]
    assert doc.values("/row[::p = 1000.5]::id") == ["2"]
    assert doc.values("/row @| group(::c) | count | %(k = $.c; n = $_)") == [{"k": "1.5", "n": 3},
                                                                           {"k": "x", "n": 1}]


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


SEMICOLON_REFUSAL = ("parsing CSV: the header has no ',' but ';' throughout; say the delimiter with "
                     "?delimiter=semicolon")


# A file gets one answer from every call that reads it; only a text handed over with a format
# name reads with the format's delimiter whatever its header holds.
@pytest.mark.parametrize("call, expected", [
    (lambda path: _tolvo.load(path).values("/row::a"), SEMICOLON_REFUSAL),
    (lambda path: _tolvo.load(path, "csv").values("/row::a"), SEMICOLON_REFUSAL),
    (lambda path: _tolvo.run_file("/row::a", path), SEMICOLON_REFUSAL),
    (lambda path: _tolvo.open(path).values("/row::a"), SEMICOLON_REFUSAL),
    (lambda path: _tolvo.open(path + "?delimiter=semicolon").values("/row::a"), ["1", "3"]),
    # load and run_file take the options after the path as open does.
    (lambda path: _tolvo.load(path + "?delimiter=semicolon").values("/row::a"), ["1", "3"]),
    (lambda path: _tolvo.load(path + "?delimiter=;", "csv").values("/row::b"), ["2", "4"]),
    (lambda path: _tolvo.run_file("/row::b", path + "?delimiter=semicolon"), ["2", "4"]),
    (lambda path: _tolvo.loads(open(path).read(), "csv").values("/row::a"), [None, None]),
    (lambda path: _tolvo.load(path.replace("semi", "comma")).values("/row::b"), ["2;x"]),
])
def test_a_file_whose_header_lacks_the_delimiter(tmp_path, call, expected):
    (tmp_path / "semi.csv").write_text("a;b\n1;2\n3;4\n")
    # A ';' inside a comma table is a value: only a header without the delimiter is refused.
    (tmp_path / "comma.csv").write_text("a,b\n1,2;x\n")
    try:
        answer = call(str(tmp_path / "semi.csv"))
    except ValueError as e:
        answer = str(e)
    assert answer == expected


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
